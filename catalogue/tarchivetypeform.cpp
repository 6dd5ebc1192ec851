/*
 * Window for editing the archive category tree. The tree on the left sets CurrentId, and
 * loadRecord reloads Query with the ZR_ARCHIVE_TYPE_TABLE row of that id. Add and edit first set
 * insert defaults and edit stamps through stamps, then hand over to the base form's handlers.
 * After save and delete, the tree's Rename, Add, Delete and Publish calls bring the tree up to
 * date. System users can also copy value lists between top-level categories, and printing is
 * handed to a linked window.
 */
#include "catalogue/tarchivetypeform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestypebase.h"
#include "catalogue/valuelists.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "db/sqltext.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::catalogue {

using zr::controls::TZRTreeView;
using zr::fw::column;
using zr::fw::TFieldsData;

namespace {

const QString kHead =
    QStringLiteral("一级档案分类可以定义档案的字段名称和数量，不同类别的档案可以有不同的字段。");

} // namespace

TArchiveTypeForm::TArchiveTypeForm(QWidget *owner) : zr::fw::TZRDForm(owner) {
  setObjectName(QStringLiteral("ArchiveTypeForm"));
  setWindowTitle(QStringLiteral("档案类别录入编辑窗口"));
  ProgramGroup = QStringLiteral("档案管理");
  ProgramName = QStringLiteral("档案类别资料录入编辑");
  button_find->hide();

  // For each column, for example NOTE, this builds a parameter ":NOTE" and an assignment "NOTE =
  // :NOTE". The update and delete statements find the row through the :OLD_ARCHIVE_TYPE_ID
  // parameter.
  const QString cols = QStringLiteral(
      "ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID,NOTE,CREATE_NAME,CREATE_DATE,EDIT_NAME,EDIT_DATE");
  QStringList params, sets;
  for (const QString &c : cols.split(u','))
    params << u':' + c, sets << c % u" = :" % c;
  UpdateSQL1 = {
      u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(" % cols % u") VALUES(" % params.join(u',') % u')',
      u"UPDATE ZR_ARCHIVE_TYPE_TABLE SET " % sets.join(u", ") %
          u" WHERE ARCHIVE_TYPE_ID = :OLD_ARCHIVE_TYPE_ID",
      QStringLiteral("DELETE FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = :OLD_ARCHIVE_TYPE_ID")};
  Query->setTableName(QStringLiteral("ZR_ARCHIVE_TYPE_TABLE"), true);
  // This unfiltered statement is replaced by loadRecord at the end of the constructor, which
  // selects only the root's id.
  Query->setSql(QStringLiteral("SELECT  *  FROM  ZR_ARCHIVE_TYPE_TABLE"));
  Query->setUpdateObject(UpdateSQL1);
  Query->ActiveControl = QStringLiteral("ZRDBEdit1");
  Query->SetColumnList(
      {column(u"ORDER_ID"_qs).caption(u"序号"_qs).text().required(),
       column(u"ARCHIVE_TYPE_ID"_qs).caption(u"记录编号"_qs).text(),
       column(u"ARCHIVE_TYPE_NAME"_qs).caption(u"档案类别"_qs).text().required().find(u"T"_qs),
       column(u"NOTE"_qs).caption(u"备注"_qs).text(),
       column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text(),
       column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date(),
       column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text(),
       column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date()});

  // Layout: explanation on top, tree on the left, the record and its stamps on the right.
  auto *outer = new QVBoxLayout(Panel1);
  // kHead appears twice: once as this heading and again at the start of the red explanation
  // further down.
  Label6 = new QLabel(kHead, Panel1);
  Label6->setObjectName(QStringLiteral("Label6"));
  outer->addWidget(Label6);
  auto *row = new QHBoxLayout;
  outer->addLayout(row, 1);
  Panel4 = new QWidget(Panel1);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  auto *left = new QVBoxLayout(Panel4);
  left->setContentsMargins(0, 0, 0, 0);
  ZRTreeView = new TZRTreeView(Panel4);
  ZRTreeView->setObjectName(QStringLiteral("ZRTreeView"));
  ZRTreeView->setMinimumWidth(260);
  ConfigureCategoryTree(ZRTreeView);
  left->addWidget(ZRTreeView);
  row->addWidget(Panel4, 2);
  auto *right = new QVBoxLayout;
  row->addLayout(right, 3);
  // Panels are stacked in the right column in creation order: Panel5 with the editable fields,
  // Panel3 with the stamps, Panel6 with the explanation, and then the copy button.
  auto panel = [this, right](const char16_t *name) {
    auto *p = new QWidget(Panel1);
    p->setObjectName(QString::fromUtf16(name));
    right->addWidget(p);
    return p;
  };
  auto edit = [](QWidget *p, QFormLayout *form, const char16_t *name, const char16_t *field,
                 const char16_t *caption, zr::data::Dataset *ds, bool readOnly) {
    auto *e = new zr::controls::TZRDBEdit(p);
    e->setObjectName(QString::fromUtf16(name));
    e->setDataSource(ds, QString::fromUtf16(field));
    if (readOnly)
      e->setTag(3);
    form->addRow(QString::fromUtf16(caption), e);
    return e;
  };
  Panel5 = panel(u"Panel5");
  auto *f5 = new QFormLayout(Panel5);
  ZRDBEdit3 = edit(Panel5, f5, u"ZRDBEdit3", u"ORDER_ID", u"序号", Query, false);
  ZRDBEdit1 = edit(Panel5, f5, u"ZRDBEdit1", u"ARCHIVE_TYPE_NAME", u"档案类别", Query, false);
  ZRDBEdit2 = edit(Panel5, f5, u"ZRDBEdit2", u"NOTE", u"备注", Query, false);
  Panel3 = panel(u"Panel3");
  auto *f3 = new QFormLayout(Panel3);
  ZRDBEdit14 = edit(Panel3, f3, u"ZRDBEdit14", u"EDIT_NAME", u"修改人员", Query, true);
  ZRDBEdit15 = edit(Panel3, f3, u"ZRDBEdit15", u"EDIT_DATE", u"修改日期", Query, true);
  ZRDBEdit18 = edit(Panel3, f3, u"ZRDBEdit18", u"CREATE_NAME", u"建档人员", Query, true);
  ZRDBEdit23 = edit(Panel3, f3, u"ZRDBEdit23", u"CREATE_DATE", u"建档日期", Query, true);
  Panel6 = panel(u"Panel6");
  auto *l6 = new QVBoxLayout(Panel6);
  auto *explain =
      new QLabel(u"档案分类说明\n" % kHead %
                     u"\n比如产品档案可以有：产品图号、产品名称、设计日期，文件档案可以有：文号、题"
                     u"\n名、发文单位、发文日期、保密等级、保存期限，对于人事档案可以有：员工编号、"
                     u"\n员工姓名、性别、职务、任职日期等。",
                 Panel6);
  explain->setStyleSheet(QStringLiteral("color: red"));
  explain->setWordWrap(true);
  l6->addWidget(explain);
  button_copyLists = new QPushButton(u"复制数据选择列表到其它一级类别"_qs, Panel1);
  button_copyLists->setObjectName(u"button_copyLists"_qs);
  // Shown only to the system user; button_copyListsClick also checks the same flag before doing
  // anything.
  button_copyLists->setVisible(zr::db::CurrentUserIsSystem);
  connect(button_copyLists, &QPushButton::clicked, this, &TArchiveTypeForm::button_copyListsClick);
  right->addWidget(button_copyLists, 0, Qt::AlignLeft);
  right->addStretch();

  // A duplicate check built on PRIOR_ID and ORDER_ID together. It reports 序号重复 and moves focus to
  // the order edit.
  zr::fw::TCheckData order;
  order.Items[0] = {QStringLiteral("PRIOR_ID"), QStringLiteral("PRIOR_ID"), {}, {}, QStringLiteral("C")};
  order.Items[1] = {QStringLiteral("ORDER_ID"), QStringLiteral("ORDER_ID"), {}, {}, QStringLiteral("C")};
  order.SelectSql = QStringLiteral("SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE ");
  order.KeyField = QStringLiteral("PRIOR_ID");
  order.Message = QStringLiteral("序号重复");
  order.FocusControl = ZRDBEdit3;
  Query->SetDuplicateChecks({order});

  // the selection cannot change while a record is being added or edited
  connect(Query, &zr::data::Dataset::stateChanged, this, [this] {
    Panel4->setEnabled(!Query->isEditing());
    button_copyLists->setEnabled(!Query->isEditing());
  });
  ZRTreeView->OnChange = [this](QTreeWidgetItem *node) { ZRTreeViewChange(node); };
  ZRTreeView->RootId = QString::fromUtf16(kRootId);
  ZRTreeView->RootName = QString::fromUtf16(kRootName);
  // The tree starts with the root selected and CurrentId set to the root id before loadRecord
  // runs, so the right side starts without a category row.
  ZRTreeView->BuildRoot();
  ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
  CurrentId = QString::fromUtf16(kRootId);
  loadRecord();
}

// Every database call in this window uses Query's connection.
zr::sql::Database &TArchiveTypeForm::db() const {
  return *Query->database();
}

bool TArchiveTypeForm::event(QEvent *e) {
  // Set each time the window is activated; the base class then handles the event as usual.
  if (e->type() == QEvent::WindowActivate)
    zr::db::HelpContext = 7;
  return zr::fw::TZRDForm::event(e);
}

void TArchiveTypeForm::showEvent(QShowEvent *e) {
  zr::fw::TZRDForm::showEvent(e);
  // Focus goes to the tree only after the base class has shown the window.
  ZRTreeView->setFocus();
}

// The right side shows the selected category's row (none for the root).
void TArchiveTypeForm::loadRecord() {
  // While a record is being added or edited the row stays loaded, so a selection change cannot
  // discard unsaved input.
  if (Query->isEditing())
    return;
  // If the open row already has CurrentId, nothing is re-read. This also keeps the row that was
  // just saved when the save handler calls back in.
  if (Query->isActive() && !Query->isEmpty() &&
      Query->fieldByName(QStringLiteral("ARCHIVE_TYPE_ID"))->asString() == CurrentId)
    return;
  Query->close();
  // CurrentId enters the statement through quote. For the root id no row is expected, which leaves
  // the right side empty.
  Query->setSql(u"SELECT  *  FROM  ZR_ARCHIVE_TYPE_TABLE WHERE  ARCHIVE_TYPE_ID = " %
                zr::db::quote(CurrentId) % u" ORDER BY ORDER_ID");
  Query->OpenData();
}

void TArchiveTypeForm::ZRTreeViewChange(QTreeWidgetItem *node) {
  // With no node, the query is closed rather than re-queried, and CurrentId falls back to the root
  // id.
  if (!node) {
    Query->close();
    CurrentId = QString::fromUtf16(kRootId);
    return;
  }
  CurrentId = TZRTreeView::NodeId(node);
  loadRecord();
}

// Generated values and stamps carry the user and the working date of the moment.
void TArchiveTypeForm::stamps(const QString &id, int order) {
  using zr::fw::TInsertData;
  // Each insert default is of kind "A" with a fixed value. Callers set WorkingDate to today just
  // before calling, so CREATE_DATE and EDIT_DATE carry the date of the click.
  auto fixed = [](const char16_t *field, const QString &value) {
    TInsertData d;
    d.FieldName = QString::fromUtf16(field);
    d.Kind = QStringLiteral("A");
    d.Value = value;
    return d;
  };
  Query->SetInsertDefaults({fixed(u"ARCHIVE_TYPE_ID", id), fixed(u"CREATE_NAME", zr::db::CurrentUserName),
                            fixed(u"CREATE_DATE", zr::db::WorkingDate),
                            fixed(u"ORDER_ID", QString::number(order))});
  Query->SetEditStamps({{QStringLiteral("EDIT_NAME"), {}, zr::db::CurrentUserName},
                        {QStringLiteral("EDIT_DATE"), {}, zr::db::WorkingDate}});
}

void TArchiveTypeForm::button_addClick() {
  // Without a selected node the parent is empty; AddRefusal decides whether that is allowed.
  const QString parent = ZRTreeView->currentItem() ? CurrentId : QString();
  if (const QString refusal = AddRefusal(db(), parent); !refusal.isEmpty()) {
    zr::ui::ShowWarning(refusal);
    return;
  }
  try {
    zr::db::WorkingDate = zr::db::today();
    // The new id and order are computed under the parent before the base add starts, so the insert
    // defaults already hold them when the new row is created.
    stamps(NextArchiveTypeId(db(), parent), NextOrderId(db(), parent));
  } catch (const zr::sql::EngineError &) {
    zr::db::HandleException(this, std::current_exception());
    return;
  } catch (const std::runtime_error &e) { // the 1,000th sibling
    zr::ui::ShowWarning(QString::fromUtf8(e.what()));
    return;
  }
  zr::fw::TZRDForm::button_addClick();
  // PRIOR_ID is set only when the base class actually entered insert mode, since it may have
  // refused.
  if (Query->state() == zr::data::State::Insert)
    Query->fieldByName(QStringLiteral("PRIOR_ID"))->setValue(parent);
}

void TArchiveTypeForm::button_editClick() {
  if (!ZRTreeView->currentItem()) {
    zr::ui::ShowWarning(QStringLiteral("必须选择一个节点"));
    return;
  }
  // The root has no row to edit, so the click is ignored without a message.
  if (CurrentId == QStringView(kRootId))
    return;
  zr::db::WorkingDate = zr::db::today();
  stamps({}, 0);
  zr::fw::TZRDForm::button_editClick();
}

void TArchiveTypeForm::button_saveClick() {
  // Read before the base save, because afterwards the state is no longer Insert.
  const bool wasNew = Query->state() == zr::data::State::Insert;
  zr::fw::TZRDForm::button_saveClick();
  if (!Query->Saved || Query->isEditing())
    return;
  // The saved row's values are read before loadRecord runs. For a new child, the id differs from
  // CurrentId, so loadRecord replaces the row with the parent's.
  const QString name = Query->fieldByName(QStringLiteral("ARCHIVE_TYPE_NAME"))->asString();
  const QString id = Query->fieldByName(QStringLiteral("ARCHIVE_TYPE_ID"))->asString();
  const QString parent = Query->fieldByName(QStringLiteral("PRIOR_ID"))->asString();
  loadRecord();
  QTreeWidgetItem *node = ZRTreeView->currentItem();
  // An edit only renames the node by id and publishes the rename.
  if (!wasNew) {
    ZRTreeView->RenameById(id, name);
    ZRTreeView->PublishRenamed(id, name);
    return;
  }
  ZRTreeView->PublishAdded(parent, name, id);
  // a parent never opened shows its new child when it first opens
  const bool unopened = node && node->childCount() == 1 && TZRTreeView::isPlaceholder(node->child(0));
  if (node && !unopened)
    ZRTreeView->AddNode(node, name, id);
  // CurrentId is still the parent here. A category added directly under the root gets its report
  // templates created, and any templates not made are listed in one warning.
  if (CurrentId == QStringView(kRootId)) {
    const QStringList failures = CreateCategoryTemplates(db(), zr::db::DataDirectory, id);
    if (!failures.isEmpty())
      zr::ui::ShowWarning(u"以下报表模板没有建立:\n" % failures.join(u'\n'));
  }
}

void TArchiveTypeForm::button_deleteClick() {
  QTreeWidgetItem *node = ZRTreeView->currentItem();
  // The id is empty when nothing is selected, and DeleteRefusal turns that case into a message.
  const QString id = node ? CurrentId : QString();
  try {
    if (const QString refusal = DeleteRefusal(db(), id); !refusal.isEmpty()) {
      zr::ui::ShowWarning(refusal);
      return;
    }
    if (!zr::ui::Confirm(QStringLiteral("请确认是否删除")))
      return;
    // When the Outcome is not ok, its message is shown and both the tree and the query stay as
    // they were.
    const Outcome r = DeleteArchiveType(db(), zr::db::DataDirectory, id);
    if (!r.ok()) {
      zr::ui::ShowWarning(r.message);
      return;
    }
  } catch (const zr::sql::EngineError &) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  // Closed first, so the check below can tell whether DeleteNode's new current node reloaded the
  // right side.
  Query->close();
  ZRTreeView->PublishDeleted(id);
  ZRTreeView->DeleteNode(node, true); // the new current node reloads the right side
  // If nothing reopened the query, the selection change is replayed by hand. With no node left,
  // this resets CurrentId to the root.
  if (!Query->isActive())
    ZRTreeViewChange(ZRTreeView->currentItem());
}

void TArchiveTypeForm::button_copyListsClick() {
  if (!zr::db::CurrentUserIsSystem)
    return;
  const QString from = ZRTreeView->currentItem() ? CurrentId : QString();
  const QString fromName = ZRTreeView->currentItem() ? ZRTreeView->currentItem()->text(0) : QString();
  // Only a selected id of exactly three characters is accepted as a top-level category.
  if (from.size() != 3) {
    zr::ui::ShowWarning(u"必须选择一个一级档案类别"_qs);
    return;
  }
  zr::controls::TSelectForm chooser(&db(), this);
  chooser.setWindowTitle(u"选择复制到的一级档案类别"_qs);
  QString toName;
  try {
    // The chooser lists the other categories whose PRIOR_ID is 'G001', in ORDER_ID order. The id
    // column is hidden but is still read after the dialog is accepted.
    chooser.Query_Select->setSql(
        u"SELECT ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = 'G001' "
        u"AND ARCHIVE_TYPE_ID <> " %
        zr::db::quote(from) % u" ORDER BY ORDER_ID");
    chooser.DBGrid->SetColumnList({column(u"ARCHIVE_TYPE_NAME"_qs).caption(u"档案类别"_qs).text(),
                                   column(u"ARCHIVE_TYPE_ID"_qs).caption(u"记录编号"_qs).text().hidden()});
    chooser.Query_Select->open();
    chooser.fitColumns();
  } catch (const zr::sql::EngineError &) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (chooser.Query_Select->isEmpty()) {
    zr::ui::ShowWarning(u"没有其它一级档案类别"_qs);
    return;
  }
  if (zr::ui::execModal(chooser) != QDialog::Accepted)
    return;
  const QString to = chooser.Query_Select->fieldByName(u"ARCHIVE_TYPE_ID"_qs)->asString();
  toName = chooser.Query_Select->fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->asString();
  if (!zr::ui::Confirm(u"把“"_qs % fromName % u"”的数据选择列表复制到“" % toName % u"”,已有的数据保留"))
    return;
  QString refusal;
  // CopyValueLists returns a negative count and fills refusal when it refuses. Otherwise it
  // returns the number of values added; for example, 12 shows "增加了 12 个数据".
  int added = -1;
  try {
    added = CopyValueLists(db(), from, to, zr::db::CurrentUserName, zr::db::today(), &refusal);
  } catch (const zr::sql::EngineError &) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (added < 0) {
    zr::ui::ShowWarning(refusal);
    return;
  }
  zr::ui::ShowInformation(u"数据选择列表复制完成,增加了 "_qs % QString::number(added) % u" 个数据");
}

void TArchiveTypeForm::button_printClick() {
  if (!ZRTreeView->currentItem())
    return;
  // The list and its preview belong to printing, which is built above the categories.
  zr::fw::TLinkedWindowArgs args;
  // The linked window gets this form as owner and the selected category's id under "categoryId".
  // When no window of that name can be opened, a not-installed warning is shown.
  args.owner = this;
  args.extra.insert(u"categoryId"_qs, CurrentId);
  if (!zr::fw::OpenLinkedWindow(u"PrintCategoryList"_qs, args))
    zr::ui::ShowWarning(u"该功能尚未安装"_qs);
}

} // namespace zr::catalogue
