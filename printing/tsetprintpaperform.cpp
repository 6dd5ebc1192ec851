/*
 * A dialog for a custom paper width and height, and the designer's paper setup built around it.
 * SetupPaper asks first whether to set a custom or a standard paper. The custom path seeds
 * TSetPrintPaperForm from the page and writes back its rounded millimetres. The standard path runs
 * Qt's page setup dialog on a QPrinter seeded with the page's size and orientation. Both paths
 * change the PageSetup only when the user accepts, and installPaperSetup hooks SetupPaper into a
 * ReportDesigner.
 */
#include "printing/tsetprintpaperform.h"

#include "controls/find/findforms.h"
#include "controls/zredits.h"
#include "platform/os/numbertext.h"
#include "platform/report/reportdesigner.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "printing/tsetprintform.h"

#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::printing {

TSetPrintPaperForm::TSetPrintPaperForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetPrintPaperForm"));
  setWindowTitle(QStringLiteral("自定义纸张大小设置窗口"));
  auto *grid = new QGridLayout(this);
  // Both in the window's own colour.
  ZREdit1 = numberEdit(this, "ZREdit1", 0);
  ZREdit2 = numberEdit(this, "ZREdit2", 0);
  grid->addWidget(new QLabel(QStringLiteral("纸张宽度"), this), 0, 0);
  grid->addWidget(ZREdit1, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("纸张高度"), this), 1, 0);
  grid->addWidget(ZREdit2, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("单位:毫米"), this), 2, 0, 1, 2);
  Button_Ok = new QPushButton(QStringLiteral("确定"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Close = new QPushButton(QStringLiteral("关闭"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  Button_Ok->setAutoDefault(false);
  Button_Close->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Close);
  grid->addLayout(buttons, 3, 0, 1, 2);
  enterMovesOn(this, {ZREdit1, ZREdit2});
  connect(Button_Ok, &QPushButton::clicked, this, &TSetPrintPaperForm::Button_OkClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// Shows the stored size rounded to whole millimetres; paperWidth and paperHeight round the same
// way.
void TSetPrintPaperForm::setPaper(double width, double height) {
  ZREdit1->setText(zr::os::shortestNumber(std::round(width)));
  ZREdit2->setText(zr::os::shortestNumber(std::round(height)));
}

double TSetPrintPaperForm::paperWidth() const {
  // Unparsable text reads as 0, so the <= 0 checks in Button_OkClick also refuse text that is not
  // a number.
  return std::round(ZREdit1->text().trimmed().toDouble());
}
double TSetPrintPaperForm::paperHeight() const {
  return std::round(ZREdit2->text().trimmed().toDouble());
}

void TSetPrintPaperForm::Button_OkClick() {
  // Returns void, so each check below can `return refuse(...)` and leave the dialog open with the
  // focus on the offending edit.
  auto refuse = [&](const QString &text, QWidget *focus) {
    zr::ui::ShowWarning(text);
    focus->setFocus(Qt::OtherFocusReason);
  };
  // The checks run in order: empty width, empty height, then each value. Only the first failure is
  // reported.
  if (ZREdit1->text().trimmed().isEmpty())
    return refuse(QStringLiteral("必须输入纸张宽度"), ZREdit1);
  if (ZREdit2->text().trimmed().isEmpty())
    return refuse(QStringLiteral("必须输入纸张高度"), ZREdit2);
  if (paperWidth() <= 0)
    return refuse(QStringLiteral("纸张宽度不能小于等于零"), ZREdit1);
  if (paperHeight() <= 0)
    return refuse(QStringLiteral("纸张高度不能小于等于零"), ZREdit2);
  accept();
}

bool SetupPaper(QWidget *parent, zr::report::PageSetup &page) {
  const int choice =
      zr::ctl::OperationChooser(parent, QStringLiteral("设置选择窗口"), QStringLiteral("设置自定义纸张大小"),
                                QStringLiteral("设置标准纸张大小"));
  // OperationChooser's result picks the path: 1 is the custom size and 2 is the standard paper.
  // Any other result changes nothing and returns false.
  if (choice == 1) {
    TSetPrintPaperForm f(parent);
    // The template keeps millimetres, which is what the window shows.
    f.setPaper(page.width, page.height);
    if (zr::ui::execModal(f) != QDialog::Accepted)
      return false;
    page.paper = QStringLiteral("Custom");
    page.width = f.paperWidth();
    page.height = f.paperHeight();
    // A custom size is always stored in portrait.
    page.landscape = false;
    return true;
  }
  if (choice == 2) {
    QPrinter printer;
    // The printer starts from the template's size as a custom millimetre page, so the dialog opens
    // on the current sheet.
    printer.setPageSize(QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter));
    printer.setPageOrientation(page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog d(&printer, parent);
    if (zr::ui::execModal(d) != QDialog::Accepted)
      return false;
    const QPageLayout layout = printer.pageLayout();
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    zr::report::PageSetup named;
    const QString key = layout.pageSize().key();
    // A key that a fresh PageSetup accepts, other than "Custom", is stored by name with that
    // setup's own width and height. Any other key is stored as "Custom" with the dialog's size in
    // millimetres.
    if (named.setPaper(key) && key != u"Custom") {
      page.paper = key;
      page.width = named.width;
      page.height = named.height;
    } else {
      page.paper = QStringLiteral("Custom");
      page.width = mm.width();
      page.height = mm.height();
    }
    page.landscape = layout.orientation() == QPageLayout::Landscape;
    return true;
  }
  return false;
}

void installPaperSetup(zr::report::ReportDesigner *designer) {
  // Replaces whatever paper setup the designer held before.
  designer->paperSetup = &SetupPaper;
}

} // namespace zr::printing
