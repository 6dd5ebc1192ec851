/*
 * Builds and runs the editor for one attachment row: the title, note and order editors bound to
 * the list's dataset. While editing, the title's button stores a newly chosen file; outside
 * editing it browses or exports the stored one. A stored file is checked, given a free key when
 * the row is new, and copied under a staged name held in m_staged. button_saveClick places that
 * copy before or after writing the row, depending on whether the row is new. Cancelling or
 * destroying the editor discards whatever is still staged.
 */
#include "records/teditattachmentform.h"

#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/prompter.h"
#include "records/attachmentactions.h"

#include <QtCore/QFileInfo>
#include <QtGui/QShowEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::records {

using namespace zr::fw;

// The kind's AttachmentTable decides between picture and file. That choice sets the object name,
// the caption, the height and the length limit of the order editor.
TEditAttachmentForm::TEditAttachmentForm(AttachmentKind kind, QWidget *owner)
    : TZRBasePopEditShowForm(owner), m_table(attachmentTable(kind)) {
  const bool picture = m_table.picture;
  setObjectName(picture ? u"EditArchivePictureForm"_qs : u"EditArchivesFileForm"_qs);
  setWindowTitle(picture ? u"档案图片保存窗口"_qs : u"档案电子文档保存窗口"_qs);
  resize(807, picture ? 185 : 153);
  Button_Print->hide();
  button_Ok->hide();
  auto *grid = new QGridLayout(Panel1);
  Label1 = new QLabel(picture ? u"图片名称"_qs : u"文件名称"_qs, Panel1);
  Label2 = new QLabel(u"备注"_qs, Panel1);
  Label3 = new QLabel(u"序号"_qs, Panel1);
  ZRDBComboEdit1 = new zr::controls::TZRDBComboEdit(Panel1);
  ZRDBComboEdit1->setObjectName(u"ZRDBComboEdit1"_qs);
  ZRDBComboEdit1->setGlyphKind(zr::controls::TGlyphKind::gkEllipsis);
  // the title is the chosen file's name: it is set by choosing a file, never typed
  ZRDBComboEdit1->DirectInput = false;
  ZRDBEdit2 = new zr::controls::TZRDBEdit(Panel1);
  ZRDBEdit2->setObjectName(u"ZRDBEdit2"_qs);
  ZRDBEdit1 = new zr::controls::TZRDBEdit(Panel1);
  ZRDBEdit1->setObjectName(u"ZRDBEdit1"_qs);
  ZRDBEdit1->EditType = zr::controls::TEditTypes::etInteger;
  // Only file lists cap the order number at 5 characters; picture lists leave it unlimited.
  if (!picture)
    ZRDBEdit1->setMaxLength(5);
  // Each label goes in column 0 and its editor in column 1, one row per pair. The stretch row
  // after the last pair keeps them packed at the top.
  int row = 0;
  for (auto [label, edit] :
       {std::pair<QLabel *, QWidget *>{Label1, ZRDBComboEdit1}, {Label2, ZRDBEdit2}, {Label3, ZRDBEdit1}}) {
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  grid->setRowStretch(row, 1);
  ZRDBComboEdit1->OnButtonClick = [this] { ZRDBComboEdit1ButtonClick(); };
}

// Hands any content still staged to discardContent, so a window closed without a save drops the
// chosen file as cancelling does.
TEditAttachmentForm::~TEditAttachmentForm() {
  discardContent(m_staged);
}

void TEditAttachmentForm::showEvent(QShowEvent *e) {
  TZRBasePopEditShowForm::showEvent(e);
  // Show events from the window system, such as a restore, stop here. Binding and the mode replay
  // happen only on the application's own show.
  if (e->spontaneous())
    return;
  ZRDBComboEdit1->setDataSource(DataSet, m_table.titleColumn);
  ZRDBEdit2->setDataSource(DataSet, u"NOTE"_qs);
  ZRDBEdit1->setDataSource(DataSet, m_table.orderColumn);
  DS->switchControls();
  if (mode == Mode::Add)
    Button_addClick();
  else if (mode == Mode::Edit)
    button_editClick();
  // Reset so that a later show does not start another add or edit.
  mode = Mode::None;
}

// Empty when there is no dataset or no field of that name.
QString TEditAttachmentForm::fieldText(const QString &name) const {
  const auto *f = DataSet ? DataSet->findField(name) : nullptr;
  return f ? f->asString() : QString();
}

// Outside editing, an empty list or a missing database does nothing; otherwise the stored content
// is browsed or exported. The final true is passed here but not by the list's own browse button.
void TEditAttachmentForm::ZRDBComboEdit1ButtonClick() {
  if (!DataSet || !DataSet->isActive())
    return;
  if (DataSet->isEditing()) {
    storeContent();
    return;
  }
  if (DataSet->isEmpty() || !DataSet->database())
    return;
  BrowseOrExport(this, *DataSet->database(), m_table, fieldText(m_table.keyColumn),
                 fieldText(m_table.titleColumn), true);
}

void TEditAttachmentForm::storeContent() {
  auto *q = qobject_cast<TZRQuery *>(DataSet.data());
  if (!q)
    return;
  const QString word = m_table.word();
  const QString oldTitle = fieldText(m_table.titleColumn);
  // The confirmation is asked only when a title is already stored. Declining leaves both the row
  // and the stored content untouched.
  if (!oldTitle.trimmed().isEmpty() &&
      !zr::ui::Confirm(u"以前保存的" % word % u"\"" % oldTitle % u"\"将被新选的" % word % u"替换，是否继续"))
    return;
  zr::ui::FileRequest request;
  request.owner = this;
  request.kind = zr::ui::FileDialogKind::Open;
  if (m_table.picture)
    request.filter = kPictureFilter;
  const QString path = zr::ui::prompter().file(request);
  const QString title = QFileInfo(path).fileName();
  // every refusal comes before any file is touched
  if (const QString refusal = titleRefusal(m_table, title); !refusal.isEmpty()) {
    zr::ui::ShowWarning(refusal);
    return;
  }
  // A failure to find the folder goes to HandleException and ends the store before anything is
  // copied.
  AttachmentFolder folder;
  try {
    folder = attachmentFolderFor(*q->database());
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  QString message;
  if (!ensureAttachmentFolder(folder, &message)) {
    zr::ui::ShowError(message);
    return;
  }
  // Read before the key is changed below; it tells save whether the row is new.
  const bool adding = q->state() == zr::data::State::Insert;
  QString key = fieldText(m_table.keyColumn);
  if (adding) {
    // a new row's key must name no row and no file yet: another record's content is never
    // overwritten
    QString free;
    // An exception from freeAttachmentKey leaves free empty, which reports the same duplicate-key
    // error as no free key.
    try {
      free = freeAttachmentKey(*q->database(), m_table, key, folder.path);
    } catch (const std::exception &) {
    }
    if (free.isEmpty()) {
      zr::ui::ShowError(u"纪录编号重复"_qs);
      return;
    }
    // The key field is written only when the free key differs from the proposed one.
    if (free != key)
      q->findField(m_table.keyColumn)->setValue(free);
    key = free;
  }
  // Any earlier staged copy is dropped first, so the editor holds at most one.
  discardContent(m_staged);
  zr::os::CopyOutcome r;
  {
    // The progress window is scoped so that it closes before any message below appears.
    CopyProgressWindow progress(QFileInfo(path).size());
    r = stageContent(path, folder.path, key, &m_staged, progress.progress());
  }
  // Stopped ends quietly: the title and m_staged stay without the new file.
  if (r == zr::os::CopyOutcome::Stopped)
    return;
  if (r != zr::os::CopyOutcome::Copied) {
    zr::ui::ShowError(word + u"保存过程发生错误");
    return;
  }
  // Both values are read by button_saveClick. m_stagedForNew picks when the copy takes its place,
  // and m_oldTitle is what a failed replacement restores.
  m_stagedForNew = adding;
  m_oldTitle = oldTitle;
  // The title changes only after the copy succeeded.
  q->findField(m_table.titleColumn)->setValue(title);
}

void TEditAttachmentForm::button_saveClick() {
  auto *q = qobject_cast<TZRQuery *>(DataSet.data());
  if (!q || !q->isEditing())
    return;
  if (ZRDBComboEdit1->text().trimmed().isEmpty()) {
    zr::ui::ShowWarning(u"必须选择要保存的" % m_table.word());
    ZRDBComboEdit1->setFocus(Qt::OtherFocusReason);
    return;
  }
  const QString word = m_table.word();
  // With nothing staged, the save is the base form's ordinary row save.
  if (m_staged.isEmpty()) {
    TZRBasePopEditShowForm::button_saveClick();
    return;
  }
  // A new row's content takes its place before the row is written (its key names no file), and
  // goes back to its temporary name when the write fails. A replaced content takes its place
  // only after the row is written, so a failure keeps the old row with the old content.
  if (m_stagedForNew && !placeContent(m_staged, false)) {
    zr::ui::ShowError(word + u"保存过程发生错误");
    return;
  }
  // A failed row write moves a new row's copy back to its staged name. A replacement was not
  // placed yet and stays staged.
  if (!zr::fw::records::save(DataSet, this, Panel2)) {
    if (m_stagedForNew)
      unplaceContent(m_staged);
    return;
  }
  if (!m_stagedForNew && !placeContent(m_staged, true)) {
    // the row names the new title but the old content is still in place: the row takes its old
    // title back
    discardContent(m_staged);
    if (q->EditRecord()) {
      q->findField(m_table.titleColumn)->setValue(m_oldTitle.isEmpty() ? QVariant() : QVariant(m_oldTitle));
      q->SaveRecord();
    }
    zr::ui::ShowError(word + u"保存过程发生错误");
    return;
  }
  // Cleared once placed, so cancel and the destructor do not discard content that is now in use.
  m_staged = {};
}

// The staged copy is dropped before the base cancel reverts the row's title.
void TEditAttachmentForm::button_cancelClick() {
  discardContent(m_staged);
  TZRBasePopEditShowForm::button_cancelClick();
}

} // namespace zr::records
