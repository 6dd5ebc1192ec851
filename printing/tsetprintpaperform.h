#pragma once
// "自定义纸张大小设置窗口": a custom paper width and height in millimetres, and the designer's
// paper setup that offers it beside the printer's standard papers.
#include <QtWidgets/QDialog>

class QPushButton;

namespace zr::controls {
class TZREdit;
}
namespace zr::report {
struct PageSetup;
class ReportDesigner;
} // namespace zr::report

namespace zr::printing {

class TSetPrintPaperForm : public QDialog {
  Q_OBJECT
public:
  explicit TSetPrintPaperForm(QWidget *parent = nullptr);

  zr::controls::TZREdit *ZREdit1, *ZREdit2; // width, height
  QPushButton *Button_Ok, *Button_Close;

  void setPaper(double width, double height);
  double paperWidth() const;
  double paperHeight() const;

  void Button_OkClick();
};

// The "Setup" of the designer's page setup: asks for a custom size (in millimetres, as the
// template keeps them) or the printer's standard paper; false when the user cancelled.
bool SetupPaper(QWidget *parent, zr::report::PageSetup &page);
// Gives a designer that paper setup.
void installPaperSetup(zr::report::ReportDesigner *designer);

} // namespace zr::printing
