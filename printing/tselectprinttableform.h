#pragma once
// "打印报表选择窗口": the one window every list prints through. For a report kind (PRINT_INDEX) it
// lists the templates users designed, and prints, previews, adds, modifies or deletes one, or
// exports the list to Excel. The caller sets the members below, then shows it with
// zr::ui::execModal:
//
//   zr::printing::TSelectPrintTableForm f(this);
//   f.PrintIndex = top;                                  // the report kind
//   f.Title1 = u"设置档案资料报表(单表报表模版)"_qs;
//   f.ReportKind = 1;                                    // single-table templates
//   f.PrintFields = volumePrintFields;                  // the palette and the report's fields
//   f.SetDataReference(u"M,ArchiveForm.Query"_qs, query); // the rows the report reads
//   f.TemplateFolder = zr::db::DataDirectory;
//   f.PrintDataSet = query;
//   f.SetExcel(query, u"档案资料"_qs, columns);
//   zr::ui::execModal(f);
#include "framework/records.h"
#include "platform/report/reportruntime.h"
#include "platform/workbook/excelexport.h"
#include "printing/reporttemplates.h"

#include <functional>

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;

namespace zr::data {
class Dataset;
}
namespace zr::fw {
class TZRChild;
}

namespace zr::printing {

class DatasetReportSource;

// One "SetDataSet(...)" line and the dataset it names: "M,ArchiveForm.Query" binds the letter M
// to the dataset; the report reads it by the display names of the print fields.
struct TPrintDataReference {
  QString Text;
  QPointer<zr::data::Dataset> DataSet;
};

class TSelectPrintTableForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectPrintTableForm(QWidget *parent = nullptr);
  ~TSelectPrintTableForm() override;

  // ---- Settings, given before the window is shown ----

  // The report kind: the top-level category, alone or followed by "D", "Q", "N" or "L".
  QString PrintIndex;
  // Only templates of this PRINT_TYPE ("M" or "MD") when set.
  QString PrintType;
  // The kinds "新增报表" offers: with both titles the user chooses; otherwise ReportKind
  // (1 single-table, 2 master-detail) is used.
  QString Title1, Title2;
  int ReportKind = 1;
  // The fields of single-table templates (PrintFields) and of master-detail templates
  // (MasterDetailPrintFields); an empty master-detail list falls back to PrintFields.
  zr::fw::TPrintFieldsArray PrintFields;
  zr::fw::TPrintFieldsArray MasterDetailPrintFields;
  // Up to two "SetDataSet" references (the letters M and D).
  QList<TPrintDataReference> DataReferences;
  void SetDataReference(const QString &text, zr::data::Dataset *dataSet);
  // Where the bodies live: a folder (file mode) or a table (table mode, when set).
  QString TemplateFolder;
  QString TemplateTable;
  TemplatePlace place() const { return {TemplateFolder, TemplateTable}; }
  // The report variable "单位名称"; empty: the organisation's name.
  QString OrganisationText;
  // One more report variable, set for the preview.
  QString ExtraVariableName, ExtraVariableValue;
  // The status gate: printing, preview and "新增报表" need the current record of StatusDataSet
  // to hold StatusValue in StatusField.
  QPointer<zr::data::Dataset> StatusDataSet;
  QString StatusField, StatusValue;
  // "新增报表" refuses when a template of the kind exists.
  bool SingleTemplate = false;
  // "打印" only loads the chosen template into ReportRunTime1 and closes with Accepted; the
  // caller prints.
  bool SelectionOnly = false;
  // The caller's dataset the report runs over (M when no reference names M); its position is
  // kept across printing and preview.
  QPointer<zr::data::Dataset> PrintDataSet;
  // "导到Excel": hidden unless enabled; the dataset, sheet name, columns, title and footer
  // entries of the workbook.
  bool ExcelEnabled = false;
  QPointer<zr::data::Dataset> ExcelDataSet;
  QString ExcelSheetName;
  zr::workbook::TExcelFieldArray ExcelColumns, ExcelTitles, ExcelFooters;
  void SetExcel(zr::data::Dataset *dataSet, const QString &sheetName,
                const zr::workbook::TExcelFieldArray &columns,
                const zr::workbook::TExcelFieldArray &titles = {},
                const zr::workbook::TExcelFieldArray &footers = {});
  // The database the catalogue and template tables are read from.
  QString DataBaseName = QStringLiteral("ZRRecordFolioDataBase");

  // ---- Components ----
  QGroupBox *RadioBox;
  QButtonGroup *RadioGroup; // ids 0..7, in catalogue order
  QPushButton *Button_Print, *Button_Pdf, *Button_Pre, *button_Add, *button_Edit, *Button_Delete,
      *Button_Excel, *Button_Close;
  QCheckBox *CheckBox1;
  zr::report::TReportRunTime ReportRunTime1;
  zr::fw::TZRChild *ZRChild;

  // ---- What the window shows ----
  // The catalogue rows listed (at most 8), in the order of the radio buttons.
  const QList<TemplateRow> &rows() const { return m_rows; }
  // The chosen row's index, -1 when none.
  int ItemIndex() const;
  // The chosen template after "打印" in selection-only mode.
  TemplateRow SelectedTemplate;

  // Reopens the catalogue and rebuilds the titles.
  void LoadTemplates();

  void Button_PrintClick();
  void Button_PdfClick();
  void Button_PreClick();
  void button_AddClick();
  void button_EditClick();
  void Button_DeleteClick();
  void Button_ExcelClick();
  void CheckBox1Click();

protected:
  void showEvent(QShowEvent *e) override;

private:
  bool chosen(const QString &none, const QString &unselected, const QString &notFound, TemplateRow *row);
  bool gateOpen();
  bool loadForRun(const TemplateRow &row);
  bool loadHere(const QString &none, const QString &unselected, const QString &notFound);
  void prepareRuntime();
  void openDesigner(int kind, const TemplateRow *row);
  const zr::fw::TPrintFieldsArray &fieldsFor(const QString &type) const;
  QString organisation() const;

  QList<TemplateRow> m_rows;
  std::vector<std::unique_ptr<DatasetReportSource>> m_sources;
  bool m_shown = false;
};

} // namespace zr::printing
