#pragma once
// What the attachment lists and editors do with a stored content: look at it (the desktop's
// program for a file, the picture viewer for a picture) or export it, and copy large files
// under the progress window.
#include "records/attachments.h"

class QWidget;

namespace zr::fw {
struct TLinkedWindowArgs;
}

namespace zr::records {

// Files at least this large are copied under the progress window, which can stop them.
inline qint64 ProgressThreshold = 8 << 20;

// The progress window of one copy: shown only for a large size; its stop button stops the copy.
class CopyProgressWindow {
public:
  // Shows the window only for a large size.
  explicit CopyProgressWindow(qint64 size);
  ~CopyProgressWindow();
  CopyProgressWindow(const CopyProgressWindow &) = delete;
  CopyProgressWindow &operator=(const CopyProgressWindow &) = delete;
  const zr::os::CopyProgress &progress() const { return m_progress; }

private:
  struct Impl;
  Impl *m_impl = nullptr;
  zr::os::CopyProgress m_progress;
};

// The browse-or-export choice over one row of db. fromFileEditor: the file editor's wording of a
// failed export ("电子文档导出错误").
void BrowseOrExport(QWidget *owner, zr::sql::Database &db, const AttachmentTable &t, const QString &key,
                    const QString &title, bool fromFileEditor = false);

// The four lists, opened modally over the opener's query.
void OpenAttachmentList(AttachmentKind kind, const zr::fw::TLinkedWindowArgs &args);
// The read-only display of one volume (args.volumeKey; args.rights.Currency enables its
// attachment buttons).
void OpenShowArchives(const zr::fw::TLinkedWindowArgs &args);

} // namespace zr::records
