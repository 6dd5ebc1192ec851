/*
 * Keeps the loan list of one volume in step with the archive browser. VolumeKey reads the current
 * row of the browser's VolumeQuery, and LoadVolume relabels the window and reopens Query with that
 * key. The constructor fixes the loan columns, print fields, grid layout storage and the write
 * hook, and each application show sets the insert defaults and edit stamps and then loads. The
 * move buttons step VolumeQuery and reload. Adding and editing open TEditArchivesLendForm over
 * this same Query, while a return writes today's date into the current loan here.
 */
#include "query/tselectarchiveslendform.h"

#include "catalogue/numbering.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrpanel.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "framework/forms/recordactions.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "query/lending.h"
#include "query/querywindows.h"
#include "query/teditarchiveslendform.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::query {

using zr::fw::column;

TSelectArchivesLendForm::TSelectArchivesLendForm(QWidget *owner) : zr::fw::TZRAppPopForm(owner) {
  setObjectName(u"SelectArchivesLendForm"_qs);
  setWindowTitle(u"档案借阅录入编辑窗口"_qs);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"档案借阅管理"_qs;
  button_find->hide();
  button_Ok->hide();
  button_return = zr::fw::popButton(Panel2, "button_return", u"归还[F3]"_qs);
  button1_first = zr::fw::popButton(Panel2, "button1_first", u"首条"_qs);
  button1_prior = zr::fw::popButton(Panel2, "button1_prior", u"前条"_qs);
  button1_next = zr::fw::popButton(Panel2, "button1_next", u"下条"_qs);
  button1_last = zr::fw::popButton(Panel2, "button1_last", u"末条"_qs);
  Label240 = new zr::controls::TZR3DLabel(Panel1);
  Label240->setObjectName(u"Label240"_qs);
  Label240->Alignment = Qt::AlignCenter;
  Label240->AutoSize = false;
  Label240->setMinimumHeight(24);
  // The cast is unchecked, so Panel1 must already carry a vertical box layout; index 0 puts the
  // volume label above everything else in it.
  static_cast<QVBoxLayout *>(Panel1->layout())->insertWidget(0, Label240);
  resize(860, 460);

  Query->setTableName(QString::fromUtf16(kLendTable), true);
  Query->ActiveControl = u"DBGrid"_qs;
  const zr::fw::TFieldsDataArray columns{
      column(u"LEND_ID"_qs).caption(u"借阅编号"_qs).text().width(16).required(),
      column(u"LEND_DATE"_qs).caption(u"借阅日期"_qs).date().width(12).required().find(u"D"_qs),
      column(u"LEND_NAME"_qs).caption(u"借阅人员"_qs).text().required().find(u"DT"_qs),
      column(u"RETURN_LIMIT_DATE"_qs).caption(u"归还期限"_qs).date().width(12).find(u"D"_qs),
      column(u"RETURN_DATE"_qs).caption(u"归还日期"_qs).date().width(12).find(u"D"_qs),
      column(u"NOTE"_qs).caption(u"备注"_qs).text().find(u"T"_qs),
      column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text(),
      column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date(),
      column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text(),
      column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date(),
      column(u"ARCHIVE_RECORD_ID"_qs).text().required().hidden()};
  // Query and grid take the same array, so their columns and captions agree; ARCHIVE_RECORD_ID is
  // hidden but required, tying each loan to its volume.
  Query->SetColumnList(columns);
  DBGrid->SetColumnList(columns);
  // The first ten columns, LEND_ID through EDIT_DATE, become print fields and ARCHIVE_RECORD_ID
  // the eleventh; printing takes the first six (LEND_ID to NOTE) for the report and the first ten
  // for the spreadsheet.
  for (const auto &c : columns.mid(0, 10))
    PrintFields << zr::fw::TPrintFields{c.FieldName, LoanPrintName(c.FieldName, c.Caption), u"D"_qs, true,
                                        true};
  PrintFields << zr::fw::TPrintFields{u"ARCHIVE_RECORD_ID"_qs, LoanPrintName(u"ARCHIVE_RECORD_ID"_qs, {}),
                                      u"D"_qs, true, true};
  DBGrid->LayoutTable = u"SYS_ARCHIVE_LEND_TABLE"_qs;
  DBGrid->LayoutUserId = zr::db::CurrentUserId;
  DBGrid->LayoutFormName = u"SelectArchivesLendForm"_qs;
  DBGrid->LayoutWithOrder = true;
  ColourLoanRows(DBGrid, Query);

  try {
    // If the read fails the error is shown and AutoLendId keeps its default false.
    AutoLendId = zr::db::ReadYesNoSetting(*Query->database(),
                                          QString::fromUtf16(zr::catalogue::setting::kAutoLendNumber));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  auto unique = zr::fw::TCheckData::unique(QString::fromUtf16(kLendTable), u"LEND_ID"_qs, u"借阅编号重复"_qs);
  unique.RunAlways = AutoLendId;
  Query->SetDuplicateChecks({unique});
  // the year's highest number is kept with the loan that takes it, so no number comes twice
  Query->WriteAlso = [this](zr::sql::Database &db, bool) {
    auto *id = Query->findField(u"LEND_ID"_qs);
    if (id)
      RecordLoanNumber(db, id->asString());
    // checked again inside the write: another workstation may have lent the volume meanwhile
    auto *volume = Query->findField(u"ARCHIVE_RECORD_ID"_qs);
    auto *back = Query->findField(u"RETURN_DATE"_qs);
    // Both the number record and the volume check need LEND_ID; a missing RETURN_DATE field is
    // passed as an empty string, and a refusal leaves the hook by throwing.
    if (volume && id &&
        CheckVolumeIn(db, volume->asString(), back ? back->asString() : QString(), id->asString()).refused())
      throw std::runtime_error("the volume is out");
  };

  connect(Button_Print, &QPushButton::clicked, this, &TSelectArchivesLendForm::Button_PrintClick);
  connect(button_return, &QPushButton::clicked, this, &TSelectArchivesLendForm::button_returnClick);
  // a return is an edit of the loan: the same rights, and never while one is being edited
  DS->onStateChange = [this] { button_return->setEnabled(button_edit->isEnabled() && !Query->isEditing()); };
  connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TSelectArchivesLendForm::DBGridDblClick);
  connect(button1_first, &QPushButton::clicked, this, &TSelectArchivesLendForm::button1_firstClick);
  connect(button1_prior, &QPushButton::clicked, this, &TSelectArchivesLendForm::button1_priorClick);
  connect(button1_next, &QPushButton::clicked, this, &TSelectArchivesLendForm::button1_nextClick);
  connect(button1_last, &QPushButton::clicked, this, &TSelectArchivesLendForm::button1_lastClick);
}

// Spontaneous shows, sent by the window system, change nothing; every other show sets the defaults
// again and loads the loans of whichever volume the browser now has current.
void TSelectArchivesLendForm::showEvent(QShowEvent *e) {
  zr::fw::TZRAppPopForm::showEvent(e);
  if (e->spontaneous())
    return;
  Query->SetInsertDefaults({zr::fw::TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                            zr::fw::TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs),
                            zr::fw::TInsertData::workingDate(u"LEND_DATE"_qs, u"借阅日期"_qs)});
  Query->SetEditStamps(
      {zr::fw::TEditData::currentUser(u"EDIT_NAME"_qs), zr::fw::TEditData::workingDate(u"EDIT_DATE"_qs)});
  LoadVolume();
}

// Empty when the browser's dataset is gone (the QPointer then reads null), closed or without rows;
// adding refuses on that empty key.
QString TSelectArchivesLendForm::VolumeKey() const {
  if (!VolumeQuery || !VolumeQuery->isActive() || VolumeQuery->isEmpty())
    return {};
  return VolumeQuery->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
}

void TSelectArchivesLendForm::LoadVolume() {
  // With captions No. and Title and values A-7 and Ledger the label reads "No.: A-7  Title:
  // Ledger"; the name part needs a name caption. Without a volume the label is cleared and the
  // loans still reopen, with an empty key.
  QString label;
  if (VolumeQuery && VolumeQuery->isActive() && !VolumeQuery->isEmpty()) {
    auto value = [this](const QString &f) {
      auto *field = VolumeQuery->findField(f);
      return field ? field->asString() : QString();
    };
    label = ArchiveIdCaption % u": " % value(u"ARCHIVE_ID"_qs);
    if (!ArchiveNameCaption.isEmpty())
      label += u"  " % ArchiveNameCaption % u": " % value(u"ARCHIVE_NAME"_qs);
  }
  Label240->setText(label);
  Query->CloseData();
  Query->setSql(VolumeLoansStatement(VolumeKey()));
  Query->OpenData();
}

void TSelectArchivesLendForm::openLoan(Mode mode) {
  // The loan form lives on the stack for the modal run and works on this Query, so what it saves
  // shows in this list; Mode::None sets neither start flag.
  TEditArchivesLendForm form(this);
  form.DataSet = Query;
  form.VolumeKey = VolumeKey();
  form.AutoLendId = AutoLendId;
  form.StartAdd = mode == Mode::Add;
  form.StartEdit = mode == Mode::Edit;
  zr::ui::execModal(form);
}

void TSelectArchivesLendForm::button_addClick() {
  // A new loan needs a volume to belong to, so an empty VolumeKey stops here.
  if (VolumeKey().isEmpty()) {
    zr::ui::ShowWarning(u"没有档案资料"_qs);
    return;
  }
  openLoan(Mode::Add);
}

void TSelectArchivesLendForm::button_editClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(u"没有档案资料"_qs);
    return;
  }
  openLoan(Mode::Edit);
}

void TSelectArchivesLendForm::button_returnClick() {
  // A loan under edit is left alone, so the return never mixes into an unsaved change.
  if (Query->isEditing())
    return;
  const bool has = Query->isActive() && !Query->isEmpty();
  auto value = [this](const char16_t *f) { return Query->fieldByName(QString::fromUtf16(f))->asString(); };
  // RETURN_DATE is read only when there is a row; any non-empty refusal text is shown and nothing
  // is written.
  const QString refusal = ReturnRefusal(has, has ? value(u"RETURN_DATE") : QString());
  if (!refusal.isEmpty()) {
    zr::ui::ShowWarning(refusal);
    return;
  }
  // The global working date is reset to the system date first, so the check, the question and the
  // stored date all use today, and later readers of WorkingDate see it too.
  zr::db::WorkingDate = zr::db::today();
  const QString today = zr::db::WorkingDate;
  const LoanRefusal early = CheckLoan(value(u"LEND_ID"), value(u"LEND_DATE"), value(u"LEND_NAME"),
                                      value(u"RETURN_LIMIT_DATE"), today);
  if (early.refused()) {
    zr::ui::ShowWarning(early.message);
    return;
  }
  if (!zr::ui::Confirm(ReturnQuestion(value(u"LEND_ID"), value(u"LEND_NAME"), today)))
    return;
  if (!Query->EditRecord())
    return;
  Query->fieldByName(u"RETURN_DATE"_qs)->setAsString(today);
  // A failed save that leaves the record in edit is cancelled, so the return date does not stay
  // pending in the row.
  if (!Query->SaveRecord() && Query->isEditing())
    Query->CancelRecord();
}

void TSelectArchivesLendForm::DBGridDblClick() {
  if (Query->isActive() && !Query->isEmpty() && !Query->isEditing())
    openLoan(Mode::None);
}

void TSelectArchivesLendForm::Button_PrintClick() {
  PrintRequest r;
  r.title = u"设置档案借阅报表(主从报表模版)"_qs;
  // the volume's entries, then the loan's at 48 to 53, in a list of our own: the browser's list
  // is shared with the item list, whose entries from 40 on a loan must not overwrite
  r.printFields = VolumeLinkedPrintFields.mid(0, 40);
  // With 30 volume entries, 18 empty ones fill positions 30 to 47; with 40 or more none are
  // needed, and the loan's six land at 48 to 53.
  while (r.printFields.size() < 48)
    r.printFields << zr::fw::TPrintFields{};
  r.printFields += PrintFields.mid(0, 6);
  r.masterRef = u"M,ArchiveForm.Query"_qs;
  r.detailRef = u"D,SelectArchivesLendForm.Query"_qs;
  // The template is kept per top-level category with N appended, so G001 gives G001N.
  r.templateOwner = TopCategoryId + u'N';
  r.masterDetail = true;
  r.reportName = u"档案借阅"_qs;
  auto value = [this](const QString &f) {
    auto *field = VolumeQuery ? VolumeQuery->findField(f) : nullptr;
    return field ? field->asString() : QString();
  };
  r.master = VolumeQuery;
  r.excelTitles = {{value(u"ARCHIVE_ID"_qs), ArchiveIdCaption},
                   {value(u"ARCHIVE_NAME"_qs), ArchiveNameCaption}};
  for (const auto &p : PrintFields.mid(0, 10))
    r.excelColumns.append({p.FieldName, p.DisplayName});
  // The grid is detached from Query while the report walks it and reattached afterwards.
  Query->disableControls();
  PrintList(this, Query, r);
  Query->enableControls();
}

// The moves go through the browser's volumes; the loans follow the volume.
void TSelectArchivesLendForm::button1_firstClick() {
  if (!VolumeQuery || !VolumeQuery->isActive() || VolumeQuery->isEmpty())
    return;
  VolumeQuery->first();
  LoadVolume();
}

void TSelectArchivesLendForm::button1_lastClick() {
  if (!VolumeQuery || !VolumeQuery->isActive() || VolumeQuery->isEmpty())
    return;
  VolumeQuery->last();
  LoadVolume();
}

void TSelectArchivesLendForm::button1_priorClick() {
  // Unlike first and last, prior and next skip the emptiness test; they move, reload and then warn
  // when the move reached either end.
  if (!VolumeQuery || !VolumeQuery->isActive())
    return;
  VolumeQuery->prior();
  LoadVolume();
  if (VolumeQuery->bof())
    zr::ui::ShowWarning(u"已到第一个纪录"_qs);
}

void TSelectArchivesLendForm::button1_nextClick() {
  if (!VolumeQuery || !VolumeQuery->isActive())
    return;
  VolumeQuery->next();
  LoadVolume();
  if (VolumeQuery->eof())
    zr::ui::ShowWarning(u"已到最后一个纪录"_qs);
}

} // namespace zr::query
