#pragma once
// "用户登陆窗口": a user logs on by number or name with the password; four attempts. Repeated
// failures for one user make each further try wait; a password an administrator set is changed
// before the logon completes.
#include <QtCore/QDateTime>
#include <QtWidgets/QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zr::app {

class TLogonForm : public QDialog {
  Q_OBJECT
public:
  explicit TLogonForm(QWidget *parent = nullptr);

  QLabel *Image1, *LongNameLabel, *LongPasswordLabel;
  QComboBox *UserIDBox;
  QLineEdit *PasswordEdit;
  QPushButton *ButtonOK, *ButtonCancel;

  void FormCreate();
  void ButtonOKClick();
  int failures() const { return m_failures; }

  // The clock the failures are counted by and the wait before a try is answered; tests give
  // their own so that nothing sleeps.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  std::function<void(int seconds)> wait;

protected:
  void showEvent(QShowEvent *e) override;

private:
  int m_failures = 0;
};

} // namespace zr::app
