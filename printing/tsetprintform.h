#pragma once
// "报表边距设置窗口": the four page margins of a report, in millimetres, each independent of the
// others; "确定" refuses margins that leave no room on the sheet.
#include "printing/printmargins.h"

#include <QtWidgets/QDialog>

class QPushButton;

namespace zr::controls {
class TZREdit;
}

namespace zr::printing {

class TSetPrintForm : public QDialog {
  Q_OBJECT
public:
  explicit TSetPrintForm(QWidget *parent = nullptr);

  zr::controls::TZREdit *ZREdit1, *ZREdit2, *ZREdit3, *ZREdit4; // top, bottom, left, right
  QPushButton *Button_Ok, *Button_Close;

  // The sheet the margins must leave room on, mm.
  void setPageSize(double width, double height);
  void setMargins(const Margins &m);
  Margins margins() const;

  void Button_OkClick();

private:
  double m_width = 210, m_height = 297;
};

// Enter in one of these inputs moves the focus to the next control of the dialog.
void enterMovesOn(QDialog *dialog, const QList<QWidget *> &inputs);
// An input of the small dialogs: whole numbers, in the given colour (0: the window's own).
zr::controls::TZREdit *numberEdit(QWidget *parent, const char *name, unsigned colour);

} // namespace zr::printing
