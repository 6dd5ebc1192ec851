/*
 * Shows and sets where the workstations keep attachments. Each time the dialog is shown, the
 * fields are filled from the shared folder name stored in the database and this workstation's path
 * for it. OK passes both values to nameSharedFolder, which stores them or returns a refusal. A
 * database error goes to the exception handler and leaves the dialog open. The dialog is accepted
 * only when the names were taken.
 */
#include "records/tattachmentfolderform.h"

#include "db/exceptionhandler.h"
#include "platform/os/settingsstore.h"
#include "platform/ui/common.h"
#include "records/attachmentfolder.h"

#include <QtCore/QDir>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::records {

TAttachmentFolderForm::TAttachmentFolderForm(zr::sql::Database &db, QWidget *parent)
    : QDialog(parent), m_db(db) {
  setObjectName(QStringLiteral("AttachmentFolderForm"));
  setWindowTitle(QStringLiteral("电子文档目录设置窗口"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  auto *note =
      new QLabel(QStringLiteral("各工作站共用的电子文档目录保存在数据库中；本机访问该目录的路径与它不同时"
                                "（如映射的网络驱动器或挂载点），请填写本机路径。\n"
                                "共享目录不填时，电子文档保存在数据目录旁的DataFile目录中。"),
                 this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto *form = new QFormLayout;
  Edit_Share = new QLineEdit(this);
  Edit_Share->setObjectName(QStringLiteral("Edit_Share"));
  Edit_Share->setMinimumWidth(360);
  Edit_Local = new QLineEdit(this);
  Edit_Local->setObjectName(QStringLiteral("Edit_Local"));
  form->addRow(QStringLiteral("共享的电子文档目录:"), Edit_Share);
  form->addRow(QStringLiteral("本机访问路径:"), Edit_Local);
  layout->addLayout(form);
  auto *buttons = new QHBoxLayout;
  Button_ok = new QPushButton(QStringLiteral("确定"), this);
  Button_ok->setObjectName(QStringLiteral("Button_ok"));
  Button_ok->setDefault(true);
  Button_cancel = new QPushButton(QStringLiteral("取消"), this);
  Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
  buttons->addStretch();
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_cancel);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(Button_ok, &QPushButton::clicked, this, &TAttachmentFolderForm::Button_okClick);
  connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// FormShow runs before the base showEvent, so the fields are filled again on every showing and
// edits left from a cancelled opening are discarded.
void TAttachmentFolderForm::showEvent(QShowEvent *e) {
  FormShow();
  QDialog::showEvent(e);
}

void TAttachmentFolderForm::FormShow() {
  try {
    const QString share = sharedFolderName(m_db);
    Edit_Share->setText(share);
    // The local path is looked up in this workstation's settings for the share just read, so the
    // two fields always belong together.
    Edit_Local->setText(localFolderFor(share, zr::os::SettingsStore()));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

void TAttachmentFolderForm::Button_okClick() {
  QString refusal, before, after;
  try {
    zr::os::SettingsStore store;
    // The effective folder is read before and after naming, so the user is told only when the path
    // that attachments go to actually changed.
    before = attachmentFolderFor(m_db, store).path;
    refusal = nameSharedFolder(m_db, Edit_Share->text(), Edit_Local->text(), store);
    after = attachmentFolderFor(m_db, store).path;
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  // A refusal is shown and the dialog stays open, so the entries can be corrected.
  if (!refusal.isEmpty()) {
    zr::ui::ShowWarning(refusal);
    return;
  }
  // No files are moved here; the message only asks the user to copy the existing attachments.
  if (after != before)
    zr::ui::ShowInformation(u"电子文档目录已设置为: " % QDir::toNativeSeparators(after) %
                            u"\n原来目录中的电子文档不会被移动,请将它们复制到新的目录中");
  accept();
}

} // namespace zr::records
