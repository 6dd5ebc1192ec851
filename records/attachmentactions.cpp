/*
 * Runs the user's steps for one stored attachment. BrowseOrExport asks which operation is wanted;
 * browseOne copies the content into the browse folder and opens it with the desktop's program or
 * the picture viewer, while exportOne copies it to a path the user picks. Each copy runs inside a
 * scope that holds a CopyProgressWindow, whose callback is passed to the copy. That window is
 * destroyed before any result message appears. OpenAttachmentList and OpenShowArchives open the
 * matching list or volume display modally, built from the linked-window arguments.
 */
#include "records/attachmentactions.h"

#include "controls/find/findforms.h"
#include "db/globals.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/os/shellopen.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tzrthread.h"
#include "records/tselectattachmentform.h"
#include "records/tshowarchivesform.h"
#include "records/tshowpictureform.h"

#include <QtCore/QFileInfo>

namespace zr::records {

struct CopyProgressWindow::Impl {
  zr::ui::TZRThread thread;
};

// Below ProgressThreshold, m_impl stays null and m_progress stays empty, so the copy gets no
// callback. With the default 8 << 20 = 8388608 bytes, a 5 MB file shows no window.
CopyProgressWindow::CopyProgressWindow(qint64 size) {
  if (size < ProgressThreshold)
    return;
  m_impl = new Impl;
  m_impl->thread.SetMax(1000);
  m_impl->thread.Start();
  // Maps progress onto the 0–1000 range set above: 3 MB done of 12 MB gives 250, and a zero total
  // jumps to 1000. Returning false once the thread reports a stop tells the copy to stop. The
  // lambda captures this, which is why copying the object is deleted.
  m_progress = [this](qint64 done, qint64 total) {
    m_impl->thread.SetPosition(total > 0 ? int(done * 1000 / total) : 1000);
    return !m_impl->thread.Stopped();
  };
}

CopyProgressWindow::~CopyProgressWindow() {
  // A null m_impl means no window was started; deleting null below does nothing.
  if (m_impl)
    m_impl->thread.Stop();
  delete m_impl;
}

namespace {

void inform(const QString &text) {
  zr::ui::prompter().message({nullptr, QString::fromUtf16(zr::ui::kInfoCaption), text,
                              zr::ui::Icon::Information, zr::ui::Buttons::Ok, true});
}

QString quoted(const QString &title) {
  return u"\"" % title % u"\"";
}

void exportOne(QWidget *owner, const QString &folder, const AttachmentTable &t, const QString &key,
               const QString &title, bool fromFileEditor) {
  // The title is given to the save dialog as its directory. An empty answer (the dialog was
  // closed) ends the export with nothing copied.
  zr::ui::FileRequest request;
  request.owner = owner;
  request.kind = zr::ui::FileDialogKind::Save;
  request.directory = title;
  const QString path = zr::ui::prompter().file(request);
  if (path.isEmpty())
    return;
  const QString word = t.word();
  const QString content = contentPath(folder, key);
  FetchOutcome r;
  {
    CopyProgressWindow progress(QFileInfo(content).size());
    r = exportContent(folder, key, path, progress.progress());
  }
  switch (r) {
  case FetchOutcome::Missing: zr::ui::ShowWarning(quoted(title) + word + u"不存在"); break;
  case FetchOutcome::Copied: inform(word + u"成功导出到：" + path); break;
  case FetchOutcome::Stopped: break;
  // The wording depends on the kind of attachment and, for files, on whether the file editor
  // asked.
  case FetchOutcome::Failed:
    zr::ui::ShowError(t.picture        ? u"图片文件复制错误"_qs
                      : fromFileEditor ? u"电子文档导出错误"_qs
                                       : u"电子文档复制错误"_qs);
    break;
  }
}

void browseOne(QWidget *owner, const QString &folder, const AttachmentTable &t, const QString &key,
               const QString &title) {
  const QString word = t.word();
  QString copy;
  FetchOutcome r;
  {
    // The size decides whether a window appears; a missing file reports size 0, so no window is
    // shown and fetch reports Missing.
    CopyProgressWindow progress(QFileInfo(contentPath(folder, key)).size());
    r = browseCopy(folder, key, title, &copy, progress.progress());
  }
  if (r == FetchOutcome::Missing) {
    zr::ui::ShowWarning(quoted(title) + word + u"不存在");
    return;
  }
  if (r == FetchOutcome::Stopped)
    return;
  if (r == FetchOutcome::Failed) {
    zr::ui::ShowError(word + u"复制错误");
    return;
  }
  // Files go to the desktop's program through the browse copy; pictures go to the in-program
  // viewer below.
  if (!t.picture) {
    const zr::os::ShellOpenResult opened = zr::os::ShellOpen(copy);
    if (opened.outcome == zr::os::ShellOpenResult::NoProgram) {
      // Nothing here reads this kind of file: the clerk can still take a copy to a machine that does.
      if (!opened.reason.isEmpty())
        qInfo("open %s: %s", qPrintable(copy), qPrintable(opened.reason));
      // Offers the ordinary export, with the list's wording for a failed copy.
      if (zr::ui::Confirm(u"没有可以打开此文件的程序: " % title % u"\n是否将它另存到其他位置"))
        exportOne(owner, folder, t, key, title, false);
    } else if (!opened.opened()) {
      zr::ui::ShowError(u"电子文档打开错误"_qs);
    }
    return;
  }
  TShowPictureForm viewer(owner);
  viewer.setWindowTitle(u"图片显示窗口"_qs);
  if (!viewer.LoadPicture(copy, title)) {
    zr::ui::ShowError(u"图片文件打开错误"_qs);
    return;
  }
  zr::ui::execModal(viewer);
}

} // namespace

void BrowseOrExport(QWidget *owner, zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                    const QString &title, bool fromFileEditor) {
  // A blank title means nothing is stored for the row; only pictures say so, and files return
  // silently.
  if (title.trimmed().isEmpty()) {
    if (t.picture)
      zr::ui::ShowWarning(u"没有保存的图片"_qs);
    return;
  }
  const int choice =
      t.picture
          ? zr::ctl::OperationChooser(owner, u"操作选择窗口"_qs, u"浏览图片"_qs, u"导出图片"_qs)
          : zr::ctl::OperationChooser(owner, u"操作选择窗口"_qs, u"导出电子文档"_qs, u"浏览电子文档"_qs);
  // 0 is the chooser's cancel. The button order differs by kind: for pictures, browsing is button
  // 1; for files, browsing is button 2.
  if (choice == 0)
    return;
  const bool browse = t.picture ? choice == 1 : choice == 2;
  // The folder is resolved only after a choice is made, so cancelling never touches the database.
  const QString folder = attachmentFolderFor(db).path;
  if (browse)
    browseOne(owner, folder, t, key, title);
  else
    exportOne(owner, folder, t, key, title, fromFileEditor);
}

void OpenAttachmentList(AttachmentKind kind, const zr::fw::TLinkedWindowArgs &args) {
  std::unique_ptr<TSelectAttachmentForm> list;
  switch (kind) {
  case AttachmentKind::VolumeFiles: list = std::make_unique<TSelectArchivesMasterFileForm>(args.owner); break;
  case AttachmentKind::VolumePictures:
    list = std::make_unique<TSelectArchiveMasterPictureForm>(args.owner);
    break;
  case AttachmentKind::ItemFiles: list = std::make_unique<TSelectArchivesDetailFileForm>(args.owner); break;
  case AttachmentKind::ItemPictures:
    list = std::make_unique<TSelectArchiveDetailPictureForm>(args.owner);
    break;
  }
  // The list is browse-only without the Add right, or when the opener passes extra "browseOnly" as
  // true; Setup gets the opposite flag.
  const bool browseOnly = !args.rights.Add || args.extra.value(u"browseOnly"_qs).toBool();
  list->Setup(args.query, args.idCaption, args.nameCaption, !browseOnly);
  // the item list shows its attachments in a lower window
  if (list->table().ofItem && !browseOnly)
    list->setFixedHeight(460);
  zr::ui::execModal(*list);
}

void OpenShowArchives(const zr::fw::TLinkedWindowArgs &args) {
  // Only the volume key, the currency right and the top category are passed to the display before
  // it runs modally.
  TShowArchivesForm form(args.owner);
  form.VolumeKey = args.volumeKey;
  form.CurrencyRight = args.rights.Currency;
  form.LayoutOwner = args.topCategoryId;
  zr::ui::execModal(form);
}

} // namespace zr::records
