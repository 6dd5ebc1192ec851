/*
 * Builds the template designer dialog: a toolbar, a palette (master fields, detail fields, a
 * function box) and the designer widget. showEvent fills the palette once from PrintFields and
 * hands the names to the designer. The palette puts markers into the selected cell: {field} for
 * master fields, [field] for detail fields and <function> for functions. Templates open and save
 * either through the template catalogue at place() or through any file, and PrintId and PrintName
 * follow whichever template was loaded. Printing and preview rebuild ReportRunTime1's data sources
 * from m_refs on each run. done and closeEvent both pass through mayClose, and m_closing stops the
 * question from being asked twice.
 */
#include "printing/tcreportform.h"

#include "controls/find/findforms.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "framework/forms/tzrchild.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/datasetreportsource.h"
#include "printing/reportactions.h"
#include "printing/tsaveprinttableeditform.h"
#include "printing/tsaveprinttableform.h"
#include "printing/tsetprintpaperform.h"

#include <QtCore/QMimeData>
#include <QtCore/QStringBuilder>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::printing {

namespace {

// A palette list whose entries drag as plain text onto the designer's cells.
class FieldList : public QListWidget {
public:
  explicit FieldList(QWidget *parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

protected:
  // Only the first dragged item's text is carried, and an empty selection yields a QMimeData with
  // no text, so a drop gets one field name at most.
  QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override {
    auto *m = new QMimeData;
    if (!items.isEmpty())
      m->setText(items.first()->text());
    return m;
  }
};

} // namespace

TCreportForm::TCreportForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreportForm"));
  setWindowTitle(QStringLiteral("报表设置"));
  resize(1000, 680);
  auto *outer = new QVBoxLayout(this);

  auto *bar = new QHBoxLayout;
  // The slot is taken as auto so that one helper accepts both member-function pointers and
  // lambdas; setAutoDefault(false) keeps a focused button from becoming the dialog's default and
  // being clicked by Enter.
  auto button = [&](const char *name, const char16_t *caption, auto slot) {
    auto *b = new QPushButton(QString::fromUtf16(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bar->addWidget(b);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  Button_Open = button("Button_Open", u"打开", &TCreportForm::Button_OpenClick);
  Button_Save = button("Button_Save", u"保存", [this] { SaveTemplateHere(); });
  Button_SaveAs = button("Button_SaveAs", u"另存为", [this] { saveAs(); });
  Button_Print = button("Button_Print", u"打印", &TCreportForm::Button_PrintClick);
  Button_Pre = button("Button_Pre", u"打印预览", &TCreportForm::Button_PreClick);
  Button_Close = button("Button_Close", u"关闭", [this] { reject(); });
  LabelTitle = new QLabel(QStringLiteral("[无报表]"), this);
  LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
  bar->addSpacing(12);
  bar->addWidget(LabelTitle);
  bar->addStretch();
  outer->addLayout(bar);

  auto *body = new QHBoxLayout;
  auto *palette = new QVBoxLayout;
  palette->addWidget(new QLabel(QStringLiteral("数据字段"), this));
  MasterListBox = new FieldList(this);
  MasterListBox->setObjectName(QStringLiteral("MasterListBox"));
  palette->addWidget(MasterListBox, 2);
  Button_AddField = new QPushButton(QStringLiteral("将数据字段增加到报表中"), this);
  Button_AddField->setObjectName(QStringLiteral("Button_AddField"));
  palette->addWidget(Button_AddField);
  palette->addWidget(new QLabel(QStringLiteral("从表数据字段"), this));
  DetailListBox = new FieldList(this);
  DetailListBox->setObjectName(QStringLiteral("DetailListBox"));
  palette->addWidget(DetailListBox, 2);
  Button_AddDetailField = new QPushButton(QStringLiteral("将从表数据字段增加到报表中"), this);
  Button_AddDetailField->setObjectName(QStringLiteral("Button_AddDetailField"));
  palette->addWidget(Button_AddDetailField);
  palette->addWidget(new QLabel(QStringLiteral("函数"), this));
  Lsum = new QComboBox(this);
  Lsum->setObjectName(QStringLiteral("Lsum"));
  Lsum->addItems(zr::report::functionNames());
  // No function is shown as chosen, and activated fires on every user pick, even a repeat of the
  // same item, so each pick places its marker again.
  Lsum->setCurrentIndex(-1);
  palette->addWidget(Lsum);
  for (QPushButton *b : {Button_AddField, Button_AddDetailField})
    b->setAutoDefault(false);
  auto *paletteBox = new QWidget(this);
  paletteBox->setLayout(palette);
  paletteBox->setFixedWidth(210);
  body->addWidget(paletteBox);
  CReport = new zr::report::ReportDesigner(this);
  CReport->setObjectName(QStringLiteral("CReport"));
  body->addWidget(CReport, 1);
  outer->addLayout(body, 1);
  installPaperSetup(CReport);

  connect(Button_AddField, &QPushButton::clicked, this, &TCreportForm::Button_AddFieldClick);
  connect(Button_AddDetailField, &QPushButton::clicked, this, &TCreportForm::Button_AddDetailFieldClick);
  connect(Lsum, &QComboBox::activated, this, &TCreportForm::LsumSelect);

  new zr::fw::TZRChild(this);
}

TCreportForm::~TCreportForm() = default;

// References are appended, duplicates included. prepareRun reads the text as "letter, source
// name": "D, 明细" gives the letter 'D' and the source name "明细". An empty text adds no SetDataSet
// line, and a null dataset adds no source.
void TCreportForm::SetDataReference(const QString &text, zr::data::Dataset *dataSet) {
  m_refs.append({text, dataSet});
}

void TCreportForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Only the first show fills the palette; later shows keep the lists and the SetData lines as
  // they were built. A field flagged both Master and Detail appears in both lists.
  if (m_shown)
    return;
  m_shown = true;
  MasterListBox->clear();
  DetailListBox->clear();
  QStringList master, detail;
  for (const zr::fw::TPrintFields &f : PrintFields) {
    if (f.Master)
      MasterListBox->addItem(f.DisplayName), master << f.DisplayName;
    if (f.Detail)
      DetailListBox->addItem(f.DisplayName), detail << f.DisplayName;
  }
  CReport->setFieldLists(master, detail);
  ReportRunTime1.SetData.clear();
  for (const auto &r : m_refs)
    if (!r.first.isEmpty())
      ReportRunTime1.SetData << u"SetDataSet(" % r.first % u");";
  showTitle();
}

void TCreportForm::showTitle() {
  LabelTitle->setText(PrintName.isEmpty() ? QStringLiteral("[无报表]") : u'[' + PrintName + u']');
}

bool TCreportForm::OpenTemplate(const TemplateRow &row) {
  // When the load fails, TemplateAction returns false, and PrintId, PrintName and the title stay
  // as they were.
  if (!TemplateAction(this, [&] {
        CReport->loadFromStream(LoadTemplateBody(zr::db::namedDatabase(DataBaseName), place(), row.PrintId));
      }))
    return false;
  PrintId = row.PrintId;
  PrintName = row.PrintName;
  // The layout just read equals the stored body, so it starts unmodified and closing asks nothing
  // until it is edited.
  CReport->setModified(false);
  showTitle();
  return true;
}

bool TCreportForm::putMarker(const QString &marker, bool needsField) {
  // The cell check comes first, so with no cell selected the user hears about the cell even when
  // no field was chosen either.
  if (!CReport->isCellSelected()) {
    zr::ui::ShowWarning(QStringLiteral("请先选择单元格"));
    return false;
  }
  if (needsField && marker.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有选择数据字段"));
    return false;
  }
  return CReport->putText(marker);
}

void TCreportForm::Button_AddFieldClick() {
  const QListWidgetItem *item = MasterListBox->currentItem();
  // A current item that is not selected counts as none, and the empty marker triggers the "no
  // field chosen" warning. The field 金额 gives the marker "{金额}", and a detail field gives "[金额]".
  putMarker(item && item->isSelected() ? u'{' + item->text() + u'}' : QString(), true);
}

void TCreportForm::Button_AddDetailFieldClick() {
  const QListWidgetItem *item = DetailListBox->currentItem();
  putMarker(item && item->isSelected() ? u'[' + item->text() + u']' : QString(), true);
}

void TCreportForm::LsumSelect(int index) {
  if (index < 0)
    return;
  // Functions need no field: the item text is wrapped in angle brackets, and only the cell check
  // applies.
  putMarker(u'<' + Lsum->itemText(index) + u'>', false);
}

void TCreportForm::Button_OpenClick() {
  const int choice = zr::ctl::OperationChooser(this, QStringLiteral("操作选择窗口"),
                                               QStringLiteral("打开保存在数据库里的报表模板"),
                                               QStringLiteral("打开保存在其它地方的报表模板"));
  // 1 is the catalogue and 2 is another file; any other answer does nothing.
  if (choice == 1) {
    if (place().isEmpty())
      return zr::ui::ShowWarning(QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件"));
    TSavePrintTableEditForm catalogue(this);
    catalogue.Prepare(PrintIndex, PrintType, place(), CReport->saveToStream());
    if (zr::ui::execModal(catalogue) != QDialog::Accepted)
      return;
    const TemplateRow row = catalogue.SelectedTemplate();
    // A null row means the catalogue dialog was accepted without picking a template.
    if (!row.isNull())
      OpenTemplate(row);
  } else if (choice == 2) {
    zr::ui::FileRequest request;
    request.owner = this;
    request.kind = zr::ui::FileDialogKind::Open;
    request.caption = QStringLiteral("打开报表模板");
    request.filter = QStringLiteral("报表模板|*.*");
    const QString path = zr::ui::prompter().file(request);
    if (path.isEmpty())
      return;
    try {
      // On a TemplateError the warning is shown and PrintId and PrintName keep the previous
      // template.
      CReport->loadFromFile(path);
    } catch (const zr::report::TemplateError &e) {
      return zr::ui::ShowWarning(e.message());
    }
    // A file from elsewhere is not a catalogue template until it is saved as one.
    PrintId.clear();
    // The title is taken from the loaded file, since a file has no catalogue title.
    PrintName = CReport->report().title;
    showTitle();
  }
}

void TCreportForm::Button_SaveAsClick() {
  saveAs();
}

bool TCreportForm::saveAs() {
  const int choice = zr::ctl::OperationChooser(this, QStringLiteral("操作选择窗口"),
                                               QStringLiteral("将报表模板保存到数据库里"),
                                               QStringLiteral("将报表模板保存到其它地方"));
  if (choice == 1)
    return saveAsCatalogue();
  // Any answer other than 1 or 2 returns false, so a close that asked to save stays open.
  if (choice != 2)
    return false;
  zr::ui::FileRequest request;
  request.owner = this;
  request.kind = zr::ui::FileDialogKind::Save;
  request.caption = QStringLiteral("保存报表模板");
  const QString title = typedTitle();
  // The suggested name is the typed or catalogue title, else "报表模板".
  request.directory = title.isEmpty() ? QStringLiteral("报表模板") : title;
  request.filter = QStringLiteral("报表模板|*.*");
  const QString path = zr::ui::prompter().file(request);
  if (path.isEmpty())
    return false;
  try {
    CReport->saveToFile(path);
  } catch (const zr::report::TemplateError &e) {
    zr::ui::ShowWarning(e.message());
    return false;
  }
  // Saving to a file leaves PrintId as it was, so a later 保存 still writes the catalogue body.
  CReport->setModified(false);
  return true;
}

QString TCreportForm::typedTitle() const {
  const QString typed = CReport->report().title.trimmed();
  return typed.isEmpty() ? PrintName : typed;
}

bool TCreportForm::saveAsCatalogue() {
  if (place().isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
    return false;
  }
  TSavePrintTableForm ask(this);
  ask.ZREdit1->setText(typedTitle());
  // Cancelling the title dialog is reported as not saved and writes nothing.
  if (zr::ui::execModal(ask) != QDialog::Accepted) {
    zr::ui::ShowWarning(QStringLiteral("报表模板没有保存到数据库里"));
    return false;
  }
  try {
    zr::sql::Database &db = zr::db::namedDatabase(DataBaseName);
    // The template opened from the catalogue is replaced when the user says so, else a new one
    // is added beside it.
    bool replace = false;
    // The replace question is asked only while the open template's row still exists. If the row
    // was deleted meanwhile, the template is saved as a new one.
    if (!PrintId.isEmpty() && !FindTemplate(db, PrintIndex, PrintId).isNull()) {
      zr::ui::MessageRequest q;
      q.owner = this;
      q.caption = QStringLiteral("注意");
      q.text = u"替换报表模板“" % PrintName % u"”按“是”，另存为新的报表模板按“否”，取消本次操作按“取消”";
      q.icon = zr::ui::Icon::Question;
      q.buttons = zr::ui::Buttons::YesNoCancel;
      const zr::ui::Answer a = zr::ui::prompter().message(q);
      // Cancel, or any answer besides Yes and No, leaves the store untouched.
      if (a != zr::ui::Answer::Yes && a != zr::ui::Answer::No)
        return false;
      replace = a == zr::ui::Answer::Yes;
    }
    // The limit applies only when adding a row; replacing keeps the count. For a kind with 8 rows,
    // answering No is refused, while Yes still saves.
    if (!replace && TemplateCount(db, PrintIndex) >= kMaxTemplatesPerKind) {
      zr::ui::ShowWarning(tooManyTemplatesMessage());
      return false;
    }
    // The title comes from the save dialog rather than typedTitle, and a new key comes from
    // NewTemplateId for this place.
    TemplateRow row{PrintIndex, replace ? PrintId : NewTemplateId(db, place()), ask.title(), PrintType};
    // The body saved is a copy stamped with the row's title and type, so the stored layout and its
    // catalogue row agree.
    zr::report::Template t = CReport->report();
    t.title = row.PrintName;
    t.type = PrintType;
    // The form's PrintId, PrintName and designer title change only after SaveTemplate returns. A
    // throw leaves the form and, per the store, the catalogue as they were.
    SaveTemplate(db, place(), row, t.toBytes());
    PrintId = row.PrintId;
    PrintName = row.PrintName;
    CReport->setTitle(PrintName);
  } catch (const TemplateStoreError &e) {
    zr::ui::ShowWarning(e.message());
    return false;
  } catch (const std::exception &) {
    zr::db::HandleException(this, std::current_exception());
    return false;
  }
  CReport->setModified(false);
  showTitle();
  return true;
}

bool TCreportForm::SaveTemplateHere() {
  // A template not yet in the catalogue has no place of its own: ask where, as 另存为 does.
  if (PrintId.isEmpty())
    return saveAs();
  if (place().isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
    return false;
  }
  // Only the body is rewritten; the catalogue row and its title are not touched.
  if (!TemplateAction(this, [&] {
        zr::report::Template t = CReport->report();
        // Validation runs before SaveTemplateBody inside the same action, so the body is written
        // only after validate returns.
        t.validate();
        SaveTemplateBody(zr::db::namedDatabase(DataBaseName), place(), PrintId, t.toBytes());
      }))
    return false;
  CReport->setModified(false);
  return true;
}

bool TCreportForm::prepareRun() {
  // Sources from the previous run are destroyed here before new ones are made from m_refs and
  // PrintDataSet.
  m_sources.clear();
  // The runtime takes the layout as it stands in the designer, so unsaved edits print and preview.
  ReportRunTime1.setTemplate(CReport->report());
  ReportRunTime1.SetData.clear();
  for (const auto &r : m_refs)
    if (!r.first.isEmpty())
      ReportRunTime1.SetData << u"SetDataSet(" % r.first % u");";
  for (const auto &[text, ds] : m_refs) {
    const QString letter = text.section(u',', 0, 0).trimmed();
    if (!ds || letter.isEmpty())
      continue;
    // Only the first character of the letter part is used, so "MD, 主表" gives the letter 'M'.
    m_sources.push_back(std::make_unique<DatasetReportSource>(ds, PrintFields, letter.at(0)));
    ReportRunTime1.addDataSource(text.section(u',', 1).trimmed(), m_sources.back().get());
  }
  // The check trims the whole text and looks only at its first character, for references that
  // carry a dataset.
  const bool mNamed = std::any_of(m_refs.cbegin(), m_refs.cend(), [](const auto &r) {
    return r.second && r.first.trimmed().startsWith(u'M');
  });
  // PrintDataSet becomes the 'M' source only when no reference already supplies one; otherwise the
  // runtime gets no main dataset.
  if (PrintDataSet && !mNamed) {
    m_sources.push_back(std::make_unique<DatasetReportSource>(PrintDataSet, PrintFields, u'M'));
    ReportRunTime1.setDataSet(m_sources.back().get());
  } else {
    ReportRunTime1.setDataSet(nullptr);
  }
  // OrganisationText overrides the global organisation name when it is set.
  ReportRunTime1.setVariable(QStringLiteral("单位名称"),
                             OrganisationText.isEmpty() ? zr::db::OrganisationName : OrganisationText);
  return true;
}

void TCreportForm::Button_PrintClick() {
  // Only printing checks for a printer; preview runs without one.
  if (!zr::report::printerInstalled())
    return zr::ui::ShowWarning(QStringLiteral("未安装打印机"));
  prepareRun();
  PrintReport(ReportRunTime1, this);
}

void TCreportForm::Button_PreClick() {
  prepareRun();
  PreviewReport(ReportRunTime1, this);
}

bool TCreportForm::mayClose() {
  // An unmodified designer closes without asking.
  if (!CReport->isModified())
    return true;
  zr::ui::MessageRequest ask;
  ask.owner = this;
  ask.caption = QStringLiteral("注意");
  ask.text = QStringLiteral("保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”");
  ask.icon = zr::ui::Icon::Question;
  ask.buttons = zr::ui::Buttons::YesNoCancel;
  switch (zr::ui::prompter().message(ask)) {
  // Yes closes only if the save succeeds, which for a template without PrintId runs the full 另存为
  // questions.
  case zr::ui::Answer::Yes: return SaveTemplateHere();
  case zr::ui::Answer::No: return true;
  default: return false;
  }
}

void TCreportForm::done(int r) {
  // m_closing marks a close already approved. QDialog::closeEvent calls reject and so comes back
  // here, and the flag stops a second question.
  if (m_closing)
    return QDialog::done(r);
  if (!mayClose())
    return;
  m_closing = true;
  QDialog::done(r);
  m_closing = false;
}

void TCreportForm::closeEvent(QCloseEvent *e) {
  // A hidden dialog, or a close already approved by done, passes straight to the base handler.
  if (!isVisible() || m_closing)
    return QDialog::closeEvent(e);
  // Ignoring the event keeps the window open after Cancel or a failed save.
  if (!mayClose())
    return e->ignore();
  m_closing = true;
  QDialog::closeEvent(e);
  m_closing = false;
}

} // namespace zr::printing
