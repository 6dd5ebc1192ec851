/*
 * Implements the print-selection dialog. On first show it builds the runtime's SetDataSet lines,
 * lists up to kMaxTemplatesPerKind catalogue rows of PrintIndex as radio buttons, and reads the
 * whole-page setting. Print, PDF and preview go through chosen (which re-reads the picked row by
 * key), the status gate and loadForRun. loadForRun binds DatasetReportSource objects for the
 * referenced datasets, loads the template body, and sets 单位名称 and AddSpace on ReportRunTime1.
 * m_sources owns the sources handed to the runtime and is cleared before each rebuild. Add and
 * edit open TCreportForm with this window's settings, then reload the list.
 */
#include "printing/tselectprinttableform.h"

#include "catalogue/numbering.h"
#include "controls/find/findforms.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "db/queries.h"
#include "framework/datasetexport.h"
#include "framework/forms/tzrchild.h"
#include "platform/dataset/dataset.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "printing/datasetreportsource.h"
#include "printing/reportactions.h"
#include "printing/tcreportform.h"

#include <QtCore/QStringBuilder>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::printing {

namespace {

// Keeps the caller's cursor where it was while a report reads the rows.
class PositionKeeper {
public:
  // Only an active, non-empty dataset is bookmarked; with no mark the destructor moves nothing.
  // m_ds is a QPointer, so a dataset destroyed in the meantime is skipped.
  explicit PositionKeeper(zr::data::Dataset *ds) : m_ds(ds) {
    if (m_ds && m_ds->isActive() && !m_ds->isEmpty())
      m_mark = m_ds->bookmark();
  }
  ~PositionKeeper() {
    if (m_ds && !m_mark.isEmpty())
      m_ds->gotoBookmark(m_mark);
  }

private:
  QPointer<zr::data::Dataset> m_ds;
  QByteArray m_mark;
};

} // namespace

TSelectPrintTableForm::TSelectPrintTableForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelectPrintTableForm"));
  setWindowTitle(QStringLiteral("打印报表选择窗口"));
  auto *outer = new QHBoxLayout(this);
  RadioBox = new QGroupBox(QStringLiteral("报表模版"), this);
  RadioBox->setObjectName(QStringLiteral("RadioGroup"));
  RadioBox->setMinimumWidth(260);
  auto *radios = new QVBoxLayout(RadioBox);
  RadioGroup = new QButtonGroup(this);
  // One hidden radio button per possible template, with the button id equal to its index.
  // LoadTemplates shows and titles as many as there are rows.
  for (int i = 0; i < kMaxTemplatesPerKind; ++i) {
    auto *r = new QRadioButton(RadioBox);
    r->setObjectName(u"RadioButton"_qs + QString::number(i + 1));
    r->hide();
    radios->addWidget(r);
    RadioGroup->addButton(r, i);
  }
  radios->addStretch();
  CheckBox1 = new QCheckBox(QStringLiteral("不满整页按整页打印"), RadioBox);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  radios->addWidget(CheckBox1);
  outer->addWidget(RadioBox, 1);

  auto *buttons = new QVBoxLayout;
  // Creates a non-auto-default button in the button column and connects its click to the given
  // member slot.
  auto button = [&](const char *name, const char16_t *caption, void (TSelectPrintTableForm::*slot)()) {
    auto *b = new QPushButton(QString::fromUtf16(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  Button_Print = button("Button_Print", u"打印[F11]", &TSelectPrintTableForm::Button_PrintClick);
  // Printing into a file needs no printer: offered always.
  Button_Pdf = button("Button_Pdf", u"打印到PDF文件", &TSelectPrintTableForm::Button_PdfClick);
  Button_Pre = button("Button_Pre", u"打印预览", &TSelectPrintTableForm::Button_PreClick);
  button_Add = button("button_Add", u"新增报表", &TSelectPrintTableForm::button_AddClick);
  button_Edit = button("button_Edit", u"修改报表", &TSelectPrintTableForm::button_EditClick);
  Button_Delete = button("Button_Delete", u"删除报表", &TSelectPrintTableForm::Button_DeleteClick);
  Button_Excel = button("Button_Excel", u"导到Excel", &TSelectPrintTableForm::Button_ExcelClick);
  Button_Close = button("Button_Close", u"关闭[F12]", &TSelectPrintTableForm::reject);
  buttons->addStretch();
  outer->addLayout(buttons);
  connect(CheckBox1, &QCheckBox::clicked, this, &TSelectPrintTableForm::CheckBox1Click);

  ZRChild = new zr::fw::TZRChild(this);
}

TSelectPrintTableForm::~TSelectPrintTableForm() = default;

// References are keyed by their leading letter, so setting a letter again replaces the earlier
// entry. For example, "M,A.Query" followed by "M,B.Query" leaves one M entry holding the second
// text.
void TSelectPrintTableForm::SetDataReference(const QString &text, zr::data::Dataset *dataSet) {
  const QString letter = text.section(u',', 0, 0).trimmed();
  for (TPrintDataReference &r : DataReferences)
    if (r.Text.section(u',', 0, 0).trimmed() == letter) {
      r = {text, dataSet};
      return;
    }
  DataReferences.append({text, dataSet});
}

void TSelectPrintTableForm::SetExcel(zr::data::Dataset *dataSet, const QString &sheetName,
                                     const zr::workbook::TExcelFieldArray &columns,
                                     const zr::workbook::TExcelFieldArray &titles,
                                     const zr::workbook::TExcelFieldArray &footers) {
  ExcelEnabled = true;
  ExcelDataSet = dataSet;
  ExcelSheetName = sheetName;
  ExcelColumns = columns;
  ExcelTitles = titles;
  ExcelFooters = footers;
}

QString TSelectPrintTableForm::organisation() const {
  return OrganisationText.isEmpty() ? zr::db::OrganisationName : OrganisationText;
}

void TSelectPrintTableForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Setup runs only on the first show, after the caller has set the public members.
  if (m_shown)
    return;
  m_shown = true;
  // Without Excel the close button takes the export button's place.
  Button_Excel->setVisible(ExcelEnabled);
  prepareRuntime();
  LoadTemplates();
  try {
    // A failure to read the setting is reported, and the box stays unchecked.
    CheckBox1->setChecked(zr::db::ReadYesNoSetting(
        zr::db::namedDatabase(DataBaseName), QString::fromUtf16(zr::catalogue::setting::kWholePagePrint)));
  } catch (const std::exception &) {
    zr::db::HandleException(this, std::current_exception());
  }
}

// Each non-empty reference text becomes one script line; for example, "M,ArchiveForm.Query" gives
// "SetDataSet(M,ArchiveForm.Query);". m_sources is cleared together with the script.
void TSelectPrintTableForm::prepareRuntime() {
  ReportRunTime1.SetData.clear();
  m_sources.clear();
  for (const TPrintDataReference &r : DataReferences) {
    if (r.Text.isEmpty())
      continue;
    ReportRunTime1.SetData << u"SetDataSet(" % r.Text % u");";
  }
}

// An empty PrintIndex, or a read error, leaves the list empty. Rows past kMaxTemplatesPerKind are
// dropped because only that many radio buttons exist.
void TSelectPrintTableForm::LoadTemplates() {
  m_rows.clear();
  if (PrintIndex.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有GPRINT_INDEX"));
  } else {
    try {
      m_rows = TemplateRows(zr::db::namedDatabase(DataBaseName), PrintIndex, PrintType);
    } catch (const std::exception &) {
      zr::db::HandleException(this, std::current_exception());
    }
  }
  if (m_rows.size() > kMaxTemplatesPerKind)
    m_rows.resize(kMaxTemplatesPerKind);
  const QList<QAbstractButton *> radios = RadioGroup->buttons();
  // Button i shows the title of row i, and the remaining buttons are hidden and blanked. The first
  // row is checked by default.
  for (int i = 0; i < radios.size(); ++i) {
    QAbstractButton *r = RadioGroup->button(i);
    r->setVisible(i < m_rows.size());
    r->setText(i < m_rows.size() ? m_rows[i].PrintName : QString());
  }
  if (!m_rows.isEmpty())
    RadioGroup->button(0)->setChecked(true);
}

// checkedId is -1 when nothing is checked, and an id beyond the listed rows also gives -1.
int TSelectPrintTableForm::ItemIndex() const {
  const int id = RadioGroup->checkedId();
  return id >= 0 && id < m_rows.size() ? id : -1;
}

// Each failing case shows its own warning and returns false, so callers simply return. *row is
// written only when the lookup runs.
bool TSelectPrintTableForm::chosen(const QString &none, const QString &unselected, const QString &notFound,
                                   TemplateRow *row) {
  if (m_rows.isEmpty()) {
    zr::ui::ShowWarning(none);
    return false;
  }
  const int i = ItemIndex();
  if (i < 0) {
    zr::ui::ShowWarning(unselected);
    return false;
  }
  // The radio button stands for one catalogue row: found again by its key, so that a title two
  // templates share still names the one chosen.
  try {
    *row = FindTemplate(zr::db::namedDatabase(DataBaseName), m_rows[i].PrintIndex, m_rows[i].PrintId);
  } catch (const std::exception &) {
    zr::db::HandleException(this, std::current_exception());
    return false;
  }
  // A row deleted since the list was loaded comes back null.
  if (row->isNull()) {
    zr::ui::ShowWarning(notFound);
    return false;
  }
  return true;
}

// With no dataset or field configured there is no gate. Otherwise the dataset must be active and
// non-empty, and its current StatusField text must equal StatusValue exactly; any other case warns
// and refuses.
bool TSelectPrintTableForm::gateOpen() {
  if (!StatusDataSet || StatusField.isEmpty())
    return true;
  const zr::data::Field *f = StatusDataSet->isActive() ? StatusDataSet->findField(StatusField) : nullptr;
  if (f && !StatusDataSet->isEmpty() && f->asString() == StatusValue)
    return true;
  zr::ui::ShowWarning(u"状态不是：" % StatusValue % u" 的记录不可以打印");
  return false;
}

// Only MD uses the master-detail list, and only when that list is non-empty; every other type, M
// included, gets PrintFields.
const zr::fw::TPrintFieldsArray &TSelectPrintTableForm::fieldsFor(const QString &type) const {
  if (type == u"MD" && !MasterDetailPrintFields.isEmpty())
    return MasterDetailPrintFields;
  return PrintFields;
}

// Types other than M and MD are refused because no field list applies to them.
bool TSelectPrintTableForm::loadForRun(const TemplateRow &row) {
  if (row.PrintType != u"M" && row.PrintType != u"MD") {
    zr::ui::ShowWarning(QStringLiteral("没有打印字段列表"));
    return false;
  }
  const zr::fw::TPrintFieldsArray &fields = fieldsFor(row.PrintType);
  // The datasets by the names the lines give them, and the printed one as M.
  m_sources.clear();
  prepareRuntime();
  // For "D,Detail.Query" the letter is D and the name is "Detail.Query"; the source reads the
  // dataset through the type's fields under that name. References without a dataset or a letter
  // are skipped.
  for (const TPrintDataReference &r : DataReferences) {
    const QString letter = r.Text.section(u',', 0, 0).trimmed();
    const QString name = r.Text.section(u',', 1).trimmed();
    if (!r.DataSet || letter.isEmpty())
      continue;
    m_sources.push_back(std::make_unique<DatasetReportSource>(r.DataSet, fields, letter.at(0)));
    ReportRunTime1.addDataSource(name, m_sources.back().get());
  }
  // PrintDataSet becomes the M dataset only when no bound reference starts with M; otherwise the
  // runtime's own dataset is cleared.
  const bool mNamed = std::any_of(DataReferences.cbegin(), DataReferences.cend(), [](const auto &r) {
    return r.DataSet && r.Text.trimmed().startsWith(u'M');
  });
  if (PrintDataSet && !mNamed) {
    m_sources.push_back(std::make_unique<DatasetReportSource>(PrintDataSet, fields, u'M'));
    ReportRunTime1.setDataSet(m_sources.back().get());
  } else {
    ReportRunTime1.setDataSet(nullptr);
  }
  // In selection-only mode the row is recorded here for the caller to read.
  if (SelectionOnly)
    SelectedTemplate = row;
  // A false result from TemplateAction means the body did not load, so neither variables nor
  // spacing are set.
  if (!TemplateAction(this, [&] {
        ReportRunTime1.loadFromStream(
            LoadTemplateBody(zr::db::namedDatabase(DataBaseName), place(), row.PrintId));
      }))
    return false;
  ReportRunTime1.setVariable(QStringLiteral("单位名称"), organisation());
  // The check box state sets AddSpace on every run, whether or not saving the setting succeeded.
  ReportRunTime1.AddSpace = CheckBox1->isChecked();
  return true;
}

// The order is a valid choice, then the status gate, then either the hand-off or a printer check.
// The printer check comes before loading, so nothing loads when no printer is installed.
void TSelectPrintTableForm::Button_PrintClick() {
  TemplateRow row;
  if (!chosen(QStringLiteral("没有报表模版记录,不能打印报表"), QStringLiteral("请选择要打印的报表模版"),
              QStringLiteral("没有找到报表模版,不能打印报表"), &row))
    return;
  if (!gateOpen())
    return;
  // Accepts only when the load succeeded, which leaves ReportRunTime1 ready for the caller to
  // print.
  if (SelectionOnly) {
    if (loadForRun(row))
      accept();
    return;
  }
  if (!zr::report::printerInstalled())
    return zr::ui::ShowWarning(QStringLiteral("未安装打印机"));
  if (!loadForRun(row))
    return;
  // The keeper lives until the function returns, so the cursor is restored after PrintReport.
  PositionKeeper keep(PrintDataSet);
  PrintReport(ReportRunTime1, this);
}

bool TSelectPrintTableForm::loadHere(const QString &none, const QString &unselected,
                                     const QString &notFound) {
  TemplateRow row;
  if (!chosen(none, unselected, notFound, &row) || !gateOpen())
    return false;
  // Previews and files are made here even when the window only chooses for its caller.
  const bool selectionOnly = SelectionOnly;
  // Cleared only around loadForRun so that SelectedTemplate is not overwritten, then restored so
  // the window keeps its mode.
  SelectionOnly = false;
  const bool loaded = loadForRun(row);
  SelectionOnly = selectionOnly;
  return loaded;
}

void TSelectPrintTableForm::Button_PdfClick() {
  if (!loadHere(QStringLiteral("没有报表模版记录,不能打印报表"), QStringLiteral("请选择要打印的报表模版"),
                QStringLiteral("没有找到报表模版,不能打印报表")))
    return;
  PositionKeeper keep(PrintDataSet);
  PrintReportToPdf(ReportRunTime1, this);
}

void TSelectPrintTableForm::Button_PreClick() {
  if (!loadHere(QStringLiteral("没有报表模版记录,不能预览报表"), QStringLiteral("请选择要预览的报表模版"),
                QStringLiteral("没有找到报表模版,不能预览报表")))
    return;
  // Only the preview sets the extra variable, and only when a name is given.
  if (!ExtraVariableName.isEmpty())
    ReportRunTime1.setVariable(ExtraVariableName, ExtraVariableValue);
  PositionKeeper keep(PrintDataSet);
  PreviewReport(ReportRunTime1, this);
}

// With both titles set, the chooser's result becomes the kind, and 0 cancels; otherwise ReportKind
// is used. The count is per PrintIndex and is checked against SingleTemplate and
// kMaxTemplatesPerKind before the gate.
void TSelectPrintTableForm::button_AddClick() {
  int kind = ReportKind;
  if (!Title1.isEmpty() && !Title2.isEmpty()) {
    kind = zr::ctl::OperationChooser(this, QStringLiteral("设置选择窗口"), Title1, Title2);
    if (kind == 0)
      return;
  }
  try {
    const int existing = TemplateCount(zr::db::namedDatabase(DataBaseName), PrintIndex);
    if (SingleTemplate && existing > 0)
      return zr::ui::ShowWarning(QStringLiteral("该报表只能有1个"));
    if (existing >= kMaxTemplatesPerKind)
      return zr::ui::ShowWarning(tooManyTemplatesMessage());
  } catch (const std::exception &) {
    return zr::db::HandleException(this, std::current_exception());
  }
  if (!gateOpen())
    return;
  openDesigner(kind, nullptr);
}

void TSelectPrintTableForm::button_EditClick() {
  TemplateRow row;
  // The empty-list and no-selection warnings come before the gate; chosen then repeats them and
  // adds the lookup.
  if (m_rows.isEmpty())
    return zr::ui::ShowWarning(QStringLiteral("没有报表模版记录,不能修改报表模版"));
  if (ItemIndex() < 0)
    return zr::ui::ShowWarning(QStringLiteral("请选择要修改的报表模版"));
  if (!gateOpen())
    return;
  if (!chosen(QStringLiteral("没有报表模版记录,不能修改报表模版"), QStringLiteral("请选择要修改的报表模版"),
              QStringLiteral("没有找到报表模版,不能修改报表模版"), &row))
    return;
  // M opens the designer as kind 1 and MD as kind 2; any other type does nothing.
  if (row.PrintType == u"M")
    openDesigner(1, &row);
  else if (row.PrintType == u"MD")
    openDesigner(2, &row);
}

// Any kind other than 2 designs an M template. For an existing row, OpenTemplate must succeed or
// no designer is shown. The list is reloaded afterwards so that added, retitled or deleted
// templates appear.
void TSelectPrintTableForm::openDesigner(int kind, const TemplateRow *row) {
  TCreportForm designer(this);
  const QString type = kind == 2 ? QStringLiteral("MD") : QStringLiteral("M");
  designer.PrintFields = fieldsFor(type);
  designer.DataBaseName = DataBaseName;
  designer.PrintIndex = PrintIndex;
  designer.PrintType = type;
  designer.TemplateFolder = TemplateFolder;
  designer.TemplateTable = TemplateTable;
  designer.OrganisationText = organisation();
  for (const TPrintDataReference &r : DataReferences)
    designer.SetDataReference(r.Text, r.DataSet);
  designer.PrintDataSet = PrintDataSet;
  if (row && !designer.OpenTemplate(*row))
    return;
  zr::ui::execModal(designer);
  LoadTemplates();
}

// The list is reloaded whether or not the delete succeeded.
void TSelectPrintTableForm::Button_DeleteClick() {
  TemplateRow row;
  if (!chosen(QStringLiteral("没有报表模版记录,不能删除报表模版"), QStringLiteral("请选择要删除的报表模版"),
              QStringLiteral("没有找到报表模版,不能删除报表模版"), &row))
    return;
  if (!zr::ui::Confirm(QStringLiteral("请确认是否删除")))
    return;
  TemplateAction(this, [&] { DeleteTemplate(zr::db::namedDatabase(DataBaseName), place(), row); });
  LoadTemplates();
}

// Does nothing unless export is enabled and the dataset still exists. The keeper restores the
// cursor after the rows have been walked.
void TSelectPrintTableForm::Button_ExcelClick() {
  if (!ExcelEnabled || !ExcelDataSet)
    return;
  PositionKeeper keep(ExcelDataSet);
  zr::fw::DatasetRowSource rows(ExcelDataSet);
  zr::fw::exportToExcel(this, &rows, ExcelColumns, ExcelSheetName, false, ExcelTitles, ExcelFooters);
}

// Saves 是 or 否 on every click. A false return shows a warning, and an exception is reported.
void TSelectPrintTableForm::CheckBox1Click() {
  try {
    if (!zr::db::WriteIdSetting(zr::db::namedDatabase(DataBaseName),
                                QString::fromUtf16(zr::catalogue::setting::kWholePagePrint),
                                CheckBox1->isChecked() ? QStringLiteral("是") : QStringLiteral("否")))
      zr::ui::ShowWarning(QStringLiteral("参数保存过程发生错误"));
  } catch (const std::exception &) {
    zr::db::HandleException(this, std::current_exception());
  }
}

} // namespace zr::printing
