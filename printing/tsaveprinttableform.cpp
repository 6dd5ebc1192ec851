/*
 * A dialog that asks for a template title: one edit plus OK and Close buttons. OK accepts only
 * when the trimmed title is non-empty, and Close rejects; title() gives the trimmed text.
 */
#include "printing/tsaveprinttableform.h"

#include "controls/zredits.h"
#include "framework/forms/tzrchild.h"
#include "platform/ui/common.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::printing {

TSavePrintTableForm::TSavePrintTableForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SavePrintTableForm"));
  setWindowTitle(QStringLiteral("报表模板标题录入编辑选择窗口"));
  auto *outer = new QVBoxLayout(this);
  auto *line = new QHBoxLayout;
  line->addWidget(new QLabel(QStringLiteral("报表模板标题"), this));
  ZREdit1 = new zr::controls::TZREdit(this);
  ZREdit1->setObjectName(QStringLiteral("ZREdit1"));
  ZREdit1->setMinimumWidth(260);
  line->addWidget(ZREdit1, 1);
  outer->addLayout(line);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  Button_Ok = new QPushButton(QStringLiteral("确定[F3]"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Close = new QPushButton(QStringLiteral("关闭[F4]"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  // Neither button is auto-default, so pressing Enter in the edit does not trigger OK or Close.
  for (QPushButton *b : {Button_Ok, Button_Close}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);
  connect(Button_Ok, &QPushButton::clicked, this, &TSavePrintTableForm::Button_OkClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  new zr::fw::TZRChild(this);
}

QString TSavePrintTableForm::title() const {
  return ZREdit1->text().trimmed();
}

// Focus moves to the title edit every time the dialog is shown.
void TSavePrintTableForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  ZREdit1->setFocus(Qt::OtherFocusReason);
}

// A blank or whitespace-only title is refused with a warning, focus returns to the edit and the
// dialog stays open.
void TSavePrintTableForm::Button_OkClick() {
  if (title().isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("必须输入报表模板标题"));
    ZREdit1->setFocus(Qt::OtherFocusReason);
    return;
  }
  accept();
}

} // namespace zr::printing
