/*
 * A small dialog that renames the item title shared across the program. The edit starts from
 * zr::db::ItemTitle and is limited by a GbkLimitValidator. Saving stores the trimmed text through
 * WriteItemTitle. Only when the store neither refuses nor throws does the dialog update the shared
 * title and the derived query program name, announce the new title and close.
 */
#include "catalogue/tsettitlenameform.h"

#include "catalogue/itemtitle.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "platform/ui/common.h"
#include "platform/ui/inputlimit.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::catalogue {

TSetTitleNameForm::TSetTitleNameForm(QWidget *parent) : QDialog(parent) {
  setObjectName(u"SetTitleNameForm"_qs);
  setWindowTitle(u"标题编辑修改窗口"_qs);
  auto *layout = new QVBoxLayout(this);
  ZREdit1 = new zr::controls::TZREdit(this);
  ZREdit1->setObjectName(u"ZREdit1"_qs);
  ZREdit1->setValidator(new zr::ui::GbkLimitValidator(18, false, ZREdit1));
  ZREdit1->setText(zr::db::ItemTitle);
  layout->addWidget(ZREdit1);
  auto *row = new QHBoxLayout;
  Button_ok = new QPushButton(u"保存"_qs, this);
  Button_ok->setObjectName(u"Button_ok"_qs);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  row->addWidget(Button_ok);
  row->addWidget(Button_Close);
  layout->addLayout(row);
  connect(Button_ok, &QPushButton::clicked, this, &TSetTitleNameForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetTitleNameForm::Button_okClick() {
  // Trimmed before storing, so surrounding blanks reach neither the database nor the shared title.
  const QString title = ZREdit1->text().trimmed();
  try {
    const QString refusal =
        WriteItemTitle(zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName)), title);
    // A non-empty result is a refusal message: it is shown, focus returns to the edit, and the
    // dialog stays open.
    if (!refusal.isEmpty()) {
      zr::ui::ShowWarning(refusal);
      ZREdit1->setFocus(Qt::OtherFocusReason);
      return;
    }
  } catch (...) {
    // a failed update changes nothing: the title stays the one the program shows
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  // The globals change before the signals go out, so receivers that read zr::db::ItemTitle or
  // ItemQueryProgramName already see the new values.
  zr::db::ItemTitle = title;
  zr::db::ItemQueryProgramName = ItemQueryProgramName(title);
  emit titleChanged(title);
  emit itemTitleNotifier().renamed(title);
  accept();
}

} // namespace zr::catalogue
