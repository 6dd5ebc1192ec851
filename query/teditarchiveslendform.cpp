/*
 * Edit window for a single loan record. The constructor lays out six data-bound editors in a grid,
 * showEvent binds them to dataset fields and then starts add or edit mode as the list asked, and
 * save validates before handing over to the base form. Adding stamps the volume key and, with
 * AutoLendId, a generated loan number. Saving first runs CheckLoan on the editors' texts; only if
 * that passes and a record is being edited does it run CheckVolumeIn against the database. The
 * date and borrower buttons write picked values straight into dataset fields and move focus
 * onward.
 */
#include "query/teditarchiveslendform.h"

#include "catalogue/tselectvalueform.h"
#include "catalogue/valuelists.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/tdateform.h"
#include "query/lending.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::query {

using zr::controls::TZRDBComboEdit;
using zr::controls::TZRDBEdit;

TEditArchivesLendForm::TEditArchivesLendForm(QWidget *owner) : zr::fw::TZRBasePopEditShowForm(owner) {
  setObjectName(u"EditArchivesLendForm"_qs);
  setWindowTitle(u"档案借阅录入编辑窗口"_qs);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"档案借阅管理"_qs;
  Button_Print->hide();
  button_Ok->hide();
  // Columns 1 and 3 hold the editors and take the stretch, while columns 0 and 2 hold captions.
  // The note editor spans columns 1 to 3 on row 3.
  auto *grid = new QGridLayout(Panel1);
  auto label = [this, grid](const QString &caption, int row, int col) {
    auto *l = new QLabel(caption, Panel1);
    grid->addWidget(l, row, col);
    return l;
  };
  // Date editors get the drop-down glyph and the borrower editor gets the ellipsis glyph.
  // DirectInput lets all of them be typed into as well.
  auto combo = [this, grid](const char16_t *name, int row, int col, bool date) {
    auto *e = new TZRDBComboEdit(Panel1);
    e->setObjectName(QString::fromUtf16(name));
    e->setGlyphKind(date ? zr::controls::TGlyphKind::gkDropDown : zr::controls::TGlyphKind::gkEllipsis);
    e->DirectInput = true;
    grid->addWidget(e, row, col);
    return e;
  };
  Label1 = label(u"借阅编号"_qs, 0, 0);
  ZRDBEdit1 = new TZRDBEdit(Panel1);
  ZRDBEdit1->setObjectName(u"ZRDBEdit1"_qs);
  grid->addWidget(ZRDBEdit1, 0, 1);
  label(u"借阅日期"_qs, 0, 2);
  ZRDBComboEdit2 = combo(u"ZRDBComboEdit2", 0, 3, true);
  label(u"借阅人员"_qs, 1, 0);
  ZRDBComboEdit1 = combo(u"ZRDBComboEdit1", 1, 1, false);
  label(u"归还期限"_qs, 1, 2);
  ZRDBComboEdit4 = combo(u"ZRDBComboEdit4", 1, 3, true);
  label(u"归还日期"_qs, 2, 0);
  ZRDBComboEdit3 = combo(u"ZRDBComboEdit3", 2, 1, true);
  label(u"备注"_qs, 3, 0);
  ZRDBEdit2 = new TZRDBEdit(Panel1);
  ZRDBEdit2->setObjectName(u"ZRDBEdit2"_qs);
  grid->addWidget(ZRDBEdit2, 3, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  setTabOrder(ZRDBEdit1, ZRDBComboEdit2);
  setTabOrder(ZRDBComboEdit2, ZRDBComboEdit1);
  setTabOrder(ZRDBComboEdit1, ZRDBComboEdit4);
  setTabOrder(ZRDBComboEdit4, ZRDBComboEdit3);
  setTabOrder(ZRDBComboEdit3, ZRDBEdit2);

  // Each date button names the widget to focus after a date is picked: the lending date moves on
  // to the borrower, and both return dates move on to the note.
  ZRDBComboEdit1->OnButtonClick = [this] { ZRDBComboEdit1ButtonClick(); };
  ZRDBComboEdit2->OnButtonClick = [this] { DateButtonClick(ZRDBComboEdit2, ZRDBComboEdit1); };
  ZRDBComboEdit4->OnButtonClick = [this] { DateButtonClick(ZRDBComboEdit4, ZRDBEdit2); };
  ZRDBComboEdit3->OnButtonClick = [this] { DateButtonClick(ZRDBComboEdit3, ZRDBEdit2); };
  resize(620, 200);
}

void TEditArchivesLendForm::showEvent(QShowEvent *e) {
  // Binding happens here, not in the constructor, so it uses whatever DataSet and AutoLendId hold
  // when the window is first shown; the caller must set them before showing.
  if (!e->spontaneous()) {
    ZRDBEdit1->setDataSource(DataSet, u"LEND_ID"_qs);
    ZRDBComboEdit2->setDataSource(DataSet, u"LEND_DATE"_qs);
    ZRDBComboEdit1->setDataSource(DataSet, u"LEND_NAME"_qs);
    ZRDBComboEdit4->setDataSource(DataSet, u"RETURN_LIMIT_DATE"_qs);
    ZRDBComboEdit3->setDataSource(DataSet, u"RETURN_DATE"_qs);
    ZRDBEdit2->setDataSource(DataSet, u"NOTE"_qs);
    if (AutoLendId) {
      // the number is generated: shown in blue, never typed
      ZRDBEdit1->setTag(3);
      ZRDBEdit1->setFocusPolicy(Qt::ClickFocus);
      for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(ZRDBEdit1)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, zr::fw::fromTColor(16711680));
        p.setColor(QPalette::Text, zr::fw::fromTColor(16711680));
        w->setPalette(p);
      }
    }
    // 50 pixels from the top, centred on the main window
    if (QWidget *main = window()->parentWidget() ? window()->parentWidget()->window() : nullptr)
      move(main->geometry().center().x() - width() / 2, 50);
  }
  // The add or edit action runs only after the base show. Both flags are then cleared so that a
  // later show does not repeat it.
  zr::fw::TZRBasePopEditShowForm::showEvent(e);
  if (e->spontaneous())
    return;
  if (StartAdd)
    Button_addClick();
  else if (StartEdit)
    button_editClick();
  StartAdd = StartEdit = false;
}

// True only when a dataset exists and is in an edit state. The buttons and the focus helper do
// nothing otherwise.
bool TEditArchivesLendForm::editing() const {
  return DataSet && DataSet->isEditing();
}

void TEditArchivesLendForm::focusStart() {
  if (!editing())
    return;
  if (AutoLendId)
    ZRDBComboEdit1->setFocus();
  else
    ZRDBEdit1->setFocus();
}

void TEditArchivesLendForm::Button_addClick() {
  // The number is fetched before the record is added, so a database failure aborts the add without
  // leaving a new record behind. The working date is reset to today, and its first four characters
  // are passed to NextLoanNumber.
  QString number;
  if (AutoLendId) {
    try {
      zr::db::WorkingDate = zr::db::today();
      number = NextLoanNumber(*DataSet->database(), zr::db::WorkingDate.left(4));
    } catch (const zr::sql::EngineError &) {
      zr::db::HandleException(this, std::current_exception());
      return;
    } catch (const std::runtime_error &e) {
      zr::ui::ShowWarning(QString::fromUtf8(e.what()));
      return;
    }
  }
  // If the add is refused or the dataset did not end up in insert state, nothing is written.
  if (!zr::fw::records::add(DataSet, true) || DataSet->state() != zr::data::State::Insert)
    return;
  DataSet->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(VolumeKey);
  if (AutoLendId)
    DataSet->fieldByName(u"LEND_ID"_qs)->setValue(number);
  focusStart();
}

void TEditArchivesLendForm::button_editClick() {
  zr::fw::TZRBasePopEditShowForm::button_editClick();
  focusStart();
}

void TEditArchivesLendForm::button_saveClick() {
  // The format checks on the editors' texts come first. The database check runs only if they pass
  // and a record is being edited.
  LoanRefusal r = CheckLoan(ZRDBEdit1->text(), ZRDBComboEdit2->text(), ZRDBComboEdit1->text(),
                            ZRDBComboEdit4->text(), ZRDBComboEdit3->text());
  if (!r.refused() && DataSet && DataSet->isEditing()) {
    const bool isNew = DataSet->state() == zr::data::State::Insert;
    const auto *id = DataSet->findField(u"LEND_ID"_qs);
    const auto *volume = DataSet->findField(u"ARCHIVE_RECORD_ID"_qs);
    try {
      // The volume comes from the record's ARCHIVE_RECORD_ID field when present, else from
      // VolumeKey. An edited loan passes the id it had before editing; a new loan, or one without
      // a LEND_ID field, passes an empty string.
      r = CheckVolumeIn(*DataSet->database(), volume ? volume->asString() : VolumeKey, ZRDBComboEdit3->text(),
                        isNew || !id ? QString() : id->oldValue().toString());
    } catch (...) {
      zr::db::HandleException(this, std::current_exception());
      return;
    }
  }
  if (r.refused()) {
    zr::ui::ShowWarning(r.message);
    // The refusal's field picks the editor to focus; any other value leaves focus where it is.
    QWidget *focus = r.focus == LoanField::LendId       ? static_cast<QWidget *>(ZRDBEdit1)
                     : r.focus == LoanField::LendDate   ? static_cast<QWidget *>(ZRDBComboEdit2)
                     : r.focus == LoanField::LendName   ? static_cast<QWidget *>(ZRDBComboEdit1)
                     : r.focus == LoanField::LimitDate  ? static_cast<QWidget *>(ZRDBComboEdit4)
                     : r.focus == LoanField::ReturnDate ? static_cast<QWidget *>(ZRDBComboEdit3)
                                                        : nullptr;
    if (focus)
      focus->setFocus();
    return;
  }
  // Only a loan that neither check refused reaches the base save.
  zr::fw::TZRBasePopEditShowForm::button_saveClick();
}

void TEditArchivesLendForm::DateButtonClick(TZRDBComboEdit *editor, QWidget *next) {
  if (!editing())
    return;
  // An empty result changes nothing. The field written is the one named by the editor's DataField
  // property, so the editor must already be bound.
  const QString d = zr::ui::PickDate(editor->text(), zr::db::WorkingDate);
  if (d.isEmpty())
    return;
  DataSet->fieldByName(editor->property("DataField").toString())->setAsString(d);
  if (next)
    next->setFocus();
}

void TEditArchivesLendForm::ZRDBComboEdit1ButtonClick() {
  if (!editing())
    return;
  // The borrower is chosen from a value list. On accept, the name is written to LEND_NAME and
  // focus moves to the return-limit editor.
  zr::catalogue::TSelectEditForm chooser(this);
  chooser.Prepare(zr::catalogue::BorrowerNameList(), u"借阅人员"_qs);
  chooser.Query->OpenData();
  if (zr::ui::execModal(chooser) != QDialog::Accepted)
    return;
  DataSet->fieldByName(u"LEND_NAME"_qs)->setAsString(chooser.SelectedValue());
  ZRDBComboEdit4->setFocus();
}

} // namespace zr::query
