#pragma once
// "用户口令修改窗口": the logged-on user changes his own password. At logon it also takes the place of
// a password an administrator set: the user gets no further until a new one is saved.
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace zr::controls {
class TZREdit;
}

namespace zr::app {

class TPasswordChangeForm : public QDialog {
  Q_OBJECT
public:
  explicit TPasswordChangeForm(QWidget *parent = nullptr);
  // The logon of a user whose password an administrator set: the old password is the one just
  // typed, the new one must differ, and the window ends accepted only once a new one is saved.
  void forceChange(const QString &userId, const QString &typedPassword);
  bool saved() const { return m_saved; }

  zr::controls::TZREdit *ZREdit3; // old password
  zr::controls::TZREdit *ZREdit1; // new password
  zr::controls::TZREdit *ZREdit2; // its confirmation
  QPushButton *Button_ok, *Button_Close;
  QLabel *NoticeLabel; // why the change is asked for, shown only then

  void Button_okClick();
  void Button_CloseClick();

protected:
  void showEvent(QShowEvent *e) override;

private:
  void refuse(const QString &text, QWidget *focus);
  QString m_userId; // empty: the logged-on user
  bool m_forced = false, m_saved = false;
};

} // namespace zr::app
