/*
 * Builds a data window around one query and its data source, made in the constructor and linked
 * both ways. The tool buttons are wired to virtual handlers that run the shared record actions on
 * the buttons' dataset. Each show made by the program reads the user's rights again, gates the
 * buttons by them and may open the query. Finds go through one reused dialog, whose conditions are
 * appended to a base statement before the query is reopened.
 */
#include "framework/forms/tzrdform.h"

#include "controls/find/findforms.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>

#include <QtGui/QShowEvent>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::fw {

// The query and its data source point at each other and at this window. The buttons work on the
// query until setDataSetForButtons picks another dataset, and the check button starts hidden.
TZRDForm::TZRDForm(QWidget *owner) : TZRAppForm(owner) {
  Panel1 = new QWidget(this);
  Panel1->setObjectName(u"Panel1"_qs);
  m_layout->addWidget(Panel1, 1);
  Query = new TZRQuery(this);
  Query->setObjectName(u"Query"_qs);
  Query->setStatusEditValue(u"未审核"_qs);
  Query->SqlType = ZRChild->SqlType;
  Query->setDatabase(zr::sql::Database::named(ZRChild->DataBaseName));
  Query->Window = this;
  DS = new TZRDataSource(this);
  DS->setObjectName(u"DS"_qs);
  DS->setDataSet(Query);
  DS->Window = this;
  Query->ZRDS = DS;
  m_dataSet = Query;
  button_check->setVisible(false);
  wireButtons();
}

void TZRDForm::wireButtons() {
  DS->ButtonAdd = button_add;
  DS->ButtonEdit = button_edit;
  DS->ButtonDelete = button_delete;
  DS->ButtonSave = button_save;
  DS->ButtonCancel = button_cancel;
  DS->ButtonFind = button_find;
  DS->ButtonFirst = button_First;
  DS->ButtonPrior = button_Prior;
  DS->ButtonNext = button_next;
  DS->ButtonLast = button_Last;
  DS->ButtonOther = Button_Other;
  DS->ButtonCheck = button_check;
  DS->ButtonPrint = button_print;
  // Each click calls through a member pointer, which dispatches virtually, so a derived window's
  // override is the one that runs.
  const QList<QPair<QToolButton *, void (TZRDForm::*)()>> handlers{
      {button_add, &TZRDForm::button_addClick},       {button_edit, &TZRDForm::button_editClick},
      {button_delete, &TZRDForm::button_deleteClick}, {button_save, &TZRDForm::button_saveClick},
      {button_cancel, &TZRDForm::button_cancelClick}, {button_First, &TZRDForm::button_FirstClick},
      {button_Prior, &TZRDForm::button_PriorClick},   {button_next, &TZRDForm::button_nextClick},
      {button_Last, &TZRDForm::button_LastClick},     {button_check, &TZRDForm::button_checkClick},
      {button_close, &TZRDForm::button_closeClick},   {button_find, &TZRDForm::button_findClick},
      {button_print, &TZRDForm::button_printClick}};
  for (const auto &[button, handler] : handlers)
    connect(button, &QToolButton::clicked, this, [this, h = handler] { (this->*h)(); });
}

void TZRDForm::showEvent(QShowEvent *e) {
  // Only shows the program asks for, not spontaneous ones from the window system. Rights are read
  // again on each such show, and the query opens only when OpenOnShow is set and it is not open
  // already.
  if (!e->spontaneous()) {
    Rights = programRights(ZRChild, ProgramGroup, ProgramName);
    records::applyRights(Rights, {button_add, button_edit, button_delete, button_print, button_check});
    PrepareQuery(Query);
    PrepareDataSource(DS);
    DS->switchControls();
    if (OpenOnShow && !Query->isActive())
      Query->OpenData();
  }
  TZRAppForm::showEvent(e);
}

zr::controls::TZRDBEdit *TZRDForm::AddEditor(const char *objectName, const QString &field) {
  // The form layout is made on the first call. The caption comes from the last column whose name
  // matches case-insensitively, or is the field name when none matches.
  if (!m_editors)
    m_editors = new QFormLayout(Panel1);
  QString caption = field;
  for (const TFieldsData &c : Query->ColumnList())
    if (c.FieldName.compare(field, Qt::CaseInsensitive) == 0)
      caption = c.Caption;
  auto *e = new zr::controls::TZRDBEdit(Panel1);
  e->setObjectName(QString::fromLatin1(objectName));
  e->setDataSource(Query, field);
  m_editors->addRow(caption, e);
  return e;
}

void TZRDForm::button_addClick() {
  records::add(m_dataSet, true);
}
void TZRDForm::button_editClick() {
  records::edit(m_dataSet, true);
}
void TZRDForm::button_deleteClick() {
  records::remove(m_dataSet);
}
void TZRDForm::button_saveClick() {
  // The tool bar takes the focus, so the last editor has written its text into the record.
  records::save(m_dataSet, this, ToolBar1);
}
void TZRDForm::button_cancelClick() {
  records::cancel(m_dataSet);
}
void TZRDForm::button_FirstClick() {
  records::move(m_dataSet, records::Move::First, true);
}
void TZRDForm::button_LastClick() {
  records::move(m_dataSet, records::Move::Last, true);
}
void TZRDForm::button_PriorClick() {
  records::move(m_dataSet, records::Move::Prior, true);
}
void TZRDForm::button_nextClick() {
  records::move(m_dataSet, records::Move::Next, true);
}

void TZRDForm::button_checkClick() {
  // Only marks the action, and only on an open dataset that has records.
  if (m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty())
    PendingAction = QStringLiteral("check");
}

void TZRDForm::button_closeClick() {
  close();
}

void TZRDForm::ApplyPreset(const TWindowPreset &preset) {
  Preset = preset;
}

zr::ctl::TFindFormDialog *TZRDForm::FindFormDialog() {
  // Made once and kept, so its caption and dialect are those of the first call.
  if (!m_find) {
    m_find = new zr::ctl::TFindFormDialog(this);
    m_find->Caption = windowTitle();
    m_find->SqlType = ZRChild->SqlType;
  }
  return m_find;
}

// Conditions are joined with no separator, so each carries its own connective. Base "SELECT * FROM
// T", conditions "A=1" and " AND B=2" and order "ORDER BY A " give "SELECT * FROM T WHERE (A=1 AND
// B=2) ORDER BY A". A WHERE anywhere in the base makes the join " AND (".
QString withConditions(const QString &baseSql, const QStringList &conditions, const QString &order) {
  QString sql = baseSql;
  if (!conditions.isEmpty()) {
    static const QRegularExpression where(u"\\bWHERE\\b"_qs, QRegularExpression::CaseInsensitiveOption);
    sql += (sql.contains(where) ? u" AND ("_qs : u" WHERE ("_qs) % conditions.join(QString()) % u')';
  }
  return order.isEmpty() ? sql : sql % u' ' % order.trimmed();
}

// A cancelled dialog leaves the query untouched. Choosing all data drops every condition. The
// query is closed before its statement changes, and with no conditions the label shows only the
// prefix.
bool TZRDForm::RunFind(const QString &baseSql, const QString &order, QLabel *label) {
  zr::ctl::TFindFormDialog *dlg = FindFormDialog();
  dlg->SetColumnList(Query->ColumnList());
  dlg->setShowAll(baseSql);
  if (!dlg->Execute())
    return false;
  const QStringList conditions = dlg->AllData() ? QStringList{} : dlg->Conditions();
  Query->CloseData();
  Query->setSql(withConditions(baseSql, conditions, order));
  const bool opened = Query->OpenData();
  if (label)
    label->setText(u"查找条件："_qs % (conditions.isEmpty() ? QString() : dlg->Description()));
  return opened;
}

} // namespace zr::fw
