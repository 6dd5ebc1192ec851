/*
 * A modal dialog for the automatic numbering switches and the archive numbering mode. Each showing
 * (showEvent, then FormShow) reads the stored NumberingSettings into five check boxes and four
 * radio buttons, and copies the stored mode into the shared zr::db::ArchiveNumberingMode. Both
 * confirming and closing go through Button_okClick. It gathers the controls back into a
 * NumberingSettings and writes it. It updates the shared mode only when the write succeeds, and it
 * accepts the dialog in either case.
 */
#include "catalogue/tsetautoidform.h"

#include "catalogue/numbering.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "platform/ui/common.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::catalogue {
namespace {

// Looks up the program's named connection on every call, so the dialog keeps no database of its
// own.
zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}

} // namespace

TSetAutoIDForm::TSetAutoIDForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetAutoIDForm"));
  setWindowTitle(QStringLiteral("编号方式设置窗口"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  // Each check box is parented to the dialog and appended to the vertical layout in call order, so
  // the calls below fix the on-screen order, with CheckBox5 above CheckBox4.
  auto box = [this, layout](const char16_t *name, const QString &text) {
    auto *c = new QCheckBox(text, this);
    c->setObjectName(QString::fromUtf16(name));
    // no wider than its box and text: a click takes only there, and the user aims at the middle
    layout->addWidget(c, 0, Qt::AlignLeft);
    return c;
  };
  CheckBox1 = box(u"CheckBox1", QStringLiteral("系统自动填写档案编号"));
  // The caption embeds the current item title; FormShow rebuilds it on each showing because the
  // title can be renamed while this dialog exists.
  CheckBox2 = box(u"CheckBox2", u"系统自动填写" % zr::db::ItemTitle % u"编号");
  CheckBox3 = box(u"CheckBox3", QStringLiteral("系统自动填写档案借阅编号"));
  CheckBox5 = box(u"CheckBox5", QStringLiteral("启动借阅档案过期未还提醒"));
  CheckBox4 = box(u"CheckBox4", QStringLiteral("系统自动备份数据"));
  RadioGroup1 = new QGroupBox(QStringLiteral("档案编号方式及重复检查设置"), this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto *grid = new QGridLayout(RadioGroup1);
  const char16_t *items[] = {u"统一档案编号", u"按一级档案类别编号", u"按档案类别编号", u"不检查重复编号"};
  // Two options per row: index i goes to row i/2 and column i%2, so items 0 and 1 share the top
  // row and item 3 lands at row 1, column 1. RadioItems keeps them in index order, and that index
  // is the stored numbering mode. As sibling radio buttons they are auto-exclusive.
  for (int i = 0; i < 4; ++i) {
    auto *r = new QRadioButton(QString::fromUtf16(items[i]), RadioGroup1);
    r->setObjectName(u"RadioItem" % QString::number(i));
    grid->addWidget(r, i / 2, i % 2, Qt::AlignLeft);
    RadioItems << r;
  }
  layout->addWidget(RadioGroup1);
  Button_ok = new QPushButton(QStringLiteral("确定"), this);
  Button_ok->setObjectName(QStringLiteral("Button_ok"));
  Button_ok->setDefault(true);
  layout->addWidget(Button_ok, 0, Qt::AlignHCenter);
  connect(Button_ok, &QPushButton::clicked, this, &TSetAutoIDForm::Button_okClick);
}

// The position of the checked radio button in RadioItems, or -1 when none is checked.
int TSetAutoIDForm::itemIndex() const {
  for (int i = 0; i < RadioItems.size(); ++i)
    if (RadioItems[i]->isChecked())
      return i;
  return -1;
}

void TSetAutoIDForm::showEvent(QShowEvent *e) {
  // Runs before the base handler so the controls are filled before the window first paints.
  FormShow();
  QDialog::showEvent(e);
}

void TSetAutoIDForm::FormShow() {
  CheckBox2->setText(u"系统自动填写" % zr::db::ItemTitle % u"编号");
  try {
    const NumberingSettings s = ReadNumberingSettings(db());
    CheckBox1->setChecked(s.autoArchiveNumber);
    CheckBox2->setChecked(s.autoItemNumber);
    CheckBox3->setChecked(s.autoLendNumber);
    CheckBox5->setChecked(s.overdueReminder);
    CheckBox4->setChecked(s.autoBackup);
    // On a failed read the global keeps its earlier value, and the radio selection below shows
    // that value.
    zr::db::ArchiveNumberingMode = s.mode;
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  // Runs whether or not the read succeeded, so the radio buttons always show the shared mode.
  RadioItems[zr::db::ArchiveNumberingMode]->setChecked(true);
}

void TSetAutoIDForm::Button_okClick() {
  NumberingSettings s;
  s.autoArchiveNumber = CheckBox1->isChecked();
  s.autoItemNumber = CheckBox2->isChecked();
  s.autoLendNumber = CheckBox3->isChecked();
  s.overdueReminder = CheckBox5->isChecked();
  s.autoBackup = CheckBox4->isChecked();
  // With no radio checked, itemIndex gives -1, which qMax turns into mode 0.
  s.mode = qMax(0, itemIndex());
  bool ok = false;
  try {
    // A write that returns false or throws a std::exception leaves ok false and leads to the
    // warning below.
    ok = WriteNumberingSettings(db(), s);
  } catch (const std::exception &) {
  }
  // the running mode follows the database: a refused write leaves both as they were
  if (ok)
    zr::db::ArchiveNumberingMode = s.mode;
  else
    zr::ui::ShowWarning(QStringLiteral("参数保存过程发生错误"));
  // Accepts even after a failed write, so the dialog closes in both cases.
  accept();
}

void TSetAutoIDForm::reject() {
  // Closing by Escape or reject goes through the same save path, so closing also stores what the
  // dialog shows.
  Button_okClick();
}

} // namespace zr::catalogue
