/*
 * Lists the items of the volume that is current in the opener's volume query and carries out every
 * action on them. Setup copies the opener's values, reads the auto-numbering setting and loads the
 * item layout, which sets the query's columns, checks, defaults and stamps. loadItems then scopes
 * those checks and defaults to the current volume key, writes the banner, asks once for an order
 * and reopens the query. Moving between volumes moves the opener's query and reloads. Editing goes
 * through a modal TEditArchivesDetailForm on the shared query, deleting goes through Cascade, and
 * attachments, import and printing open other windows on this query or the volume query.
 */
#include "records/tselectarchivesdetailform.h"

#include "catalogue/numbering.h"
#include "catalogue/tsetarchivefieldform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/messages.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "printing/tselectprinttableform.h"
#include "records/cascade.h"
#include "records/itemrules.h"
#include "records/teditarchivesdetailform.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::records {

using zr::catalogue::LayoutLevel;
namespace actions = zr::fw::records;

namespace {
const QString kItemTable = QStringLiteral("ZR_ARCHIVE_DETAIL_TABLE");
// The warning shown when OpenLinkedWindow finds no window under the asked name.
const QString kNotInstalled = QStringLiteral("该功能尚未安装");
} // namespace

// An extra entry that is missing or not a QAbstractButton gives a null SpeedButton1. A missing
// browseOnly gives false.
TSelectArchivesDetailSetup TSelectArchivesDetailSetup::from(const zr::fw::TLinkedWindowArgs &a) {
  TSelectArchivesDetailSetup s;
  s.VolumeQuery = a.query;
  s.TopCategoryId = a.topCategoryId;
  s.ArchiveIdCaption = a.idCaption;
  s.ArchiveNameCaption = a.nameCaption;
  s.VolumeLinkedPrintFields = a.linkedPrintFields;
  s.Rights = a.rights;
  s.SpeedButton1 = qobject_cast<QAbstractButton *>(a.extra.value(u"speedButton"_qs).value<QObject *>());
  s.BrowseOnly = a.extra.value(u"browseOnly"_qs).toBool();
  return s;
}

// The form lives on the stack and is shown modally, so it is gone when the call returns.
void TSelectArchivesDetailForm::OpenLinked(const zr::fw::TLinkedWindowArgs &args) {
  TSelectArchivesDetailForm f(args.owner);
  f.Setup(TSelectArchivesDetailSetup::from(args));
  zr::ui::execModal(f);
}

TSelectArchivesDetailForm::TSelectArchivesDetailForm(QWidget *owner) : TZRAppPopForm(owner) {
  setObjectName(u"SelectArchivesDetailForm"_qs);
  button_add->setText(u"新增[F5]"_qs);
  button_find->setText(u"导入Excel"_qs);
  button_Ok->setText(u"设置"_qs);
  button_save->hide();
  button_cancel->hide();
  // Panel2's layout is taken to be a box layout that ends with a stretch. With n items, each
  // button is inserted at n-1, just before the stretch and after the buttons added before it.
  auto *row = static_cast<QBoxLayout *>(Panel2->layout());
  auto add = [this, row](const char *name, const QString &caption) {
    QPushButton *b = zr::fw::popButton(Panel2, name, caption);
    row->removeWidget(b);
    row->insertWidget(row->count() - 1, b); // before the closing stretch
    return b;
  };
  button_Picture = add("button_Picture", u"图片资料"_qs);
  button_File = add("button_File", u"电子文档"_qs);
  Button_AllDelete = add("Button_AllDelete", u"批量删除"_qs);
  button1_first = add("button1_first", u"首条"_qs);
  button1_prior = add("button1_prior", u"前条"_qs);
  button1_next = add("button1_next", u"下条"_qs);
  button1_last = add("button1_last", u"末条"_qs);
  fitButtons(Panel2);

  Label240 = new QLabel(Panel400);
  Label240->setObjectName(u"Label240"_qs);
  Label240->setAlignment(Qt::AlignCenter);
  static_cast<QBoxLayout *>(Panel400->layout())->addWidget(Label240);
  // Shown only while button_OkClick rebuilds the layout and reloads the list.
  PanelShow = new QLabel(u"正在处理数据......"_qs, Panel1000);
  PanelShow->setObjectName(u"PanelShow"_qs);
  PanelShow->setAlignment(Qt::AlignCenter);
  PanelShow->hide();

  Query->setTableName(kItemTable);
  DBGrid->LayoutTable = u"SYS_ARCHIVE_DETAIL_TABLE"_qs;
  DBGrid->LayoutFormName = u"SelectArchivesDetailForm"_qs;
  DBGrid->LayoutWithOrder = true;
  DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // a heading clicked orders the items as the sort chooser would, for this volume and the next
  DBGrid->OnSortByColumn = [this](const QString &order) {
    OrderClause = order;
    loadItems();
  };
  resize(957, 550);
  // At construction SpeedButton1 is still null, so only the window title changes here.
  refreshCaptions();

  connect(button_find, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button_findClick);
  connect(Button_Print, &QPushButton::clicked, this, &TSelectArchivesDetailForm::Button_PrintClick);
  connect(button_Picture, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button_PictureClick);
  connect(button_File, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button_FileClick);
  connect(Button_AllDelete, &QPushButton::clicked, this, &TSelectArchivesDetailForm::Button_AllDeleteClick);
  connect(button1_first, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button1_firstClick);
  connect(button1_prior, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button1_priorClick);
  connect(button1_next, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button1_nextClick);
  connect(button1_last, &QPushButton::clicked, this, &TSelectArchivesDetailForm::button1_lastClick);
  connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TSelectArchivesDetailForm::DBGridDblClick);
  // Every state change of the data source updates the button states.
  DS->onStateChange = [this] { stateChanged(); };
}

void TSelectArchivesDetailForm::refreshCaptions() {
  setWindowTitle(zr::db::ItemTitle + u"显示窗口");
  if (m_setup.SpeedButton1)
    m_setup.SpeedButton1->setText(zr::db::ItemTitle);
}

// Browse-only clears the four changing rights here, and showEvent clears them again.
void TSelectArchivesDetailForm::Setup(const TSelectArchivesDetailSetup &s) {
  m_setup = s;
  TopCategoryId = s.TopCategoryId;
  ArchiveIdCaption = s.ArchiveIdCaption;
  ArchiveNameCaption = s.ArchiveNameCaption;
  Rights = s.Rights;
  if (s.BrowseOnly) {
    Rights.Add = Rights.Edit = Rights.Delete = Rights.Print = false;
  }
  // With no volume query, the query keeps whatever database it already has.
  Query->setDatabase(s.VolumeQuery ? s.VolumeQuery->database() : Query->database());
  DBGrid->LayoutUserId = zr::db::CurrentUserId;
  // A setting that cannot be read counts as no automatic item numbering.
  try {
    AutoItemNumbering = zr::db::ReadYesNoSetting(*Query->database(),
                                                 QString::fromUtf16(zr::catalogue::setting::kAutoItemNumber));
  } catch (const std::exception &) {
    AutoItemNumbering = false;
  }
  // Runs after AutoItemNumbering is set, because the duplicate checks and insert defaults built
  // there depend on it.
  loadLayout();
}

void TSelectArchivesDetailForm::showEvent(QShowEvent *e) {
  TZRAppPopForm::showEvent(e);
  if (e->spontaneous())
    return;
  // The opener's rights on its program, not a program of this window's own.
  Rights = m_setup.Rights;
  if (m_setup.BrowseOnly)
    Rights.Add = Rights.Edit = Rights.Delete = Rights.Print = false;
  actions::applyRights(Rights, {button_add, button_edit, button_delete, Button_Print, nullptr});
  zr::fw::prepareDataSource(DS, Rights);
  // The layout button shows only for the system user and never in browse-only.
  const bool layoutButton = zr::db::CurrentUserIsSystem && !m_setup.BrowseOnly;
  button_Ok->setVisible(layoutButton);
  DS->switchControls();
  loadItems();
}

// Import and batch delete follow the add button's enabled state. The attachment buttons need the
// Currency right and no edit in progress. Volume navigation needs an active volume query and no
// edit in progress.
void TSelectArchivesDetailForm::stateChanged() {
  const bool editing = Query->isEditing();
  button_find->setEnabled(button_add->isEnabled());
  Button_AllDelete->setEnabled(button_add->isEnabled());
  button_Picture->setEnabled(Rights.Currency && !editing);
  button_File->setEnabled(Rights.Currency && !editing);
  const bool volumes = m_setup.VolumeQuery && m_setup.VolumeQuery->isActive();
  for (QPushButton *b : {button1_first, button1_prior, button1_next, button1_last})
    b->setEnabled(volumes && !editing);
}

void TSelectArchivesDetailForm::keyPressEvent(QKeyEvent *e) {
  // The re-captioned buttons keep their keys.
  QPushButton *b = e->key() == Qt::Key_F10 ? button_find : e->key() == Qt::Key_F3 ? button_Ok : nullptr;
  if (b && b->isVisible() && b->isEnabled() && e->modifiers() == Qt::NoModifier) {
    b->click();
    e->accept();
    return;
  }
  TZRAppPopForm::keyPressEvent(e);
}

void TSelectArchivesDetailForm::loadLayout() {
  zr::sql::Database *db = Query->database();
  if (!db)
    return;
  try {
    // When loading fails, the error is reported and the empty layout builds an empty column list.
    m_layout = zr::catalogue::LoadLayout(*db, LayoutLevel::Item, TopCategoryId);
  } catch (const std::exception &) {
    zr::fw::reportError();
    m_layout = {};
  }
  zr::catalogue::RememberCaptions(LayoutLevel::Item, m_layout);
  const ItemListColumns c = BuildItemListColumns(m_layout);
  ItemIdCaption = c.idCaption;
  ItemNameCaption = c.nameCaption;
  ItemPrintFields = c.printFields;
  m_sortChoices = c.sortChoices;
  m_selectOrder = c.selectOrder;
  Query->SetColumnList(c.columns);
  // Built with the VolumeKey of the moment; loadItems rescopes both to the volume it shows.
  Query->SetDuplicateChecks(ItemDuplicateChecks(ItemIdCaption, AutoItemNumbering, VolumeKey));
  Query->SetInsertDefaults(ItemInsertDefaults(AutoItemNumbering, VolumeKey));
  Query->SetEditStamps(ItemEditStamps());
}

void TSelectArchivesDetailForm::loadItems() {
  zr::fw::TZRQuery *v = m_setup.VolumeQuery;
  // Without an active, non-empty volume, VolumeKey is empty and the banner shows the captions with
  // empty values.
  const bool hasVolume = v && v->isActive() && !v->isEmpty();
  auto value = [&](const QString &f) {
    const zr::data::Field *x = hasVolume ? v->findField(f) : nullptr;
    return x ? x->asString() : QString();
  };
  VolumeKey = value(u"ARCHIVE_RECORD_ID"_qs);
  zr::fw::TCheckDataArray checks = Query->DuplicateChecks();
  zr::fw::TInsertDataArray defaults = Query->InsertDefaults();
  // Rescoped on each load, so new items and their uniqueness checks belong to the volume now
  // shown.
  ScopeItemsToVolume(checks, defaults, VolumeKey);
  Query->SetDuplicateChecks(checks);
  Query->SetInsertDefaults(defaults);
  QString banner = ArchiveIdCaption + u": " + value(u"ARCHIVE_ID"_qs);
  if (!ArchiveNameCaption.isEmpty())
    banner += u"  " + ArchiveNameCaption + u": " + value(u"ARCHIVE_NAME"_qs);
  Label240->setText(banner);
  // The chooser appears only when no order is set, none was asked before and there are at least
  // two choices. If it returns an empty order, m_orderAsked still keeps it from asking again.
  if (OrderClause.isEmpty() && !m_orderAsked && m_sortChoices.size() > 1) {
    m_orderAsked = true; // asked once while the window is open
    QStringList captions, fields;
    for (const auto &[caption, field] : m_sortChoices) {
      captions << caption;
      fields << field;
    }
    OrderClause = zr::ctl::ChooseListOrder(this, captions, fields);
  }
  Query->disableControls();
  Query->CloseData();
  Query->setSql(ItemListStatement(m_selectOrder, VolumeKey, OrderClause));
  Query->enableControls();
  Query->OpenData();
  DBGrid->ApplyLayout();
  stateChanged();
}

void TSelectArchivesDetailForm::moveVolume(int move) {
  zr::fw::TZRQuery *v = m_setup.VolumeQuery;
  if (!v || !v->isActive() || v->isEmpty())
    return;
  // Moves the opener's own query, so the browser's current volume changes with this window.
  actions::move(v, actions::Move(move), false);
  loadItems();
}

void TSelectArchivesDetailForm::button1_firstClick() {
  moveVolume(int(actions::Move::First));
}
void TSelectArchivesDetailForm::button1_priorClick() {
  moveVolume(int(actions::Move::Prior));
}
void TSelectArchivesDetailForm::button1_nextClick() {
  moveVolume(int(actions::Move::Next));
}
void TSelectArchivesDetailForm::button1_lastClick() {
  moveVolume(int(actions::Move::Last));
}

// The editor works on this window's query with this window's rights and the current volume key.
void TSelectArchivesDetailForm::openEditor(EditorMode mode) {
  TEditArchivesDetailForm f(this);
  TEditArchivesDetailSetup s;
  s.Query = Query;
  s.Layout = m_layout;
  s.TopCategoryId = TopCategoryId;
  s.VolumeKey = VolumeKey;
  s.Rights = Rights;
  s.AutoItemNumbering = AutoItemNumbering;
  s.ItemIdCaption = ItemIdCaption;
  s.Mode = mode;
  f.Setup(s);
  zr::ui::execModal(f);
  if (Query->isEditing()) // closed by the system while editing: nothing half-done stays
    Query->CancelRecord();
}

// Without a current volume, adding does nothing.
void TSelectArchivesDetailForm::button_addClick() {
  if (VolumeKey.isEmpty())
    return;
  openEditor(EditorMode::Add);
}

void TSelectArchivesDetailForm::button_editClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::fw::warn(u"没有"_qs + zr::db::ItemTitle);
    return;
  }
  openEditor(EditorMode::Edit);
}

// A double click opens the editor read-only, and only on an existing row.
void TSelectArchivesDetailForm::DBGridDblClick() {
  if (Query->isActive() && !Query->isEmpty())
    openEditor(EditorMode::Show);
}

// Rows that are empty, inactive or being edited are ignored.
void TSelectArchivesDetailForm::button_deleteClick() {
  if (!Query->isActive() || Query->isEmpty() || Query->isEditing())
    return;
  if (!zr::fw::confirm(u"请确认是否删除"_qs))
    return;
  const QString key = Query->fieldByName(u"DETAIL_RECORD_ID"_qs)->asString();
  Cascade cascade(*Query->database(), zr::db::ItemTitle);
  // The cascade removes the item by its key. Only a reported success removes the row from the
  // list; otherwise the cascade's message, or a general one, is shown.
  const QList<CascadeOutcome> out = cascade.deleteItems({key});
  if (out.isEmpty() || !out.first().deleted) {
    zr::fw::warn(out.isEmpty() || out.first().message.isEmpty() ? u"数据删除过程发生错误"_qs
                                                                : out.first().message);
    return;
  }
  // the rows are gone with their files: the list only drops the row
  Query->remove();
  Query->commitUpdates();
  DBGrid->RefreshFooter();
}

// A reload follows whatever the outcome, so the list shows the items that remain.
void TSelectArchivesDetailForm::Button_AllDeleteClick() {
  if (VolumeKey.isEmpty() || Query->isEditing())
    return;
  if (!zr::fw::confirm(
          u"该档案的明细删除时，档案明细的电子文件也同时被删除，是否开始删除该档案的全部档案明细"_qs))
    return;
  Cascade cascade(*Query->database(), zr::db::ItemTitle);
  const CascadeOutcome out = cascade.deleteAllItems(VolumeKey);
  loadItems();
  zr::fw::warn(out.deleted ? u"数据删除完成"_qs : u"数据删除过程发生错误"_qs);
}

void TSelectArchivesDetailForm::button_OkClick() {
  // Only the system user may change the item layout.
  if (!zr::db::CurrentUserIsSystem) {
    zr::fw::warn(u"只有系统管理员才能设置"_qs);
    return;
  }
  zr::catalogue::TSetArchiveDetailFieldForm f(TopCategoryId, this);
  zr::ui::execModal(f);
  refreshCaptions(); // the layout window may rename the item level
  // When nothing changed, only the captions are refreshed. Otherwise every user's saved grid
  // layout is forgotten and the layout and items are loaded again.
  if (!f.Changed)
    return;
  PanelShow->show();
  PanelShow->raise();
  DBGrid->ForgetLayoutOfAllUsers();
  loadLayout();
  loadItems();
  PanelShow->hide();
}

// The button and the grid stay disabled while the linked window runs. Afterwards the state-driven
// enabling is recomputed, since re-enabling the button ignores the rights.
void TSelectArchivesDetailForm::openLinked(const QString &name, QPushButton *button,
                                           const zr::fw::TLinkedWindowArgs &args) {
  button->setEnabled(false);
  DBGrid->setEnabled(false);
  const bool shown = zr::fw::OpenLinkedWindow(name, args);
  DBGrid->setEnabled(true);
  button->setEnabled(true);
  stateChanged();
  if (!shown)
    zr::fw::warn(kNotInstalled);
}

void TSelectArchivesDetailForm::button_findClick() {
  if (VolumeKey.isEmpty())
    return;
  // the import window saves through this query: no check may point at a window of ours
  zr::fw::TCheckDataArray checks = Query->DuplicateChecks();
  // Only the first check's focus control is cleared.
  if (!checks.isEmpty())
    checks.first().FocusControl = nullptr;
  Query->SetDuplicateChecks(checks);
  zr::fw::TLinkedWindowArgs a;
  a.owner = this;
  a.query = Query;
  a.topCategoryId = TopCategoryId;
  a.volumeKey = VolumeKey;
  a.rights = Rights;
  openLinked(u"SelectArchivesDetailExcelIntoForm"_qs, button_find, a);
  // Reloads so the imported items show.
  loadItems();
}

void TSelectArchivesDetailForm::button_PictureClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::fw::warn(u"没有"_qs + zr::db::ItemTitle + u",不能有" + zr::db::ItemTitle + u"图片资料");
    return;
  }
  zr::fw::TLinkedWindowArgs a;
  a.owner = this;
  a.query = Query;
  a.idCaption = ItemIdCaption;
  a.nameCaption = ItemNameCaption;
  // Only the add right is copied from this window's rights into the arguments.
  a.rights.Add = Rights.Add;
  openLinked(u"SelectArchiveDetailPictureForm"_qs, button_Picture, a);
}

void TSelectArchivesDetailForm::button_FileClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::fw::warn(u"没有"_qs + zr::db::ItemTitle + u",不能有" + zr::db::ItemTitle + u"电子文档");
    return;
  }
  zr::fw::TLinkedWindowArgs a;
  a.owner = this;
  a.query = Query;
  a.idCaption = ItemIdCaption;
  a.nameCaption = ItemNameCaption;
  a.rights.Add = Rights.Add;
  openLinked(u"SelectArchivesDetailFileForm"_qs, button_File, a);
}

void TSelectArchivesDetailForm::Button_PrintClick() {
  zr::fw::TZRQuery *v = m_setup.VolumeQuery;
  if (!v || !v->isActive())
    return;
  // The combined list: the volume's columns in entries 0..39 (the browser's), the items' from 40.
  zr::fw::TPrintFieldsArray local;
  // When the opener supplied its array, the item entries are written into it and stay there for
  // the opener; otherwise a local array is used.
  zr::fw::TPrintFieldsArray &linked =
      m_setup.VolumeLinkedPrintFields ? *m_setup.VolumeLinkedPrintFields : local;
  if (linked.size() < 80)
    linked.resize(80);
  // For example, 3 item print fields fill entries 40 to 42 and clear 43 to 79. Item fields beyond
  // 40 are left out.
  for (int i = 0; i < 40; ++i)
    linked[40 + i] = i < ItemPrintFields.size() ? ItemPrintFields[i] : zr::fw::TPrintFields{};
  zr::fw::TPrintFieldsArray fields;
  // Entries with no field name, such as the cleared ones, are skipped.
  for (const zr::fw::TPrintFields &p : std::as_const(linked))
    if (!p.FieldName.isEmpty())
      fields << p;
  auto volumeValue = [v](const QString &f) {
    const zr::data::Field *x = v->isEmpty() ? nullptr : v->findField(f);
    return x ? x->asString() : QString();
  };
  zr::printing::TSelectPrintTableForm f(this);
  f.Title1 = u"设置"_qs + zr::db::ItemTitle + u"报表(主从报表模版)";
  f.ReportKind = 2;
  // The template index is the top category id followed by D, e.g. "X" gives "XD".
  f.PrintIndex = TopCategoryId + u'D';
  f.PrintFields = fields;
  f.MasterDetailPrintFields = fields;
  f.SetDataReference(u"M,ArchiveForm.Query"_qs, v);
  f.SetDataReference(u"D,SelectArchivesDetailForm.Query"_qs, Query);
  f.TemplateFolder = zr::db::DataDirectory;
  f.PrintDataSet = Query;
  zr::workbook::TExcelFieldArray columns;
  for (const zr::fw::TPrintFields &p : std::as_const(ItemPrintFields))
    columns << zr::workbook::TExcelFieldName{p.FieldName, {}, p.DisplayName};
  // The Excel export heads its sheet with the volume's number and name under their captions.
  f.SetExcel(Query, zr::db::ItemTitle, columns,
             {{volumeValue(u"ARCHIVE_ID"_qs), {}, ArchiveIdCaption},
              {volumeValue(u"ARCHIVE_NAME"_qs), {}, ArchiveNameCaption}});
  DBGrid->setEnabled(false);
  zr::ui::execModal(f);
  DBGrid->setEnabled(true);
}

} // namespace zr::records
