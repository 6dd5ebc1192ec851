#pragma once
// "电子文档目录设置窗口": where the workstations of a server keep their attachments (the shared
// folder as the office names it) and where this workstation reaches it. The rules are
// nameSharedFolder's (records/attachmentfolder.h); the window reads, asks and says.
#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

namespace zr::sql {
class Database;
}

namespace zr::records {

class TAttachmentFolderForm : public QDialog {
  Q_OBJECT
public:
  explicit TAttachmentFolderForm(zr::sql::Database &db, QWidget *parent = nullptr);

  QLineEdit *Edit_Share, *Edit_Local;
  QPushButton *Button_ok, *Button_cancel;

  void FormShow();
  void Button_okClick();

protected:
  void showEvent(QShowEvent *e) override;

private:
  zr::sql::Database &m_db;
};

} // namespace zr::records
