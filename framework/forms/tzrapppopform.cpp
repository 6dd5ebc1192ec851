/*
 * Builds a pop-up dialog over one table. Panel400 and Panel2 hold the button row, and Panel1 holds
 * the DBGrid in Panel1000 above Panel3. Query feeds the grid and DS, and DS is given the buttons
 * it switches. On each show from the program, the user's rights are read again and applied to the
 * buttons and DS before the query and data source are prepared. Every close passes through done(),
 * where ZRChild may refuse it, and the button handlers forward to the shared records actions on
 * Query.
 */
#include "framework/forms/tzrapppopform.h"

#include "controls/tzrndbgrid.h"
#include "db/globals.h"
#include "framework/forms/listrefresh.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::fw {

// With autoDefault off, no button in the row becomes the dialog's default, so Enter does not press
// it. row must already have a layout, because the button is added to row->layout().
QPushButton *popButton(QWidget *row, const char *name, const QString &caption) {
  auto *b = new QPushButton(caption, row);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  row->layout()->addWidget(b);
  return b;
}

TZRAppPopForm::TZRAppPopForm(QWidget *owner) : QDialog(owner) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel400 = new QWidget(this);
  Panel2 = new QWidget(Panel400);
  auto *top = new QVBoxLayout(Panel400);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(Panel2);
  auto *row = new QHBoxLayout(Panel2);
  row->setContentsMargins(4, 4, 4, 4);
  Panel1 = new QWidget(this);
  auto *client = new QVBoxLayout(Panel1);
  client->setContentsMargins(0, 0, 0, 0);
  Panel1000 = new QWidget(Panel1);
  auto *gridBox = new QVBoxLayout(Panel1000);
  gridBox->setContentsMargins(0, 0, 0, 0);
  DBGrid = new zr::controls::TZRNDBGrid(Panel1000);
  DBGrid->setObjectName(u"DBGrid"_qs);
  gridBox->addWidget(DBGrid);
  Panel3 = new QWidget(Panel1);
  // Stretch factor 1 gives the grid panel all spare height, and Panel3 keeps only what it asks
  // for.
  client->addWidget(Panel1000, 1);
  client->addWidget(Panel3);
  layout->addWidget(Panel400);
  layout->addWidget(Panel1, 1);

  button_add = popButton(Panel2, "button_add", u"新增[F5]"_qs);
  button_edit = popButton(Panel2, "button_edit", u"编辑[F6]"_qs);
  button_delete = popButton(Panel2, "button_delete", u"删除[F7]"_qs);
  button_save = popButton(Panel2, "button_save", u"保存[F8]"_qs);
  button_cancel = popButton(Panel2, "button_cancel", u"取消[F9]"_qs);
  button_find = popButton(Panel2, "button_find", u"查找[F10]"_qs);
  Button_Print = popButton(Panel2, "Button_Print", u"打印[F11]"_qs);
  button_close = popButton(Panel2, "button_close", u"关闭[F12]"_qs);
  button_Ok = popButton(Panel2, "button_Ok", u"确定[F3]"_qs);
  row->addStretch(1);
  // TListRefresh makes the refresh button in Panel2's layout, right after button_find. button_add
  // through button_find fill indexes 0 to 5, so indexOf gives 5 and the new button goes in at 6,
  // ahead of Button_Print.
  TListRefresh::attach(this, nullptr, Panel2, row->indexOf(button_find) + 1);

  Query = new TZRQuery(this);
  Query->setObjectName(u"Query"_qs);
  // Query and DS point at each other and at the window. All these links are in place before
  // showEvent attaches DS.
  Query->Window = this;
  DS = new TZRDataSource(this);
  DS->setDataSet(Query);
  DS->Window = this;
  Query->ZRDS = DS;
  // The grid is fed from the query itself, not from DS.
  DBGrid->setDataSource(Query);
  DS->Button_Add = button_add;
  DS->Button_Edit = button_edit;
  DS->Button_Delete = button_delete;
  DS->Button_Save = button_save;
  DS->Button_Cancel = button_cancel;
  DS->Button_Find = button_find;
  DS->Button_Print = Button_Print;
  DS->Button_Close = button_close;

  ZRSetForm = new TZRSetForm(this);
  ZRChild = new TZRChild(this);
  ZRChild->CloseDataSets = false;
  prepareFrameworkWindow(this, ZRChild, ZRSetForm, zr::db::CurrentImeName);
  // This runs after prepareFrameworkWindow and picks the database named by ZRChild->DataBaseName.
  // prepareQuery in showEvent keeps it, because it only sets a database when none is set.
  Query->setDatabase(zr::sql::Database::named(ZRChild->DataBaseName));
  // ZRChild asks FormCloseQuery through this callback, so an override in a derived dialog can keep
  // the window open.
  ZRChild->CloseQuery = [this] { return FormCloseQuery(); };

  connect(button_add, &QPushButton::clicked, this, &TZRAppPopForm::button_addClick);
  connect(button_edit, &QPushButton::clicked, this, &TZRAppPopForm::button_editClick);
  connect(button_delete, &QPushButton::clicked, this, &TZRAppPopForm::button_deleteClick);
  connect(button_save, &QPushButton::clicked, this, &TZRAppPopForm::button_saveClick);
  connect(button_cancel, &QPushButton::clicked, this, &TZRAppPopForm::button_cancelClick);
  connect(button_Ok, &QPushButton::clicked, this, &TZRAppPopForm::button_OkClick);
  connect(button_close, &QPushButton::clicked, this, &TZRAppPopForm::button_closeClick);
}

void TZRAppPopForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // A spontaneous show, such as the system restoring the window, skips setup. Only a show from the
  // program reads the rights and prepares the query again.
  if (e->spontaneous())
    return;
  Rights = programRights(ZRChild, ProgramGroup, ProgramName);
  // This dialog has no check button, so the Verify right reaches DS only.
  records::applyRights(Rights, {button_add, button_edit, button_delete, Button_Print, nullptr});
  prepareQuery(Query);
  prepareDataSource(DS, Rights);
  DS->switchControls();
  if (button_Ok->isEnabled() && button_Ok->isVisible())
    button_Ok->setFocus(Qt::OtherFocusReason);
  DBGrid->setFocus(Qt::OtherFocusReason);
}

void TZRAppPopForm::keyPressEvent(QKeyEvent *e) {
  // Escape does not close: the close rule applies to the close button only.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// OK, the close button, accept() and reject() all end here, so a refusal from ZRChild keeps the
// dialog open. closing() runs before the dialog is hidden.
void TZRAppPopForm::done(int r) {
  if (!ZRChild->mayClose())
    return;
  ZRChild->closing();
  QDialog::done(r);
}

void TZRAppPopForm::button_addClick() {
  // false means this pop-up leaves the working date as it is.
  records::add(Query, false);
}
void TZRAppPopForm::button_editClick() {
  records::edit(Query, false);
}
void TZRAppPopForm::button_deleteClick() {
  records::remove(Query);
}
void TZRAppPopForm::button_saveClick() {
  records::save(Query, this, Panel2);
}
void TZRAppPopForm::button_cancelClick() {
  records::cancel(Query);
}
void TZRAppPopForm::button_OkClick() {
  // The dialog closes as Accepted only when Query is open and has a record. Otherwise mayPick
  // warns and the dialog stays open.
  if (records::mayPick(Query))
    done(QDialog::Accepted);
}
void TZRAppPopForm::button_closeClick() {
  done(QDialog::Rejected);
}

} // namespace zr::fw
