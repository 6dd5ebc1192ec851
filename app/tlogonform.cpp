/*
 * The logon dialog. It fills the user box from SYS_USER_TABLE rows marked '有效'. On OK it passes
 * the name and password to the account code, which may first impose a wait after repeated
 * failures. A successful logon may force a password change first, and only once that is saved are
 * the run-wide current-user globals set and the dialog accepted. The form also counts its own
 * failed attempts, and once m_failures has reached 3 the next failure rejects the dialog.
 */
#include "app/tlogonform.h"

#include "app/dialogkeys.h"
#include "app/tpasswordchangeform.h"
#include "catalogue/numbering.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "db/sessions.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "users/accounts.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace zr::app {
namespace {
QString dbName() {
  return QString::fromUtf16(zr::sql::kDatabaseName);
}
} // namespace

TLogonForm::TLogonForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LogonForm"));
  setWindowTitle(QStringLiteral("用户登陆窗口"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto *outer = new QVBoxLayout(this);
  auto *Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  outer->addWidget(Panel2);
  auto *grid = new QGridLayout(Panel2);
  Image1 = new QLabel(Panel2);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(48, 48));
  grid->addWidget(Image1, 0, 0, 2, 1);
  LongNameLabel = new QLabel(Panel2);
  LongNameLabel->setObjectName(QStringLiteral("LongNameLabel"));
  LongPasswordLabel = new QLabel(Panel2);
  LongPasswordLabel->setObjectName(QStringLiteral("LongPasswordLabel"));
  UserIDBox = new QComboBox(Panel2);
  UserIDBox->setObjectName(QStringLiteral("UserIDBox"));
  // The box is editable so that a name not in the list can be typed, and NoInsert keeps typed
  // names out of the list.
  UserIDBox->setEditable(true);
  UserIDBox->setInsertPolicy(QComboBox::NoInsert);
  UserIDBox->setMinimumWidth(180);
  PasswordEdit = new QLineEdit(Panel2);
  PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
  PasswordEdit->setEchoMode(QLineEdit::Password);
  grid->addWidget(LongNameLabel, 0, 1);
  grid->addWidget(UserIDBox, 0, 2);
  grid->addWidget(LongPasswordLabel, 1, 1);
  grid->addWidget(PasswordEdit, 1, 2);
  auto *buttons = new QHBoxLayout;
  ButtonOK = new QPushButton(QStringLiteral("确定[F3]"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setAutoDefault(false);
  ButtonCancel = new QPushButton(QStringLiteral("取消[F4]"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  outer->addLayout(buttons);
  setTabOrder(UserIDBox, PasswordEdit);
  setTabOrder(PasswordEdit, ButtonOK);
  setTabOrder(ButtonOK, ButtonCancel);

  auto *keys = new DialogKeys(this, ButtonOK, ButtonCancel);
  keys->addInput(UserIDBox);
  // The combo's own line edit is registered as well, because it receives the key presses while a
  // name is typed.
  keys->addInput(UserIDBox->lineEdit());
  keys->addInput(PasswordEdit);
  connect(ButtonOK, &QPushButton::clicked, this, &TLogonForm::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

void TLogonForm::FormCreate() {
  const QString style = u"QComboBox, QLineEdit { background: " %
                        zr::db::colorName(zr::db::kDefaultEditColor) %
                        u"; } QComboBox:focus, QLineEdit:focus { background: " %
                        zr::db::colorName(zr::db::kDefaultFocusColor) % u"; }";
  UserIDBox->setStyleSheet(style);
  PasswordEdit->setStyleSheet(style);
  LongNameLabel->setText(QStringLiteral("用户名称"));
  LongPasswordLabel->setText(QStringLiteral("用户口令"));
  // A database of an earlier version, or restored from an old backup, gets its passwords hashed
  // before anyone logs on.
  try {
    // Runs before the user list is read. An error here is reported but does not stop the list from
    // loading.
    zr::users::prepareAccounts(zr::db::namedDatabase(dbName()));
    zr::catalogue::EnsureNumberIndexes(zr::db::namedDatabase(dbName()));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  try {
    auto c = zr::db::OpenQuery(dbName(), u"SELECT  USE_NAME from SYS_USER_TABLE WHERE STOP_RIGHT ='有效'"_qs);
    for (; !c->eof(); c->next())
      UserIDBox->addItem(c->text(0));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  // No user is preselected, so a name must be chosen or typed.
  UserIDBox->setCurrentIndex(-1);
  UserIDBox->setEditText(QString());
}

void TLogonForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  UserIDBox->setFocus();
}

void TLogonForm::ButtonOKClick() {
  const QString user = UserIDBox->currentText().trimmed();
  const QString password = PasswordEdit->text().trimmed();
  zr::users::LogonOutcome outcome;
  try {
    zr::sql::Database &db = zr::db::namedDatabase(dbName());
    // Too many failures for this user: the answer waits, whoever types and whether or not the
    // user exists.
    if (const int seconds = zr::users::logonDelaySeconds(db, user, clock()); seconds > 0) {
      zr::ui::ShowWarning(u"该用户登陆失败的次数太多,系统将等待" % QString::number(seconds) %
                          u"秒后再验证口令");
      // The dialog is disabled for the wait, and the local loop excludes user input while still
      // letting the window repaint.
      setEnabled(false);
      // A set wait callback takes over the pause instead of the timed event loop.
      if (wait) {
        wait(seconds);
      } else {
        QEventLoop loop;
        // For example, 30 seconds becomes a 30000 ms single-shot timer that quits the loop.
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
      }
      setEnabled(true);
    }
    outcome = zr::users::tryLogon(db, user, password, zr::db::workstationName(), clock());
  } catch (...) {
    // Re-enabled here too, because an exception thrown during or after the wait would otherwise
    // leave the dialog disabled.
    setEnabled(true);
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (outcome.ok) {
    if (outcome.mustChange) {
      // the password an administrator set is replaced before anything else is reached
      TPasswordChangeForm change(this);
      change.forceChange(outcome.id, password);
      zr::ui::execModal(change);
      // An unsaved change keeps the dialog open with the password cleared, and leaves the current
      // user unset.
      if (!change.saved()) {
        PasswordEdit->clear();
        PasswordEdit->setFocus();
        return;
      }
    }
    zr::db::CurrentUserName = outcome.name;
    zr::db::CurrentUserId = outcome.id;
    zr::db::CurrentUserIsSystem = outcome.system;
    // The IME name comes from the setting written at enrolment, not from anything on this form.
    zr::db::CurrentImeName = zr::ui::ReadSetting(QStringLiteral("ZRArchivesImes"));
    accept();
    return;
  }
  // Failures are warned about while m_failures is below 3; when it has reached 3, the next failure
  // rejects the dialog.
  if (m_failures < 3) {
    ++m_failures;
    zr::ui::ShowWarning(QStringLiteral("错误的用户编号或错误的口令"));
    UserIDBox->setFocus();
    return;
  }
  zr::ui::ShowWarning(QStringLiteral("您可能是非法的用户,不能登陆系统"));
  reject();
}

} // namespace zr::app
