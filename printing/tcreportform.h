#pragma once
// "报表设置": the template designer window. Around the designer widget it puts the field palette
// (master and detail fields, the function box), opening and saving to the template catalogue
// or to any file, printing and previewing the layout over the caller's rows, and the question
// on closing with unsaved changes.
#include "framework/records.h"
#include "platform/report/reportruntime.h"
#include "printing/reporttemplates.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zr::data {
class Dataset;
}
namespace zr::report {
class ReportDesigner;
}

namespace zr::printing {

class DatasetReportSource;
struct TPrintDataReference;

class TCreportForm : public QDialog {
  Q_OBJECT
public:
  explicit TCreportForm(QWidget *parent = nullptr);
  ~TCreportForm() override;

  // ---- Settings ----
  zr::fw::TPrintFieldsArray PrintFields;
  QString DataBaseName = QStringLiteral("ZRRecordFolioDataBase");
  QString PrintIndex;                      // the report kind the catalogue rows belong to
  QString PrintType = QStringLiteral("M"); // "M" or "MD"
  QString TemplateFolder, TemplateTable;
  TemplatePlace place() const { return {TemplateFolder, TemplateTable}; }
  QString OrganisationText;
  void SetDataReference(const QString &text, zr::data::Dataset *dataSet);
  QPointer<zr::data::Dataset> PrintDataSet;

  // The template being designed: its catalogue key and title (empty for a new one).
  QString PrintId, PrintName;

  // ---- Components ----
  zr::report::ReportDesigner *CReport;
  QLabel *LabelTitle;
  QListWidget *MasterListBox, *DetailListBox;
  QComboBox *Lsum;
  QPushButton *Button_AddField, *Button_AddDetailField, *Button_Open, *Button_SaveAs, *Button_Save,
      *Button_Print, *Button_Pre, *Button_Close;
  zr::report::TReportRunTime ReportRunTime1;

  // Loads a catalogue template (file or table, the messages of the store); false when it
  // could not be read.
  bool OpenTemplate(const TemplateRow &row);
  // Saves the template under its PRINT_ID without asking ("保存", and closing with changes); a
  // template without one is saved as "另存为" does, asking where. False (and said why) when it
  // was not saved.
  bool SaveTemplateHere();

  void Button_AddFieldClick();
  void Button_AddDetailFieldClick();
  void LsumSelect(int index);
  void Button_OpenClick();
  void Button_SaveAsClick();
  void Button_PrintClick();
  void Button_PreClick();

  void done(int r) override;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  bool putMarker(const QString &marker, bool needsField);
  bool saveAs();
  bool saveAsCatalogue();
  // The title typed in the designer, else the catalogue title.
  QString typedTitle() const;
  bool prepareRun();
  void showTitle();
  bool mayClose();

  std::vector<std::unique_ptr<DatasetReportSource>> m_sources;
  QList<std::pair<QString, QPointer<zr::data::Dataset>>> m_refs;
  bool m_shown = false;
  bool m_closing = false;
};

} // namespace zr::printing
