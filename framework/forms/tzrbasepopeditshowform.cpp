/*
 * Builds a pop-up that edits and steps through a dataset the caller puts in DataSet. Panel2 holds
 * a row of buttons above Panel1. DS receives every button at construction but is bound to DataSet
 * only when the window is shown, after the rights are read again. The handlers forward to the
 * shared records actions and refresh the working date on add and edit. ZRChild guards every close
 * made through done().
 */
#include "framework/forms/tzrbasepopeditshowform.h"

#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrapppopform.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::fw {

TZRBasePopEditShowForm::TZRBasePopEditShowForm(QWidget *owner) : QDialog(owner) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(u"Panel2"_qs);
  auto *row = new QHBoxLayout(Panel2);
  row->setContentsMargins(4, 4, 4, 4);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(u"Panel1"_qs);
  layout->addWidget(Panel2);
  layout->addWidget(Panel1, 1);
  Button_add = popButton(Panel2, "Button_add", u"增加[F5]"_qs);
  button_edit = popButton(Panel2, "button_edit", u"编辑[F6]"_qs);
  button_delete = popButton(Panel2, "button_delete", u"删除[F7]"_qs);
  button_save = popButton(Panel2, "button_save", u"保存[F8]"_qs);
  button_cancel = popButton(Panel2, "button_cancel", u"取消[F9]"_qs);
  Button_Print = popButton(Panel2, "Button_Print", u"打印[F11]"_qs);
  button_Ok = popButton(Panel2, "button_Ok", u"确定[F3]"_qs);
  button_close = popButton(Panel2, "button_close", u"关闭[F12]"_qs);
  button1_first = popButton(Panel2, "button1_first", u"首条"_qs);
  button1_prior = popButton(Panel2, "button1_prior", u"前条"_qs);
  button1_next = popButton(Panel2, "button1_next", u"下条"_qs);
  button1_last = popButton(Panel2, "button1_last", u"末条"_qs);
  row->addStretch(1);

  // DS has no dataset yet. showEvent binds it to DataSet.
  DS = new TZRDataSource(this);
  DS->Window = this;
  DS->Button_Add = Button_add;
  DS->Button_Edit = button_edit;
  DS->Button_Delete = button_delete;
  DS->Button_Save = button_save;
  DS->Button_Cancel = button_cancel;
  DS->Button_Print = Button_Print;
  DS->Button_First = button1_first;
  DS->Button_Prior = button1_prior;
  DS->Button_Next = button1_next;
  DS->Button_Last = button1_last;

  ZRSetForm = new TZRSetForm(this);
  ZRChild = new TZRChild(this);
  ZRChild->CloseDataSets = false;
  // ZRChild gives this text when it refuses to close the window.
  ZRChild->CloseRefusal = QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口");
  prepareFrameworkWindow(this, ZRChild, ZRSetForm, QString());
  ZRChild->CloseQuery = [this] { return FormCloseQuery(); };

  connect(Button_add, &QPushButton::clicked, this, &TZRBasePopEditShowForm::Button_addClick);
  connect(button_edit, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button_editClick);
  connect(button_delete, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button_deleteClick);
  connect(button_save, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button_saveClick);
  connect(button_cancel, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button_cancelClick);
  connect(button_Ok, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button_OkClick);
  // Close goes through done() like every other exit, so ZRChild's check still applies.
  connect(button_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(button1_first, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button1_firstClick);
  connect(button1_prior, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button1_priorClick);
  connect(button1_next, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button1_nextClick);
  connect(button1_last, &QPushButton::clicked, this, &TZRBasePopEditShowForm::button1_lastClick);
}

void TZRBasePopEditShowForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Only a show from the program reads the rights and rebinds DS. A spontaneous show leaves
  // everything as it was.
  if (e->spontaneous())
    return;
  Rights = programRights(ZRChild, ProgramGroup, ProgramName);
  records::applyRights(Rights, {Button_add, button_edit, button_delete, Button_Print, nullptr});
  // ZRChild watches only the caller's dataset. Because this is set on every show, a DataSet
  // replaced between shows is picked up.
  ZRChild->WatchedDataSets = {DataSet};
  DS->setDataSet(DataSet);
  // DS is bound to DataSet before prepareDataSource attaches it.
  prepareDataSource(DS, Rights);
  DS->switchControls();
}

// The edit is cancelled only while save is disabled, so an edit the user can still save stays
// open. The cast skips any dataset that is not a TZRQuery.
bool TZRBasePopEditShowForm::event(QEvent *e) {
  // An edit left open with no way to save it is given up when the window comes back.
  if (e->type() == QEvent::WindowActivate && DataSet && DataSet->isEditing() && !button_save->isEnabled())
    if (auto *q = qobject_cast<TZRQuery *>(DataSet.data()))
      q->CancelRecord();
  return QDialog::event(e);
}

void TZRBasePopEditShowForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Every exit passes here, so a refusal from ZRChild keeps the window open. closing() runs before
// the dialog ends.
void TZRBasePopEditShowForm::done(int r) {
  if (!ZRChild->mayClose())
    return;
  ZRChild->closing();
  QDialog::done(r);
}

void TZRBasePopEditShowForm::Button_addClick() {
  // true means the working date is set to today before the new record starts. edit does the same.
  records::add(DataSet, true);
}
void TZRBasePopEditShowForm::button_editClick() {
  records::edit(DataSet, true);
}
void TZRBasePopEditShowForm::button_deleteClick() {
  records::remove(DataSet);
}
void TZRBasePopEditShowForm::button_saveClick() {
  // Panel2 takes the focus once the editors have written their text.
  records::save(DataSet, this, Panel2);
}
void TZRBasePopEditShowForm::button_cancelClick() {
  records::cancel(DataSet);
}
void TZRBasePopEditShowForm::button_OkClick() {
  // The window closes as Accepted only with an open, non-empty DataSet. Otherwise the user is
  // warned and the window stays open.
  if (records::mayPick(DataSet))
    done(QDialog::Accepted);
}
void TZRBasePopEditShowForm::button1_firstClick() {
  // With warnEmpty false, stepping on an empty or closed dataset is silent. Prior and next still
  // warn at the ends.
  records::move(DataSet, records::Move::First, false);
}
void TZRBasePopEditShowForm::button1_lastClick() {
  records::move(DataSet, records::Move::Last, false);
}
void TZRBasePopEditShowForm::button1_priorClick() {
  records::move(DataSet, records::Move::Prior, false);
}
void TZRBasePopEditShowForm::button1_nextClick() {
  records::move(DataSet, records::Move::Next, false);
}

} // namespace zr::fw
