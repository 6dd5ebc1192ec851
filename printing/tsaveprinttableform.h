#pragma once
// "报表模板标题录入编辑选择窗口": asks the title a template is saved under.
#include <QtWidgets/QDialog>

class QPushButton;

namespace zr::controls {
class TZREdit;
}

namespace zr::printing {

class TSavePrintTableForm : public QDialog {
  Q_OBJECT
public:
  explicit TSavePrintTableForm(QWidget *parent = nullptr);

  zr::controls::TZREdit *ZREdit1;
  QPushButton *Button_Ok, *Button_Close;

  QString title() const;
  void Button_OkClick();

protected:
  void showEvent(QShowEvent *e) override;
};

} // namespace zr::printing
