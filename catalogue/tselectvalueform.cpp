/*
 * A popup editor for one value list sits on the inherited Query. Prepare binds Query to the list's
 * table, statements, columns, duplicate check, insert defaults and edit stamps, and binds
 * ZRDBEdit1 to the value column. For a list without an owner, while browsing, the search box
 * ZREdit1 takes the value box's place: Enter in it reloads Query with the search statement, and
 * Enter elsewhere confirms the current row. Query's state and scroll signals keep the confirm
 * button, the visible box and the search text in step. Prepare must come before use, because these
 * handlers read m_list.
 */
#include "catalogue/tselectvalueform.h"

#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "framework/records.h"
#include "framework/zrquery.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::catalogue {

using namespace zr::fw;

TSelectValueForm::TSelectValueForm(QWidget *owner) : TZRAppPopForm(owner) {
  setObjectName(u"SelectNewEditForm"_qs);
  auto *row = new QHBoxLayout(Panel3);
  Label1 = new QLabel(Panel3);
  Label1->setObjectName(u"Label1"_qs);
  ZRDBEdit1 = new zr::controls::TZRDBEdit(Panel3);
  ZRDBEdit1->setObjectName(u"ZRDBEdit1"_qs);
  ZREdit1 = new zr::controls::TZREdit(Panel3);
  ZREdit1->setObjectName(u"ZREdit1"_qs);
  ZREdit1->hide();
  // ahead of the window's own key handling, which would take Enter as "next input"
  qApp->installEventFilter(this);
  row->addWidget(Label1);
  row->addWidget(ZRDBEdit1, 1);
  row->addWidget(ZREdit1, 1);
  button_add->setText(u"增加[F5]"_qs);
  button_find->hide();
  Button_Print->hide();
  // "保存[F8]" writes what the value box shows, wherever the focus is
  disconnect(button_save, &QPushButton::clicked, this, nullptr);
  connect(button_save, &QPushButton::clicked, this, [this] {
    // If Query has no field named after the value column, only the save runs.
    if (Query->isActive() && Query->isEditing())
      if (auto *f = Query->findField(m_list.column))
        f->setValue(ZRDBEdit1->text());
    button_saveClick();
  });
  // "全部数据" reopens the whole list after a search has narrowed it.
  button_All = popButton(Panel2, "button_All", u"全部数据"_qs);
  connect(button_All, &QPushButton::clicked, this, &TSelectValueForm::button_AllClick);
  // "确定[F3]" goes with "增加[F5]": both only outside adding and editing
  // after every move and every post the search box shows the current value
  const auto follow = [this] {
    // Only while browsing a list without an owner. On a closed or empty query, SelectedValue is
    // empty and the box is cleared.
    if (!m_list.owned() && !Query->isEditing())
      ZREdit1->setText(SelectedValue());
  };
  connect(Query, &zr::data::Dataset::stateChanged, this, [this, follow] {
    button_Ok->setEnabled(Rights.Add && !Query->isEditing());
    showBrowsing();
    follow();
  });
  connect(Query, &zr::data::Dataset::scrolled, this, follow);
  // a double-click on a value confirms it, as "确定[F3]" does
  connect(DBGrid, &QAbstractItemView::doubleClicked, this, [this] {
    // This is the same condition as the enabled button, plus a current row to confirm.
    if (button_Ok->isEnabled() && Query->isActive() && !Query->isEmpty())
      button_OkClick();
  });
  ZRChild->CloseRefusal = u"必须保存或取消新增、修改的数据"_qs;
}

void TSelectValueForm::Prepare(const ValueList &list, const QString &caption, const QString &owner) {
  m_list = list;
  m_caption = caption;
  m_owner = owner;
  Query->setTableName(list.table); // (names the table first: it also gives a default statement)
  Query->setSql(ValueListStatement(list, owner));
  // The value column is required and shown 60 wide; the four columns after it record who created
  // and last changed each row, and when.
  TFieldsDataArray cols{column(list.column).caption(caption).text().width(60).required(),
                        column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text(),
                        column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date(),
                        column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text(),
                        column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date()};
  if (list.owned())
    cols << column(list.ownerColumn).caption(list.ownerColumn).text().hidden();
  Query->SetColumnList(cols);
  Query->setUpdateObject({ValueListInsertSql(list), ValueListUpdateSql(list), ValueListDeleteSql(list)});
  // The check refuses a second row with the same value. For an owned list, the owner column is
  // added as a second item, so the check also takes the owner into account.
  TCheckData check = TCheckData::unique(list.table, list.column, caption + u"重复");
  check.SelectSql = u"SELECT " % list.column % u" FROM " % list.table % u" WHERE ";
  if (list.owned())
    check.Items[1] = TCheckFieldsData::of(list.ownerColumn);
  Query->SetDuplicateChecks({check});
  TInsertDataArray defaults{TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                            TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)};
  // New rows of an owned list get the owner passed to Prepare.
  if (list.owned())
    defaults << TInsertData::value(list.ownerColumn, list.ownerColumn, owner);
  Query->SetInsertDefaults(defaults);
  Query->SetEditStamps({TEditData::currentUser(u"EDIT_NAME"_qs), TEditData::workingDate(u"EDIT_DATE"_qs)});
  ZRDBEdit1->setDataSource(Query, list.column);
  setWindowTitle(caption + u"数据选择编辑窗口");
  // Owned lists keep the name given in the constructor.
  if (!list.owned())
    setObjectName(u"SelectEditForm"_qs);
  showBrowsing();
}

QString TSelectValueForm::SelectedValue() const {
  // This gives an empty string when Query is closed, Query is empty, or the value column is
  // missing.
  if (!Query->isActive() || Query->isEmpty())
    return {};
  const auto *f = Query->findField(m_list.column);
  return f ? f->asString() : QString();
}

void TSelectValueForm::showBrowsing() {
  // The search box is shown only for a list without an owner while nothing is being edited;
  // otherwise the bound value box is shown and the label carries the caption.
  const bool search = !m_list.owned() && !Query->isEditing();
  ZREdit1->setVisible(search);
  ZRDBEdit1->setVisible(!search);
  Label1->setText(search ? u"按回车键进行查找"_qs : m_caption);
}

void TSelectValueForm::button_AllClick() {
  Query->CloseData();
  // This drops any search and reloads the full statement.
  Query->setSql(ValueListStatement(m_list, m_owner));
  Query->OpenData();
}

void TSelectValueForm::Search() {
  const QString typed = ZREdit1->text(); // closing the list moves the box to the (no) current row
  Query->CloseData();
  Query->setSql(ValueListSearchStatement(m_list, m_owner, typed));
  Query->OpenData();
  // Focus goes back to the box, so the next Enter searches again.
  ZREdit1->setFocus(Qt::OtherFocusReason);
}

bool TSelectValueForm::eventFilter(QObject *o, QEvent *e) {
  // Enter in the search box searches and goes no further: it never also confirms the window
  if (o == ZREdit1 && ZREdit1->isVisible() &&
      (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // ShortcutOverride is accepted too, so no shortcut takes this Enter; the search runs only on
      // the KeyPress, and so only once.
      if (e->type() == QEvent::KeyPress)
        Search();
      e->accept();
      return true;
    }
  }
  // Enter anywhere else in the window confirms the current value while the list is only browsed
  if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget *>(o)->window() == this &&
      !Query->isEditing()) {
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (button_Ok->isEnabled())
        button_OkClick();
      // Enter is swallowed even when "确定" is disabled. While editing, it passes on to the window's
      // own handling.
      return true;
    }
  }
  return TZRAppPopForm::eventFilter(o, e);
}

void TSelectValueForm::button_addClick() {
  TZRAppPopForm::button_addClick();
  // The focus moves only if the base call really started editing.
  if (Query->isEditing())
    ZRDBEdit1->setFocus(Qt::OtherFocusReason);
}

void TSelectValueForm::button_editClick() {
  TZRAppPopForm::button_editClick();
  if (Query->isEditing())
    ZRDBEdit1->setFocus(Qt::OtherFocusReason);
}

} // namespace zr::catalogue
