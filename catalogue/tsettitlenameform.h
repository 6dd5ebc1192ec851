#pragma once
// TSetTitleNameForm: renames the item level ("卷内文件" in place of "档案明细资料"), which is the
// item query program's name without its "查询管理".
#include <QtWidgets/QDialog>

class QPushButton;

namespace zr::controls {
class TZREdit;
}

namespace zr::catalogue {

class TSetTitleNameForm : public QDialog {
  Q_OBJECT
public:
  explicit TSetTitleNameForm(QWidget *parent = nullptr);

  zr::controls::TZREdit *ZREdit1;
  QPushButton *Button_ok, *Button_Close;

  void Button_okClick();

signals:
  // The title was stored: the main window renames its menu entry and tool button.
  void titleChanged(const QString &title);
};

} // namespace zr::catalogue
