/*
 * Lists the attachment rows of one owner row, a volume or an item, holding files or pictures as
 * its AttachmentKind decides, and lets them be added, edited, deleted and browsed. The constructor
 * fixes the caption, the grid's layout table, the columns, the duplicate check, the edit stamps
 * and the statements that write rows, all from the kind's AttachmentTable. Setup takes the owner
 * query, the captions and the add right; it must come before showing, since showEvent applies that
 * right and calls LoadList. LoadList reads the owner's key from its current row, scopes the insert
 * defaults and the list statement to it, and runs again after every move of the owner. Adding and
 * editing open a TEditAttachmentForm on this same query, and deleting goes through Cascade.
 */
#include "records/tselectattachmentform.h"

#include "controls/tzrndbgrid.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "records/attachmentactions.h"
#include "records/cascade.h"
#include "records/teditattachmentform.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::records {

using namespace zr::fw;

namespace {

QString caption(const AttachmentTable &t) {
  switch (t.kind) {
  case AttachmentKind::VolumeFiles: return u"档案电子文档保存浏览窗口"_qs;
  case AttachmentKind::VolumePictures: return u"档案图片保存浏览窗口"_qs;
  // Item captions are built from ItemTitle at call time, so they follow a renamed item level.
  case AttachmentKind::ItemFiles: return zr::db::ItemTitle + u"电子文档保存浏览窗口";
  case AttachmentKind::ItemPictures: return zr::db::ItemTitle + u"图片保存浏览窗口";
  }
  // Empty for a value outside the four kinds.
  return {};
}

QString layoutTable(const AttachmentTable &t) {
  // Volume and item pictures share one layout table; files have one per owner level.
  if (t.picture)
    return u"SYS_SELECT_ARCHIVE_PICTURE_TABLE"_qs;
  return t.ofItem ? u"SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"_qs : u"SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE"_qs;
}

} // namespace

TSelectAttachmentForm::TSelectAttachmentForm(AttachmentKind kind, QWidget *owner)
    : TZRAppPopForm(owner), m_table(attachmentTable(kind)) {
  // Indexed by int(kind), so the order of this array has to follow the numeric values of
  // AttachmentKind.
  static const char *const names[] = {"SelectArchivesMasterFileForm", "SelectArchiveMasterPictureForm",
                                      "SelectArchivesDetailFileForm", "SelectArchiveDetailPictureForm"};
  setObjectName(QString::fromLatin1(names[int(kind)]));
  setWindowTitle(caption(m_table));
  resize(830, 500);
  Label240 = new QLabel(Panel400);
  Label240->setObjectName(u"Label240"_qs);
  Label240->setAlignment(Qt::AlignCenter);
  Panel400->layout()->addWidget(Label240);
  PanelShow = new QWidget(Panel3);
  PanelShow->setObjectName(u"PanelShow"_qs);
  button_find->setText(m_table.picture ? u"浏览图片"_qs : u"浏览电子文档"_qs);
  // edits happen in the editor; the list itself neither prints nor picks
  for (QPushButton *b : {button_save, button_cancel, Button_Print, button_Ok})
    b->hide();
  button_first = popButton(Panel2, "button_first", u"首条"_qs);
  button_prior = popButton(Panel2, "button_prior", u"前条"_qs);
  button_next = popButton(Panel2, "button_next", u"下条"_qs);
  button_last = popButton(Panel2, "button_last", u"末条"_qs);
  // the stretch that ended the row stays last
  auto *row = static_cast<QBoxLayout *>(Panel2->layout());
  // Finds the first spacer. The four buttons go in at that place in turn, so with five buttons
  // before the stretch they take places 5 to 8 and the stretch moves to 9.
  int at = 0;
  while (at < row->count() && !row->itemAt(at)->spacerItem())
    ++at;
  for (QPushButton *b : {button_first, button_prior, button_next, button_last}) {
    row->removeWidget(b);
    row->insertWidget(at++, b);
  }
  connect(button_find, &QPushButton::clicked, this, &TSelectAttachmentForm::button_findClick);
  // The numbers are cast to zr::fw::records::Move in moveOwner.
  connect(button_first, &QPushButton::clicked, this, [this] { moveOwner(0); });
  connect(button_prior, &QPushButton::clicked, this, [this] { moveOwner(1); });
  connect(button_next, &QPushButton::clicked, this, [this] { moveOwner(2); });
  connect(button_last, &QPushButton::clicked, this, [this] { moveOwner(3); });
  connect(DBGrid, &QAbstractItemView::doubleClicked, this, [this] { button_findClick(); });

  DBGrid->LayoutTable = layoutTable(m_table);
  DBGrid->LayoutFormName = m_table.picture ? u"SelectArchivePictureForm"_qs : u"SelectArchivesFileForm"_qs;
  DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);

  Query->setTableName(m_table.table);
  const bool picture = m_table.picture;
  TFieldsDataArray cols;
  // Pictures show the order first as a required number. Volume files show it as text after the
  // note, and item files do not list it. The owner and key columns are hidden but required.
  if (picture)
    cols << column(m_table.orderColumn).caption(u"序号"_qs).number().required();
  cols << column(m_table.titleColumn).caption(picture ? u"图片名称"_qs : u"文件名称"_qs).text().required()
       << column(u"NOTE"_qs).caption(u"备注"_qs).text();
  if (kind == AttachmentKind::VolumeFiles)
    cols << column(m_table.orderColumn).caption(u"序号"_qs).text();
  cols << column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text()
       << column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date()
       << column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text()
       << column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date()
       << column(m_table.ownerColumn).caption(m_table.ownerColumn).text().hidden().required()
       << column(m_table.keyColumn).caption(u"纪录编号重复"_qs).text().hidden().required();
  Query->SetColumnList(cols);
  Query->SetDuplicateChecks({TCheckData::unique(m_table.table, m_table.keyColumn, u"纪录编号重复"_qs)});
  Query->SetEditStamps({TEditData::currentUser(u"EDIT_NAME"_qs), TEditData::workingDate(u"EDIT_DATE"_qs)});
  // rows are written and removed by their key and owner
  const QString where = u" WHERE " % m_table.keyColumn % u" = :OLD_" % m_table.keyColumn % u" AND " %
                        m_table.ownerColumn % u" = :OLD_" % m_table.ownerColumn;
  const QStringList columns{m_table.keyColumn,   m_table.ownerColumn, m_table.titleColumn,
                            m_table.orderColumn, u"NOTE"_qs,          u"CREATE_NAME"_qs,
                            u"CREATE_DATE"_qs,   u"EDIT_NAME"_qs,     u"EDIT_DATE"_qs};
  QStringList sets;
  for (const QString &c : columns)
    sets << c % u" = :" % c;
  // With columns K and O, for example, the insert reads "INSERT INTO T (K, O, ...) VALUES (:K, :O,
  // ...)".
  Query->setUpdateObject({u"INSERT INTO " % m_table.table % u" (" % columns.join(u", ") % u") VALUES (:" %
                              columns.join(u", :") % u')',
                          u"UPDATE " % m_table.table % u" SET " % sets.join(u", ") % where,
                          u"DELETE FROM " % m_table.table % where});
}

// Only stores the values; showEvent and LoadList read them.
void TSelectAttachmentForm::Setup(TZRQuery *owner, const QString &idCaption, const QString &nameCaption,
                                  bool addRight) {
  m_owner = owner;
  m_idCaption = idCaption;
  m_nameCaption = nameCaption;
  m_addRight = addRight;
}

// Empty when there is no owner, when the owner is inactive or empty, or when the field is missing.
QString TSelectAttachmentForm::ownerValue(const QString &field) const {
  if (!m_owner || !m_owner->isActive() || m_owner->isEmpty())
    return {};
  const auto *f = m_owner->findField(field);
  return f ? f->asString() : QString();
}

void TSelectAttachmentForm::LoadList() {
  const QString ownerKey = ownerValue(m_table.ownerColumn);
  // The defaults are rebuilt on each load with the current owner key. A new row gets that owner, a
  // time-based key with the table's prefix, and an order counted only within that owner's rows.
  Query->SetInsertDefaults({TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                            TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs),
                            TInsertData::timeKey(m_table.keyColumn, m_table.prefix),
                            [&] {
                              TInsertData order =
                                  TInsertData::counter(m_table.orderColumn, u"序号"_qs, QString(), 0);
                              order.Condition = attachmentOrderCondition(m_table, ownerKey);
                              return order;
                            }(),
                            TInsertData::value(m_table.ownerColumn, m_table.ownerColumn, ownerKey)});
  // Item owners name their number and name through the DETAIL_ fields.
  const QString number = ownerValue(m_table.ofItem ? u"DETAIL_ARCHIVE_ID"_qs : u"ARCHIVE_ID"_qs);
  const QString name = ownerValue(m_table.ofItem ? u"DETAIL_ARCHIVE_NAME"_qs : u"ARCHIVE_NAME"_qs);
  QString label = m_idCaption % u": " % number;
  if (!m_nameCaption.isEmpty())
    label += u"  " % m_nameCaption % u": " % name;
  Label240->setText(label);
  Query->CloseData();
  Query->setSql(attachmentListSql(m_table, ownerKey));
  Query->OpenData();
}

void TSelectAttachmentForm::showEvent(QShowEvent *e) {
  TZRAppPopForm::showEvent(e);
  if (e->spontaneous())
    return;
  // the opener's right governs adding, editing and deleting together
  Rights.Add = Rights.Add && m_addRight;
  zr::fw::records::applyRights(Rights, {button_add, button_edit, button_delete, nullptr, nullptr});
  prepareDataSource(DS, Rights);
  DBGrid->LayoutUserId = zr::db::CurrentUserId;
  LoadList();
  DS->switchControls();
}

void TSelectAttachmentForm::moveOwner(int how) {
  // Without an owner query, the buttons do nothing.
  if (!m_owner)
    return;
  zr::fw::records::move(m_owner, zr::fw::records::Move(how), false);
  LoadList();
}

void TSelectAttachmentForm::openEditor(bool adding) {
  // The editor is destroyed when the modal run ends, and its destructor drops any file left
  // staged.
  std::unique_ptr<TEditAttachmentForm> editor;
  if (m_table.picture)
    editor = std::make_unique<TEditArchivePictureForm>(m_table.kind, this);
  else
    editor = std::make_unique<TEditArchivesFileForm>(m_table.kind, this);
  editor->DataSet = Query;
  editor->Rights = Rights;
  // The editor replays this mode once, on its first show.
  editor->mode = adding ? TEditAttachmentForm::Mode::Add : TEditAttachmentForm::Mode::Edit;
  zr::ui::execModal(*editor);
}

void TSelectAttachmentForm::button_addClick() {
  openEditor(true);
}

void TSelectAttachmentForm::button_editClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(m_table.picture ? u"没有图片资料"_qs : u"没有档案资料"_qs);
    return;
  }
  openEditor(false);
}

// An empty or inactive list ignores the delete.
void TSelectAttachmentForm::button_deleteClick() {
  if (!Query->isActive() || Query->isEmpty())
    return;
  const auto *key = Query->findField(m_table.keyColumn);
  const auto *title = Query->findField(m_table.titleColumn);
  const QString k = key ? key->asString() : QString();
  // Only a row with a non-blank title has stored content. Otherwise the cascade gets an empty key
  // and only the row's delete runs.
  const bool stored = title && !title->asString().trimmed().isEmpty();
  // the row's delete is committed first; its content goes only after that
  zr::sql::Database *db = Query->database();
  if (!db)
    return;
  Cascade cascade(*db, zr::db::ItemTitle);
  const CascadeOutcome o =
      cascade.deleteAttachment(stored ? k : QString(), [this] { return Query->DeleteRecord(); });
  // The cascade's message, when there is one, is the only feedback.
  if (!o.message.isEmpty())
    zr::ui::ShowWarning(o.message);
}

// Browsing needs an existing row and a database. The optional last argument of BrowseOrExport is
// left out here, unlike in the editor's title button.
void TSelectAttachmentForm::button_findClick() {
  if (!Query->isActive() || Query->isEmpty() || !Query->database())
    return;
  const auto *key = Query->findField(m_table.keyColumn);
  const auto *title = Query->findField(m_table.titleColumn);
  BrowseOrExport(this, *Query->database(), m_table, key ? key->asString() : QString(),
                 title ? title->asString() : QString());
}

} // namespace zr::records
