/*
 * Builds a dialog with three password boxes (old, new, confirmation), two buttons and a notice
 * that stays hidden unless forceChange is called. OK trims the entries, checks the old password
 * against the database, then the new one against its confirmation and the database's password
 * rule, and stores it for the user forceChange named or else the logged-on user. forceChange must
 * run before the dialog is shown: it fills and locks the old box, and showEvent then starts the
 * cursor in the new box.
 */
#include "app/tpasswordchangeform.h"

#include "app/dialogkeys.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "users/accounts.h"

#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::app {

namespace {
// The connection name used to fetch the shared Database at each OK.
QString dbName() {
  return QString::fromUtf16(zr::sql::kDatabaseName);
}
} // namespace

TPasswordChangeForm::TPasswordChangeForm(QWidget *parent) : QDialog(parent) {
  setObjectName(u"PasswordChangeForm"_qs);
  setWindowTitle(u"用户口令修改窗口"_qs);
  setMinimumSize(194, 129);
  setMaximumSize(286, 185);
  resize(286, 170);
  auto *grid = new QGridLayout(this);
  const QColor edit(zr::db::colorName(zr::db::kDefaultEditColor));
  const QColor focusColor(zr::db::colorName(zr::db::kDefaultFocusColor));
  // Each box takes at most 10 characters, echoes as a password, and gets the default edit colour
  // as background and the focus colour for when it holds the cursor; its label is its buddy, so
  // the label's shortcut reaches it.
  auto make = [&](const char16_t *name, const char16_t *label, int row) {
    auto *e = new zr::controls::TZREdit(this);
    e->setObjectName(QString::fromUtf16(name));
    e->setMaxLength(10);
    e->setEchoMode(QLineEdit::Password);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, edit);
    e->setPalette(p);
    e->focus.ColorOnFocus = focusColor;
    auto *l = new QLabel(QString::fromUtf16(label), this);
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  ZREdit3 = make(u"ZREdit3", u"老口令", 0);
  ZREdit1 = make(u"ZREdit1", u"新口令", 1);
  ZREdit2 = make(u"ZREdit2", u"确认新口令", 2);
  Button_ok = new QPushButton(u"确定[F3]"_qs, this);
  Button_ok->setObjectName(u"Button_ok"_qs);
  Button_Close = new QPushButton(u"关闭[F4]"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_Close);
  grid->addLayout(buttons, 3, 0, 1, 2);
  NoticeLabel = new QLabel(this);
  NoticeLabel->setObjectName(u"NoticeLabel"_qs);
  NoticeLabel->setWordWrap(true);
  NoticeLabel->hide();
  grid->addWidget(NoticeLabel, 4, 0, 1, 2);
  setTabOrder(ZREdit3, ZREdit1);
  setTabOrder(ZREdit1, ZREdit2);
  setTabOrder(ZREdit2, Button_ok);
  setTabOrder(Button_ok, Button_Close);
  // Enter on the OK button runs it; in a box it only moves on (the keys below see it first).
  Button_ok->setAutoDefault(true);
  Button_Close->setAutoDefault(false);
  auto *keys = new DialogKeys(this, Button_ok, Button_Close);
  for (QWidget *w : {static_cast<QWidget *>(ZREdit3), static_cast<QWidget *>(ZREdit1),
                     static_cast<QWidget *>(ZREdit2), static_cast<QWidget *>(Button_Close)})
    keys->addInput(w);
  connect(Button_ok, &QPushButton::clicked, this, &TPasswordChangeForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &TPasswordChangeForm::Button_CloseClick);
}

void TPasswordChangeForm::forceChange(const QString &userId, const QString &typedPassword) {
  m_userId = userId;
  m_forced = true;
  ZREdit3->setText(typedPassword);
  ZREdit3->setReadOnly(true);
  NoticeLabel->setText(u"您的口令是系统管理员设置的,必须修改口令后才能登陆系统"_qs);
  NoticeLabel->show();
  // Lifts the 185-pixel maximum height set above so the word-wrapped notice in row 4 has room; the
  // width limit stays.
  setMaximumHeight(QWIDGETSIZE_MAX);
}

void TPasswordChangeForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  (m_forced ? ZREdit1 : ZREdit3)->setFocus(Qt::OtherFocusReason);
}

void TPasswordChangeForm::refuse(const QString &text, QWidget *focus) {
  zr::ui::ShowWarning(text);
  focus->setFocus(Qt::OtherFocusReason);
}

void TPasswordChangeForm::Button_okClick() {
  // All three entries are compared and stored trimmed, so blanks around a password never count.
  const QString oldPassword = ZREdit3->text().trimmed();
  const QString newPassword = ZREdit1->text().trimmed();
  const QString confirmation = ZREdit2->text().trimmed();
  // An empty m_userId, the case unless forceChange ran, means the logged-on user.
  const QString user = m_userId.isEmpty() ? zr::db::CurrentUserId : m_userId;
  if (oldPassword.isEmpty())
    return refuse(u"必须输入新口令"_qs, ZREdit1);
  zr::sql::Database &db = zr::db::namedDatabase(dbName());
  try {
    // In a forced change this checks the password just typed at logon, which forceChange put in
    // the locked old box; a database failure goes to the exception handler and nothing is refused.
    if (!zr::users::checkPassword(db, user, oldPassword))
      return refuse(u"错误的老口令"_qs, ZREdit3);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (newPassword.isEmpty())
    return refuse(u"必须输入新口令"_qs, ZREdit1);
  if (confirmation.isEmpty())
    return refuse(u"必须输入新口令"_qs, ZREdit2);
  if (newPassword != confirmation)
    return refuse(u"新口令与确认的新口令不一致"_qs, ZREdit1);
  // a password an administrator knows is not kept by typing it again
  if (m_forced && newPassword == oldPassword)
    return refuse(u"新口令不能与老口令相同"_qs, ZREdit1);
  bool ok = false;
  try {
    // A non-empty answer is the rule's own refusal text, shown as it stands.
    if (const QString rule = zr::users::passwordRefusal(db, newPassword); !rule.isEmpty())
      return refuse(rule, ZREdit1);
    // Stored as the logon compares it, without surrounding blanks: a password typed with blanks
    // must still log on.
    ok = zr::users::storePassword(db, user, newPassword, false);
  } catch (const std::exception &) {
    // A std::exception from the rule check or the store becomes the generic failure below; any
    // other exception leaves the method.
    ok = false;
  }
  if (!ok)
    return refuse(u"口令改变过程发生错误"_qs, ZREdit1);
  m_saved = true;
  zr::ui::ShowInformation(u"口令改变成功"_qs);
  ZREdit1->clear();
  ZREdit2->clear();
  // Only the forced change ends with accept(), so a caller that opened it with exec() sees it
  // accepted; saved() is true either way.
  if (m_forced)
    accept();
  else
    close();
}

// Leaves m_saved as it was, so a forced change closed here reports saved() false.
void TPasswordChangeForm::Button_CloseClick() {
  ZREdit1->clear();
  ZREdit2->clear();
  close();
}

} // namespace zr::app
