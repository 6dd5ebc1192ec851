/*
 * Builds and drives the user management window: a page of users edited through the framework
 * form's toolbar, and a page where each right of a chosen user on a chosen program is written as
 * its box is clicked. Query holds the users and feeds the grid, the edits and the user list box of
 * the rights page; SYS_COMPOSE_TABLEQuery feeds the group combo box, and choosing a group reopens
 * SYS_PROGRAM_TABLEQuery on that group. Rights load into m_rights only after both the user list
 * and the program list have been clicked, and each change goes through changeRights so the boxes
 * then show what m_rights holds. The checks on numbers, names and system users come from
 * userrules, called before saving and deleting.
 */
#include "users/tuserform.h"

#include "controls/find/findforms.h"
#include "controls/tzrdblistbox.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/datasetexport.h"
#include "framework/forms/tzrpagecontrol.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/inputlimit.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/printpreviews.h"
#include "users/accounts.h"
#include "users/tlogonrecordform.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <utility>

namespace zr::users {

using zr::fw::column;

namespace {

// The find condition and then kOrder follow this text, so found users come in number order.
const QString kFindBase = QStringLiteral("SELECT * FROM SYS_USER_TABLE WHERE ");
const QString kOrder = QStringLiteral(" ORDER BY USE_ID");
const QString kYes = QStringLiteral("是");

// A duplicate check on one column of SYS_USER_TABLE: the column is both the field compared and the
// key, and message is the text given for a clash.
zr::fw::TCheckData unique(const char16_t *field, const char16_t *message) {
  zr::fw::TCheckData c;
  const QString f = QString::fromUtf16(field);
  c.Items[0] = {f, f, {}, {}, QStringLiteral("C")};
  c.SelectSql = u"SELECT " % f % u" FROM SYS_USER_TABLE WHERE ";
  c.KeyField = f;
  c.Message = QString::fromUtf16(message);
  return c;
}

// Empty text when the dataset is closed or has no rows, so callers read the current row without
// checking first.
QString fieldText(zr::data::Dataset *ds, const char16_t *field) {
  if (!ds->isActive() || ds->isEmpty())
    return {};
  return ds->fieldByName(QString::fromUtf16(field))->asString();
}

QLabel *label(const char16_t *text, QWidget *parent) {
  return new QLabel(QString::fromUtf16(text), parent);
}

} // namespace

TUserForm::TUserForm(QWidget *owner)
    : zr::fw::TZRDForm(owner), m_rights(*zr::sql::Database::named(ZRChild->DataBaseName)) {
  setObjectName(QStringLiteral("UserForm"));
  setWindowTitle(QStringLiteral("用户管理"));
  setMinimumWidth(758);
  setFixedHeight(460);

  // ---- the users and their declarations
  Query->setTableName(QStringLiteral("SYS_USER_TABLE"), true);
  Query->setSql(QStringLiteral("SELECT  *  FROM  SYS_USER_TABLE "));
  // The declarations shared by the grid and the find dialog; SYS_USER and USE_PASSWORD stay
  // hidden, SYS_USER still being read by the grid's colouring and the save and delete checks.
  const zr::fw::TFieldsDataArray columns = {
      column(u"USE_ID"_qs).caption(u"用户编号"_qs).text().required().find(u"T"_qs).width(8),
      column(u"USE_NAME"_qs).caption(u"用户姓名"_qs).text().required().find(u"T"_qs).width(14),
      column(u"SYS_USER"_qs).caption(u"是否系统用户"_qs).text().hidden(),
      column(u"STOP_RIGHT"_qs)
          .caption(u"用户状态"_qs)
          .text()
          .required()
          .find(u"B"_qs)
          .values(u"有效;停用"_qs)
          .width(8),
      column(u"NOTE"_qs).caption(u"备注"_qs).text().width(24),
      column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text().width(10),
      column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date().width(12),
      column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text().width(10),
      column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date().width(12),
      column(u"USE_PASSWORD"_qs).caption(u"用户口令"_qs).text().hidden()};
  // Each of number and name must be unique within its own column; beforePost below checks each
  // against the other column.
  Query->SetDuplicateChecks({unique(u"USE_ID", u"用户编号重复"), unique(u"USE_NAME", u"用户名称重复")});
  // logon takes either text, so no user may answer to another's number or name
  Query->beforePost = [this](zr::data::Dataset &ds) {
    // userClash compares the trimmed texts: with another user numbered "A01", a user named "A01"
    // under number "B02" is refused.
    const QString clash = userClash(*ds.database(), fieldText(&ds, u"USE_ID"), fieldText(&ds, u"USE_NAME"));
    if (clash.isEmpty())
      return;
    zr::ui::ShowWarning(clash);
    // A message starting with 用户名称 concerns the name; any other means the number.
    Query->FocusField(clash.startsWith(u"用户名称") ? QStringLiteral("USE_NAME") : QStringLiteral("USE_ID"));
    // Abort stops the post, so the record stays in editing with the focus on the clashing field.
    throw zr::data::Abort();
  };
  Query->ActiveControl = QStringLiteral("ZRDBEdit1");
  // Defaults are taken again on each show, add and edit, because they copy the user, date and hash
  // of that moment.
  refreshDefaults();
  DS->onStateChange = [this] {
    // while a record is edited the arrows stay in the boxes; Enter alone moves on
    ZRChild->Options = Query->isEditing() ? zr::fw::moEnter : zr::fw::moEnter | zr::fw::moArrows;
    // an edited user keeps the number the rights are stored under
    const bool keepNumber = Query->state() == zr::data::State::Edit;
    if (keepNumber)
      ZRDBEdit1->setReadOnly(true);
    // The browse colour marks the locked number during Edit; any other state drops the style
    // sheet.
    ZRDBEdit1->setStyleSheet(keepNumber ? u"background: " % zr::db::colorName(zr::db::kDefaultBrowseColor)
                                        : QString());
  };

  PageControl1 = new zr::fw::TZRPageControl(Panel1);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->DataSources[0] = DS;
  PageControl1->QyMaster = Query;
  (new QVBoxLayout(Panel1))->addWidget(PageControl1);

  // ---- 用户列表
  SheetUser = new QWidget;
  SheetUser->setObjectName(QStringLiteral("SheetUser"));
  auto *userPage = new QVBoxLayout(SheetUser);
  auto *edits = new QGridLayout;
  userPage->addLayout(edits);
  // Each edit sits after its caption in the same row: the label at column col, the edit at col +
  // 1.
  auto dbEdit = [&](const char16_t *name, const char16_t *field, const char16_t *caption, int row, int col) {
    auto *e = new zr::controls::TZRDBEdit(SheetUser);
    e->setObjectName(QString::fromUtf16(name));
    e->setDataSource(Query, QString::fromUtf16(field));
    edits->addWidget(label(caption, SheetUser), row, col);
    edits->addWidget(e, row, col + 1);
    return e;
  };
  ZRDBEdit1 = dbEdit(u"ZRDBEdit1", u"USE_ID", u"用户编号", 0, 0);
  // user numbers are typed in upper case, within the column's width
  auto upper = [this] { zr::ui::limitInput(ZRDBEdit1, 6, true); };
  // The limit is applied now and again after each layout reset of the query.
  connect(Query, &zr::data::Dataset::layoutReset, this, upper);
  upper();
  ZRDBEdit2 = dbEdit(u"ZRDBEdit2", u"USE_NAME", u"用户姓名", 0, 2);
  ZRDBComboBox1 = new zr::controls::TZRDBComboBox(SheetUser);
  ZRDBComboBox1->setObjectName(QStringLiteral("ZRDBComboBox1"));
  ZRDBComboBox1->setComboStyle(zr::controls::TComboBoxStyle::csDropDownList);
  // The same two states as the values list of STOP_RIGHT; the drop-down list style admits no other
  // text.
  ZRDBComboBox1->addItems({QStringLiteral("有效"), QStringLiteral("停用")});
  ZRDBComboBox1->setDataSource(Query, QStringLiteral("STOP_RIGHT"));
  edits->addWidget(label(u"用户状态", SheetUser), 1, 0);
  edits->addWidget(ZRDBComboBox1, 1, 1);
  ZRDBEdit3 = dbEdit(u"ZRDBEdit3", u"NOTE", u"备注", 1, 2);
  DBGrid1 = new zr::controls::TZRNDBGrid(SheetUser);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->SetColumnList(columns);
  DBGrid1->setDataSource(Query);
  // system users stand out in the list
  DBGrid1->OnApplyCellAttr = [this](zr::controls::TZRNDBGrid *, zr::data::Field *, zr::controls::CellAttr &a,
                                    qint64 row, QStyle::State state) {
    // The column is looked up by name on each cell, so the colouring holds for whatever statement
    // the find sets; rows whose SYS_USER is not 是, or a query without that column, keep the grid's
    // own colours.
    const int sys = Query->fieldNames().indexOf(QStringLiteral("SYS_USER"));
    if (sys < 0 || Query->valueAt(row, sys).toString() != kYes)
      return;
    a.background = zr::fw::fromTColor(14090184);
    // A selected system row keeps the fixed background but takes a different text colour from the
    // black of unselected ones.
    a.foreground = (state & QStyle::State_Selected) ? zr::fw::fromTColor(15138790) : QColor(Qt::black);
  };
  userPage->addWidget(DBGrid1, 1);
  auto *accountRow = new QHBoxLayout;
  ButtonResetPassword = new QPushButton(QStringLiteral("重设口令"), SheetUser);
  ButtonResetPassword->setObjectName(QStringLiteral("ButtonResetPassword"));
  ButtonLogons = new QPushButton(QStringLiteral("登录记录"), SheetUser);
  ButtonLogons->setObjectName(QStringLiteral("ButtonLogons"));
  MinLengthBox = new QSpinBox(SheetUser);
  MinLengthBox->setObjectName(QStringLiteral("MinLengthBox"));
  MinLengthBox->setRange(0, 10); // a password box holds 10 characters; 0 switches the rule off
  MinLengthBox->setSpecialValueText(QStringLiteral("不限"));
  accountRow->addWidget(ButtonResetPassword);
  accountRow->addWidget(ButtonLogons);
  accountRow->addStretch();
  accountRow->addWidget(label(u"口令最短长度", SheetUser));
  accountRow->addWidget(MinLengthBox);
  userPage->addLayout(accountRow);
  PageControl1->addTab(SheetUser, QStringLiteral("用户列表"));
  connect(ButtonResetPassword, &QPushButton::clicked, this, &TUserForm::ResetPasswordClick);
  connect(ButtonLogons, &QPushButton::clicked, this, &TUserForm::LogonsClick);

  // ---- 用户权限
  SYS_COMPOSE_TABLEQuery = new zr::fw::TZRQuery(this);
  SYS_COMPOSE_TABLEQuery->setObjectName(QStringLiteral("SYS_COMPOSE_TABLEQuery"));
  SYS_COMPOSE_TABLEQuery->setDatabase(Query->database());
  SYS_COMPOSE_TABLEQuery->setSql(QStringLiteral("SELECT  *  FROM  SYS_COMPOSE_TABLE "));
  SYS_PROGRAM_TABLEQuery = new zr::fw::TZRQuery(this);
  SYS_PROGRAM_TABLEQuery->setObjectName(QStringLiteral("SYS_PROGRAM_TABLEQuery"));
  SYS_PROGRAM_TABLEQuery->setDatabase(Query->database());
  SYS_PROGRAM_TABLEQuery->setSql(
      QStringLiteral("SELECT  *  FROM  SYS_PROGRAM_TABLE   WHERE COMPOSE_ID = :COMPOSE_ID"));

  SheetUserRight = new QWidget;
  SheetUserRight->setObjectName(QStringLiteral("SheetUserRight"));
  auto *rightsPage = new QGridLayout(SheetUserRight);
  ZRDBListBoxUser = new zr::controls::TZRDBListBox(SheetUserRight);
  ZRDBListBoxUser->setObjectName(QStringLiteral("ZRDBListBoxUser"));
  // selectionCheck takes the user from Query's current row, the row this list box is bound to.
  ZRDBListBoxUser->setDataSource(Query, QStringLiteral("USE_NAME"));
  ZRDBComboBoxCompose = new zr::controls::TZRDBCursorComboBox(SheetUserRight);
  ZRDBComboBoxCompose->setObjectName(QStringLiteral("ZRDBComboBoxCompose"));
  ZRDBComboBoxCompose->setDataSource(SYS_COMPOSE_TABLEQuery, QStringLiteral("COMPOSE_NAME"));
  ZRDBListBoxProgram = new zr::controls::TZRDBListBox(SheetUserRight);
  ZRDBListBoxProgram->setObjectName(QStringLiteral("ZRDBListBoxProgram"));
  ZRDBListBoxProgram->setDataSource(SYS_PROGRAM_TABLEQuery, QStringLiteral("PROGRAM_NAME"));
  rightsPage->addWidget(label(u"用户列表", SheetUserRight), 0, 0);
  rightsPage->addWidget(ZRDBListBoxUser, 1, 0, 3, 1);
  rightsPage->addWidget(label(u"程序组", SheetUserRight), 0, 1);
  rightsPage->addWidget(ZRDBComboBoxCompose, 1, 1);
  rightsPage->addWidget(label(u"程序列表", SheetUserRight), 2, 1);
  rightsPage->addWidget(ZRDBListBoxProgram, 3, 1);

  Panel6 = new QWidget(SheetUserRight);
  Panel6->setObjectName(QStringLiteral("Panel6"));
  auto *panel6 = new QVBoxLayout(Panel6);
  auto *group = new QGroupBox(QStringLiteral("权限"), Panel6);
  auto *boxes = new QVBoxLayout(group);
  // Each box passes its UserRights index to boxClicked.
  auto check = [&](const char16_t *name, const char16_t *caption, int index) {
    auto *b = new QCheckBox(QString::fromUtf16(caption), group);
    b->setObjectName(QString::fromUtf16(name));
    boxes->addWidget(b);
    connect(b, &QCheckBox::clicked, this, [this, index](bool on) { boxClicked(index, on); });
    return b;
  };
  CB1 = check(u"CB1", u" 编辑", UserRights::kEdit);
  CB2 = check(u"CB2", u" 浏览", UserRights::kBrowse);
  CB3 = check(u"CB3", u" 打印", UserRights::kPrint);
  CB4 = check(u"CB4", u" 审核", UserRights::kVerify);
  CB5 = check(u"CB5", u" 资料", UserRights::kCurrency);
  // CB4 stays hidden, so the verify right cannot be clicked on this page.
  CB4->setVisible(false);
  panel6->addWidget(group);
  SpeedButton3 = new QPushButton(QStringLiteral("全选"), Panel6);
  SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
  SpeedButton4 = new QPushButton(QStringLiteral("反选"), Panel6);
  SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
  panel6->addWidget(SpeedButton3);
  panel6->addWidget(SpeedButton4);
  panel6->addStretch();
  rightsPage->addWidget(Panel6, 0, 2, 4, 1);
  auto *notice = label(u"有资料权限的操作人员可以提取和浏览电子文档和图片资料，有编辑和资料权限的可以保存和删"
                       u"除电子文档和图片资料。",
                       SheetUserRight);
  notice->setWordWrap(true);
  rightsPage->addWidget(notice, 4, 0, 1, 3);
  PageControl1->addTab(SheetUserRight, QStringLiteral("用户权限"));

  // Both buttons act on the rights loaded now; m_rights skips them when nothing is loaded, and
  // changeRights shows the boxes again afterwards.
  connect(SpeedButton3, &QPushButton::clicked, this,
          [this] { changeRights([this] { m_rights.selectAll(); }); });
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { changeRights([this] { m_rights.invert(); }); });
  // Choosing in either list only sets its flag; rights are read once both flags are set, and every
  // later choice then reloads.
  connect(ZRDBListBoxUser, &zr::controls::TZRDBListBox::entryChosen, this, [this] {
    m_userClicked = true;
    selectionCheck();
  });
  connect(ZRDBListBoxProgram, &zr::controls::TZRDBListBox::entryChosen, this, [this] {
    m_programClicked = true;
    selectionCheck();
  });
  connect(ZRDBComboBoxCompose, &zr::controls::TZRDBCursorComboBox::entryChosen, this,
          &TUserForm::composeChosen);
  connect(PageControl1, &QTabWidget::currentChanged, this, &TUserForm::pageChanged);

  // ---- find
  FindDialog = new zr::ctl::TFindSimpleFormDialog(this);
  FindDialog->SetColumnList(columns);
  // The statement of "show all": every user in number order.
  FindDialog->setShowAll(u"SELECT * FROM SYS_USER_TABLE   " % kOrder);

  Query->OpenData();
  try {
    // The spin box takes the stored length before its valueChanged handler is connected, so
    // loading writes nothing back; a failed read leaves the box at 0, shown as 不限.
    MinLengthBox->setValue(minimumPasswordLength(*Query->database()));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  connect(MinLengthBox, &QSpinBox::valueChanged, this, [this](int length) {
    // Each step of the box is stored at once; a failed store only warns, and the box keeps the new
    // value.
    if (!setMinimumPasswordLength(*Query->database(), length))
      zr::ui::ShowWarning(QStringLiteral("参数保存过程发生错误"));
  });
  SYS_COMPOSE_TABLEQuery->open();
  // Loads the programs of the group the compose query points at after opening, and clears the
  // boxes.
  composeChosen();
  PageControl1->setCurrentIndex(0);
}

TUserForm::~TUserForm() = default;

// Every right of the window is granted: only system users reach it.
void TUserForm::showEvent(QShowEvent *e) {
  zr::fw::TZRDForm::showEvent(e);
  // The user and working date may differ since the last show, so the defaults are taken again;
  // pageChanged then sets the toolbar for the page in view.
  refreshDefaults();
  pageChanged();
}

// The current user and the working date of the moment go into new and edited rows.
void TUserForm::refreshDefaults() {
  // Each default is one field with a fixed value of kind "A".
  auto fixed = [](const char16_t *field, const QString &value) {
    zr::fw::TInsertData d;
    d.FieldName = QString::fromUtf16(field);
    d.Value = value;
    d.Kind = QStringLiteral("A");
    return d;
  };
  Query->SetInsertDefaults(
      {fixed(u"USE_PASSWORD_HASH", m_newHash),
       fixed(u"PASSWORD_CHANGE", m_newHash.isEmpty() ? QString() : kYes),
       fixed(u"CREATE_NAME", zr::db::CurrentUserName), fixed(u"CREATE_DATE", zr::db::WorkingDate),
       fixed(u"STOP_RIGHT", QStringLiteral("有效")), fixed(u"SYS_USER", QStringLiteral("否"))});
  // EDIT_NAME and EDIT_DATE are stamped from the same user and working date as the insert
  // defaults.
  Query->SetEditStamps({{QStringLiteral("EDIT_NAME"), {}, zr::db::CurrentUserName},
                        {QStringLiteral("EDIT_DATE"), {}, zr::db::WorkingDate}});
}

void TUserForm::pageChanged() {
  // Only the user list page (index 0) edits users; on the rights page the record buttons are off.
  const bool list = PageControl1->currentIndex() == 0;
  for (QToolButton *b : {button_add, button_edit, button_delete, button_print, button_find})
    b->setEnabled(list);
  // Save and cancel are disabled on either page whenever the page changes.
  button_save->setEnabled(false);
  button_cancel->setEnabled(false);
  if (!list)
    selectionCheck(); // the rights shown are those of the user the list points at
}

void TUserForm::button_addClick() {
  // The new row's creation date is today rather than a working date set earlier.
  zr::db::WorkingDate = zr::db::today();
  // The new user's first password: random, kept only as its hash, shown once the row is saved
  // and changed at the first logon.
  try {
    m_newPassword =
        randomPassword(std::max(kRandomPasswordLength, minimumPasswordLength(*Query->database())));
    m_newHash = hashPassword(m_newPassword);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    // On a failure no row is added and no hash is pending.
    return;
  }
  // Must follow the hashing, since the defaults copy m_newHash when set.
  refreshDefaults();
  zr::fw::TZRDForm::button_addClick();
  // m_adding is true only if the framework really entered insert, so a refused add never shows a
  // password later.
  m_adding = Query->state() == zr::data::State::Insert;
}

void TUserForm::button_editClick() {
  zr::db::WorkingDate = zr::db::today();
  // A password pending from an add that was never saved is dropped.
  m_newPassword.clear();
  m_newHash.clear();
  refreshDefaults();
  zr::fw::TZRDForm::button_editClick();
  m_adding = false;
}

void TUserForm::button_saveClick() {
  ToolBar1->setFocus(Qt::OtherFocusReason); // the last editor writes its text
  if (!Query->isEditing())
    return;
  // The stored system users decide, so the check reads the database as well as the row's texts.
  if (const QString why =
          zr::users::userChangeRefusal(*Query->database(), fieldText(Query, u"USE_ID"),
                                       fieldText(Query, u"SYS_USER"), fieldText(Query, u"STOP_RIGHT"));
      !why.isEmpty()) {
    // the user stays able to log on: he is set back to "有效" and the save goes on
    zr::ui::ShowWarning(why);
    // Both the combo box and the field are set, so the editor and the row agree.
    ZRDBComboBox1->setCurrentText(QStringLiteral("有效"));
    Query->fieldByName(QStringLiteral("STOP_RIGHT"))->setValue(QStringLiteral("有效"));
  }
  // the checks compare what will be stored, so the blanks go first
  for (const QString &f : {QStringLiteral("USE_ID"), QStringLiteral("USE_NAME")}) {
    zr::data::Field *field = Query->fieldByName(f);
    // Only fields that change are written; " A01 " becomes "A01".
    if (field->asString() != field->asString().trimmed())
      field->setValue(field->asString().trimmed());
  }
  // Read before the base save, which can end the insert.
  const bool added = m_adding;
  zr::fw::TZRDForm::button_saveClick();
  // After a failed save m_adding and the pending password stay, so saving the same row again still
  // shows it.
  if (!Query->Saved || Query->isEditing())
    return;
  m_adding = false;
  if (!added)
    return;
  // The password is taken out of the member, so it is shown only once.
  const QString password = std::exchange(m_newPassword, QString());
  m_newHash.clear();
  // With the hash cleared, later insert defaults carry no hash and no PASSWORD_CHANGE until the
  // next add.
  refreshDefaults();
  zr::ui::prompter().message({this, QString::fromUtf16(zr::ui::kInfoCaption),
                              u"新用户的口令是: " % password % u' ', zr::ui::Icon::Information,
                              zr::ui::Buttons::Ok, false});
}

void TUserForm::ResetPasswordClick() {
  // No reset for an empty list or a row being edited.
  if (!Query->isActive() || Query->isEmpty() || Query->isEditing())
    return;
  const QString id = fieldText(Query, u"USE_ID");
  if (!zr::ui::Confirm(u"是否重新设置用户" % fieldText(Query, u"USE_NAME") % u"的口令"))
    return;
  QString password;
  try {
    auto &db = *Query->database();
    password = randomPassword(std::max(kRandomPasswordLength, minimumPasswordLength(db)));
    // A false result ends here without showing any password.
    if (!storePassword(db, id, password, true))
      return;
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  zr::ui::prompter().message({this, QString::fromUtf16(zr::ui::kInfoCaption),
                              u"用户的新口令是: " % password % u" ,用户登陆时必须修改口令",
                              zr::ui::Icon::Information, zr::ui::Buttons::Ok, false});
}

void TUserForm::LogonsClick() {
  // The form lives on the stack for the length of the modal run.
  TLogonRecordForm form(*Query->database(), this);
  zr::ui::execModal(form);
}

void TUserForm::button_deleteClick() {
  if (!Query->isActive() || Query->isEmpty())
    return;
  const QString id = fieldText(Query, u"USE_ID");
  // The list row's SYS_USER is checked first; deleteUser checks the stored row again.
  if (fieldText(Query, u"SYS_USER") == kYes) {
    zr::ui::ShowWarning(QStringLiteral("该用户是系统管理员，不能被删除"));
    return;
  }
  if (!zr::ui::Confirm(QStringLiteral("请确认是否删除")))
    return;
  try {
    // The database deletes first; the list loses the row only after that succeeds.
    if (const QString refusal = deleteUser(*Query->database(), id); !refusal.isEmpty()) {
      zr::ui::ShowWarning(refusal);
      return;
    }
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  // the row has gone from the table; the list forgets it without writing anything
  Query->remove();
  Query->commitUpdates();
}

void TUserForm::button_findClick() {
  // Cancelling the dialog leaves the list as it was.
  if (!FindDialog->Execute())
    return;
  Query->CloseData();
  // The statement is rebuilt from kFindBase each time, so conditions never pile up.
  Query->setSql(FindDialog->AllData() ? FindDialog->showAllStatement()
                                      : kFindBase + FindDialog->Condition() + kOrder);
  Query->OpenData();
}

void TUserForm::button_printClick() {
  PrintUserList();
}

void TUserForm::PrintUserList() {
  // The preview runs the list's current statement, so it prints the users the last find selected.
  zr::printing::PreviewUserList(this, Query->sql());
}

bool TUserForm::ExportUserList() {
  zr::workbook::TExcelFieldArray columns = {{QStringLiteral("USE_ID"), {}, QStringLiteral("用户编号")},
                                            {QStringLiteral("USE_NAME"), {}, QStringLiteral("用户姓名")},
                                            {QStringLiteral("STOP_RIGHT"), {}, QStringLiteral("用户状态")},
                                            {QStringLiteral("NOTE"), {}, QStringLiteral("备注")},
                                            {QStringLiteral("CREATE_DATE"), {}, QStringLiteral("建档日期")}};
  // Number, name, status, note and creation date are exported under their captions.
  return zr::fw::exportToExcel(this, Query, columns, QStringLiteral("用户列表"));
}

void TUserForm::closeEvent(QCloseEvent *e) {
  zr::fw::TZRDForm::closeEvent(e);
  // A close the base refused does no cleanup.
  if (!e->isAccepted())
    return;
  // rows kept per user outlive a deleted user until now
  try {
    removeRowsOfDeletedUsers(*zr::sql::Database::named(ZRChild->DataBaseName));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

// ---- rights page

void TUserForm::composeChosen() {
  // Closed first, so an empty group leaves the program list empty.
  SYS_PROGRAM_TABLEQuery->close();
  const QString group = fieldText(SYS_COMPOSE_TABLEQuery, u"COMPOSE_ID");
  // Any group change drops the loaded rights and disables the boxes until a program is loaded
  // again.
  clearRights();
  if (group.isEmpty())
    return;
  // COMPOSE_ID is bound as a number; text that is not a number binds 0.
  SYS_PROGRAM_TABLEQuery->setParam(QStringLiteral("COMPOSE_ID"), group.toInt());
  SYS_PROGRAM_TABLEQuery->open();
  // With both lists clicked before, the rights shown are those of the program query's current row
  // after opening.
  selectionCheck();
}

void TUserForm::selectionCheck() {
  // Until a user and a program have each been chosen once, nothing is read.
  if (!m_userClicked || !m_programClicked)
    return;
  // No user or no program leaves the boxes cleared and the panel disabled.
  if (Query->isEmpty() || !SYS_PROGRAM_TABLEQuery->isActive() || SYS_PROGRAM_TABLEQuery->isEmpty()) {
    clearRights();
    return;
  }
  const QString user = fieldText(Query, u"USE_ID");
  const QString group = fieldText(SYS_COMPOSE_TABLEQuery, u"COMPOSE_ID");
  const QString program = fieldText(SYS_PROGRAM_TABLEQuery, u"PROGRAM_ID");
  // The same user, group and program as loaded are not read again, as on returning to the page.
  if (m_rights.isLoaded() && user == m_rights.userId() && group.toInt() == m_rights.groupId() &&
      program.toInt() == m_rights.programId())
    return;
  try {
    // A blank number gives a message and leaves m_rights cleared, so reloadRights then disables
    // every box.
    if (const QString blank = m_rights.load(user, group, program); !blank.isEmpty())
      zr::ui::ShowWarning(blank);
  } catch (...) {
    // After a failed read no rights count as loaded.
    m_rights.clear();
    zr::db::HandleException(this, std::current_exception());
  }
  reloadRights();
}

QCheckBox *TUserForm::box(int index) const {
  switch (index) {
  // Each UserRights index maps to its box; any other index gets CB5.
  case UserRights::kEdit: return CB1;
  case UserRights::kBrowse: return CB2;
  case UserRights::kPrint: return CB3;
  case UserRights::kVerify: return CB4;
  default: return CB5;
  }
}

// The boxes as loaded: each enabled where the program offers its right.
void TUserForm::reloadRights() {
  // The panel is enabled even with nothing loaded; each box is then disabled on its own.
  Panel6->setEnabled(true);
  for (int index : UserRights::kBoxes)
    box(index)->setEnabled(m_rights.isLoaded() && m_rights.offered(index));
  showRights();
}

void TUserForm::clearRights() {
  m_rights.clear();
  // Unlike reloadRights, the boxes stay enabled here; the disabled panel alone blocks them.
  Panel6->setEnabled(false);
  for (int index : UserRights::kBoxes) {
    box(index)->setEnabled(true);
    box(index)->setChecked(false);
  }
}

void TUserForm::showRights() {
  for (int index : UserRights::kBoxes)
    box(index)->setChecked(m_rights.held(index));
}

void TUserForm::boxClicked(int index, bool checked) {
  // Clicks with nothing loaded are dropped.
  if (!m_rights.isLoaded())
    return;
  changeRights([&] { m_rights.set(index, checked); });
}

// Writes go to the user whose rights are shown; the boxes then show what is stored.
void TUserForm::changeRights(const std::function<void()> &change) {
  try {
    // A failed write is reported, and the boxes are shown again all the same.
    change();
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  // The boxes follow m_held rather than the click: checking edit also checks browse, and
  // unchecking browse while edit is held leaves it checked.
  showRights();
}

} // namespace zr::users
