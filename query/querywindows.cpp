/*
 * Helpers shared by the query windows: opening a registered window with a warning when it cannot
 * be opened, filling the print selection form from a PrintRequest, and installing a per-cell
 * colour callback on a loan grid. PrintList copies the request into the form and then runs it
 * modally. ColourLoanRows captures the loan dataset pointer inside the grid's callback, so the
 * dataset must stay alive as long as the grid can paint.
 */
#include "query/querywindows.h"

#include "controls/tzrndbgrid.h"
#include "db/globals.h"
#include "framework/zrdatasource.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "printing/tselectprinttableform.h"
#include "query/lending.h"

namespace zr::query {

bool OpenLinked(const QString &name, const zr::fw::TLinkedWindowArgs &args) {
  if (zr::fw::OpenLinkedWindow(name, args))
    return true;
  zr::ui::ShowWarning(u"该功能尚未安装"_qs);
  return false;
}

void PrintList(QWidget *owner, zr::data::Dataset *ds, const PrintRequest &r) {
  zr::fw::TPrintFieldsArray fields;
  // Print fields with an empty FieldName are dropped, so the form only sees named columns. A
  // master-detail request hands the same filtered list to the detail part.
  for (const zr::fw::TPrintFields &p : r.printFields)
    if (!p.FieldName.isEmpty())
      fields << p;
  zr::printing::TSelectPrintTableForm f(owner);
  f.Title1 = r.title;
  f.ReportKind = r.masterDetail ? 2 : 1;
  f.PrintIndex = r.templateOwner;
  f.PrintFields = fields;
  if (r.masterDetail)
    f.MasterDetailPrintFields = fields;
  if (!r.masterRef.isEmpty())
    f.SetDataReference(r.masterRef, r.master);
  if (!r.detailRef.isEmpty())
    f.SetDataReference(r.detailRef, ds);
  f.TemplateFolder = zr::db::DataDirectory;
  f.PrintDataSet = ds;
  zr::workbook::TExcelFieldArray columns, titles;
  // Excel columns and heading lines are both built with an empty middle member; only the first and
  // last members come from the request pairs.
  for (const auto &[field, caption] : r.excelColumns)
    columns << zr::workbook::TExcelFieldName{field, {}, caption};
  for (const auto &[value, caption] : r.excelTitles)
    titles << zr::workbook::TExcelFieldName{value, {}, caption};
  f.SetExcel(ds, r.reportName, columns, titles);
  zr::ui::execModal(f);
}

void ColourLoanRows(zr::controls::TZRNDBGrid *grid, zr::data::Dataset *loans) {
  grid->OnApplyCellAttr = [loans](zr::controls::TZRNDBGrid *, zr::data::Field *, zr::controls::CellAttr &a,
                                  qint64 row, QStyle::State state) {
    // The column indexes are looked up on every cell paint. A dataset lacking either date column
    // leaves every cell with its default colours.
    const QStringList names = loans->fieldNames();
    const int back = names.indexOf(u"RETURN_DATE"_qs), limit = names.indexOf(u"RETURN_LIMIT_DATE"_qs);
    if (back < 0 || limit < 0)
      return;
    auto text = [&](int col) {
      const QVariant v = loans->valueAt(row, col);
      return v.isNull() ? QString() : v.toString();
    };
    // The selected state is passed on, so selected rows can get their own colours. A zero
    // background or text colour leaves that attribute untouched, and black is forced only when no
    // text colour is given.
    const LoanColors c =
        loanColors(loanState(text(back), text(limit), zr::db::WorkingDate), state & QStyle::State_Selected);
    if (c.background)
      a.background = zr::fw::fromTColor(c.background);
    if (c.text)
      a.foreground = zr::fw::fromTColor(c.text);
    else if (c.black)
      a.foreground = QColor(Qt::black);
  };
}

} // namespace zr::query
