/*
 * A dialog for the four page margins of a report, and two helpers it shares with the paper-size
 * dialog: one makes whole-number inputs, the other lets Enter step through them. The caller gives
 * the sheet size with setPageSize and the current margins with setMargins, runs the dialog, and
 * reads margins() once it is accepted. OK passes the four texts and the sheet size to checkMargins
 * and stays open on a refusal, with the focus on the box the refusal names.
 */
#include "printing/tsetprintform.h"

#include "controls/zredits.h"
#include "db/globals.h"
#include "platform/os/numbertext.h"
#include "platform/ui/common.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::printing {

namespace {

// A single instance filters every input handed to enterMovesOn; the dialog is its QObject parent
// and so deletes it.
class EnterMover : public QObject {
public:
  explicit EnterMover(QDialog *dialog) : QObject(dialog) {}
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget *w = static_cast<QWidget *>(o);
        // Walks the focus chain from the widget that got the key until it reaches a visible,
        // enabled widget that takes Tab focus. If none exists, it comes back round to that widget,
        // which keeps the focus.
        do
          w = w->nextInFocusChain();
        while (w != o && !((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()));
        w->setFocus(Qt::TabFocusReason);
        // The Enter key is consumed, so the edit never sees it and no dialog button is pressed.
        return true;
      }
    }
    return false;
  }
};

} // namespace

void enterMovesOn(QDialog *dialog, const QList<QWidget *> &inputs) {
  auto *mover = new EnterMover(dialog);
  for (QWidget *w : inputs)
    w->installEventFilter(mover);
}

zr::controls::TZREdit *numberEdit(QWidget *parent, const char *name, unsigned colour) {
  auto *e = new zr::controls::TZREdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->EditType = zr::controls::TEditTypes::etInteger;
  // A colour of 0 keeps the edit's own palette; any other value is turned into a colour name and
  // used as the edit's background.
  if (colour) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(zr::db::colorName(colour)));
    e->setPalette(p);
  }
  return e;
}

TSetPrintForm::TSetPrintForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetPrintForm"));
  setWindowTitle(QStringLiteral("报表边距设置窗口"));
  auto *grid = new QGridLayout(this);
  // Each field takes two grid columns, with the label at col*2 and the edit beside it. The buddy
  // lets the label's shortcut move the focus to the edit.
  auto make = [&](const char *name, const char16_t *label, int row, int col) {
    auto *e = numberEdit(this, name, zr::db::kDefaultEditColor);
    auto *l = new QLabel(QString::fromUtf16(label), this);
    l->setBuddy(e);
    grid->addWidget(l, row, col * 2);
    grid->addWidget(e, row, col * 2 + 1);
    return e;
  };
  ZREdit1 = make("ZREdit1", u"上边距", 0, 0);
  ZREdit2 = make("ZREdit2", u"下边距", 0, 1);
  ZREdit3 = make("ZREdit3", u"左边距", 1, 0);
  ZREdit4 = make("ZREdit4", u"右边距", 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("单位:毫米"), this), 2, 0, 1, 4);
  Button_Ok = new QPushButton(QStringLiteral("确定"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Close = new QPushButton(QStringLiteral("关闭"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  // With no auto-default button, Enter in an edit is left to the filter and does not close the
  // dialog.
  Button_Ok->setAutoDefault(false);
  Button_Close->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Close);
  grid->addLayout(buttons, 3, 0, 1, 4);
  setTabOrder(ZREdit1, ZREdit2);
  setTabOrder(ZREdit2, ZREdit3);
  setTabOrder(ZREdit3, ZREdit4);
  setTabOrder(ZREdit4, Button_Ok);
  enterMovesOn(this, {ZREdit1, ZREdit2, ZREdit3, ZREdit4});
  connect(Button_Ok, &QPushButton::clicked, this, &TSetPrintForm::Button_OkClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetPrintForm::setPageSize(double width, double height) {
  m_width = width;
  m_height = height;
}

void TSetPrintForm::setMargins(const Margins &m) {
  // Margins are shown rounded to whole millimetres, which matches the integer edit type.
  auto whole = [](double v) { return zr::os::shortestNumber(std::round(v)); };
  ZREdit1->setText(whole(m.top));
  ZREdit2->setText(whole(m.bottom));
  ZREdit3->setText(whole(m.left));
  ZREdit4->setText(whole(m.right));
}

Margins TSetPrintForm::margins() const {
  auto v = [](const zr::controls::TZREdit *e) { return std::round(e->text().trimmed().toDouble()); };
  return {v(ZREdit1), v(ZREdit2), v(ZREdit3), v(ZREdit4)};
}

void TSetPrintForm::Button_OkClick() {
  const auto refusal =
      checkMargins(ZREdit1->text(), ZREdit2->text(), ZREdit3->text(), ZREdit4->text(), m_width, m_height);
  if (refusal) {
    zr::ui::ShowWarning(refusal->message);
    const QList<zr::controls::TZREdit *> boxes{ZREdit1, ZREdit2, ZREdit3, ZREdit4};
    // The refusal's box indexes this list in the order top, bottom, left, right, so that order
    // must match the one checkMargins uses.
    boxes[refusal->box]->setFocus(Qt::OtherFocusReason);
    return;
  }
  accept();
}

} // namespace zr::printing
