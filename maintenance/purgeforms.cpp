/*
 * Holds the three dialogs behind the window's data deletion: a year prompt, a volume chooser that
 * builds and shows the condition to delete by, and the option chooser that runs the purges from
 * purge.h. TDeleteDataForm's OK branches on the checked radio button to deleteLoans,
 * deleteArchives or deleteAll. Each of these counts and asks first, then passes the deleting to
 * underProgress, which runs it under a progress window, turns a PurgeRefused or any other
 * exception into an error box, and otherwise shows the text the work returned. TDeleteArchivesForm
 * keeps category, find text, condition, order and row count as shared state: Button_findClick sets
 * them, refresh and countRows read them, and after the dialog is accepted the caller reads
 * condition() and rowCount().
 */
#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "catalogue/selecttextfieldvalue.h"
#include "catalogue/tselectarchivestypeform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "db/errortext.h"
#include "db/globals.h"
#include "db/rowcheck.h"
#include "db/sessions.h"
#include "framework/forms/listrefresh.h"
#include "framework/zrquery.h"
#include "maintenance/purge.h"
#include "maintenance/tdeletearchivesform.h"
#include "maintenance/tdeletedataform.h"
#include "maintenance/tyearform.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "platform/ui/tzrthread.h"
#include "records/volumelist.h"

#include <QtGui/QIntValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <climits>

namespace zr::maintenance {
namespace {

// All three dialogs work on this connection, looked up by its registered name on every call.
zr::sql::Database &database() {
  return *zr::sql::Database::named(QString::fromUtf16(zr::sql::kDatabaseName));
}

// An information box with no parent window, used for every "what was done" and "nothing to do"
// message here.
void inform(const QString &text) {
  zr::ui::prompter().message(
      {nullptr, QString::fromUtf16(zr::ui::kInfoCaption), text, zr::ui::Icon::Information});
}

// The stretch goes first so that both buttons sit at the right edge of the dialog.
QHBoxLayout *buttonRow(QPushButton *a, QPushButton *b) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(a);
  row->addWidget(b);
  return row;
}

} // namespace

TYearForm::TYearForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"删除年份输入窗口"_qs);
  // Max length 4, the 0..9999 validator and the input method switched off keep the field to short
  // digit strings. The real check is parseYear in Button_okClick, because the validator still lets
  // through something like "99".
  YearEdit = new QLineEdit(this);
  YearEdit->setMaxLength(4);
  YearEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
  YearEdit->setValidator(new QIntValidator(0, 9999, YearEdit));
  Button_ok = new QPushButton(u"确定"_qs, this);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  auto *l = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel(u"删除年份"_qs, this));
  row->addWidget(YearEdit);
  l->addLayout(row);
  l->addLayout(buttonRow(Button_ok, Button_Close));
  connect(Button_ok, &QPushButton::clicked, this, &TYearForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  // Enter moves on to the buttons.
  connect(YearEdit, &QLineEdit::returnPressed, this, [this] { Button_ok->setFocus(); });
}

void TYearForm::Button_okClick() {
  // An empty field and a malformed year get different warnings. For example, "99" passes the
  // validator, but parseYear wants four digits, so the second warning shows and focus returns to
  // the field.
  const QString text = YearEdit->text().trimmed();
  const std::optional<int> y = parseYear(text);
  if (text.isEmpty() || !y) {
    zr::ui::ShowWarning(text.isEmpty() ? u"必须输入删除数据的年份"_qs
                                       : u"错误的年份,正确的年份如2000年是:\"2000\""_qs);
    YearEdit->setFocus();
    return;
  }
  // The caller reads this through year() once exec returns Accepted.
  m_year = *y;
  accept();
}

TDeleteArchivesForm::TDeleteArchivesForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"档案删除窗口"_qs);
  Button_find = new QPushButton(u"查找"_qs, this);
  Button_sort = new QPushButton(u"排序"_qs, this);
  Button_ok = new QPushButton(u"确定"_qs, this);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_refresh = new QPushButton(u"刷新"_qs, this);
  Button_refresh->setObjectName(u"button_refresh"_qs);
  Label24 = new QLabel(u"查找条件："_qs, this);
  LabelCount = new QLabel(this);
  Query = new zr::fw::TZRQuery(this);
  Query->setObjectName(u"Query"_qs);
  // The grid lists volume rows from the same database that countRows and the purge use.
  Query->setDatabase(&database());
  Query->setTableName(QString::fromUtf16(zr::records::kVolumeTable), true);
  DBGrid = new zr::controls::TZRNDBGrid(this);
  DBGrid->setObjectName(u"DBGrid"_qs);
  DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid->setDataSource(Query);
  // The grid's column layout is looked up in this table under the current user and this form name.
  DBGrid->LayoutTable = u"SYS_ARCHIVE_DBGRID_TABLE"_qs;
  DBGrid->LayoutUserId = zr::db::CurrentUserId;
  DBGrid->LayoutFormName = u"DeleteArchivesForm"_qs;
  DBGrid->LayoutWithOrder = true;
  // a heading clicked orders the list as the sort button would
  DBGrid->OnSortByColumn = [this](const QString &order) {
    // A heading click goes through the same path as Button_sortClick: store the order, then reload
    // the list and the count.
    m_order = order;
    refresh();
  };
  auto *l = new QVBoxLayout(this);
  l->addWidget(Label24);
  l->addWidget(DBGrid, 1);
  l->addWidget(LabelCount);
  resize(900, 560);
  auto *row = new QHBoxLayout;
  row->addWidget(Button_find);
  row->addWidget(Button_sort);
  row->addWidget(Button_refresh);
  row->addStretch();
  row->addWidget(Button_ok);
  row->addWidget(Button_Close);
  l->addLayout(row);
  connect(Button_find, &QPushButton::clicked, this, &TDeleteArchivesForm::Button_findClick);
  connect(Button_sort, &QPushButton::clicked, this, &TDeleteArchivesForm::Button_sortClick);
  connect(Button_ok, &QPushButton::clicked, this, &TDeleteArchivesForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  // the count says what OK would delete: it is read again with the list
  zr::fw::TListRefresh::attach(this, Button_refresh)->AfterRefresh = [this] {
    // With no category chosen, refresh has already counted against the select-nothing condition,
    // so nothing more is counted here.
    if (!m_categoryId.isEmpty())
      countRows();
  };
  // Both callbacks are replaceable members. Button_findClick checks that each is set before
  // calling it, and each one returns false on cancel. This default opens the category chooser at
  // the root.
  chooseCategory = [this](QString *id, QString *name) {
    zr::catalogue::TSelectArchivesTypeForm chooser(this);
    chooser.Prepare(QString::fromUtf16(zr::catalogue::kRootId), QString::fromUtf16(zr::catalogue::kRootName));
    if (zr::ui::execModal(chooser) != QDialog::Accepted)
      return false;
    *id = chooser.SelectedId;
    *name = chooser.SelectedName;
    return true;
  };
  // The default find dialog reads m_columns and m_categoryId, so Button_findClick sets both to the
  // new category before calling it.
  findCondition = [this](QString *condition) {
    zr::ctl::TFindFormDialog dlg(this);
    dlg.Caption = u"档案"_qs;
    dlg.SetColumnList(m_columns);
    dlg.setShowAll(QString::fromUtf16(zr::records::kVolumeTable));
    dlg.PopupWindow = zr::catalogue::TextFieldValuePopup(this, [this] { return m_categoryId; });
    if (!dlg.Execute())
      return false;
    *condition = dlg.AllData() ? QString() : dlg.Conditions().join(QString());
    return true;
  };
  // No category is chosen yet, so this first refresh only counts and leaves the grid closed.
  refresh();
}

void TDeleteArchivesForm::countRows() {
  // This counts with the same condition that OK deletes by. m_rows is both the zero check in
  // Button_okClick and what rowCount gives the caller, and m_condition comes only from
  // volumeCondition.
  zr::sql::Query q(database(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE " % m_condition);
  m_rows = q.next() ? q.value(0).toLongLong() : 0;
  LabelCount->setText(u"共"_qs % QString::number(m_rows) % u"条档案记录"_qs);
}

void TDeleteArchivesForm::refresh() {
  countRows();
  // the list shows what OK would delete, in the order chosen
  Query->CloseData();
  if (m_categoryId.isEmpty())
    return;
  Query->SetColumnList(m_columns);
  // The find text and the category condition go in separately, and the order string is appended
  // exactly as the sort chooser or the heading produced it.
  Query->setSql(
      zr::records::VolumeListSql(m_columns, m_find, zr::catalogue::ArchiveTypeCondition(m_categoryId)) %
      m_order);
  Query->OpenData();
}

void TDeleteArchivesForm::Button_findClick() {
  QString id, name;
  if (!chooseCategory || !chooseCategory(&id, &name))
    return;
  // Choosing nothing or the root clears everything OK would delete. The condition becomes whatever
  // volumeCondition gives for no category, and the list and count are read again.
  if (id.isEmpty() || id == QStringView(zr::catalogue::kRootId)) {
    setWindowTitle(name % u"档案删除窗口");
    zr::ui::ShowWarning(u"必须选择一个档案类别"_qs);
    m_find.clear();
    m_categoryId.clear();
    m_condition = volumeCondition(QString(), QString());
    Label24->setText(u"查找条件："_qs);
    refresh();
    return;
  }
  // The find dialog speaks the new category's layout; until it is confirmed, the window (its
  // caption, its list and what OK deletes) stays with the category it had.
  const QString oldCategory = m_categoryId;
  const zr::fw::TFieldsDataArray oldColumns = m_columns;
  const QList<std::pair<QString, QString>> oldSorts = m_sorts;
  // The layout is only reloaded when the category changes. Picking the same category again keeps
  // the columns and sort choices from the last find.
  if (id != m_categoryId) {
    const auto layout = zr::catalogue::LoadLayout(database(), zr::catalogue::LayoutLevel::Volume, id);
    zr::catalogue::RememberCaptions(zr::catalogue::LayoutLevel::Volume, layout);
    const auto list = zr::records::BuildVolumeListColumns(layout);
    m_columns = list.columns;
    m_sorts.clear();
    for (int i = 0; i < list.sortFields.size(); ++i)
      m_sorts.append({u"按"_qs % list.sortCaptions.value(i) % u"排序"_qs, list.sortFields[i]});
  }
  m_categoryId = id;
  QString find;
  if (findCondition && !findCondition(&find)) {
    // On cancel, the three values changed above go back. m_find and m_condition were not touched
    // yet, so OK still deletes what the list shows.
    m_categoryId = oldCategory;
    m_columns = oldColumns;
    m_sorts = oldSorts;
    return;
  }
  setWindowTitle(name % u"档案删除窗口");
  // The find text is wrapped in brackets because volumeCondition expects it that way. A blank find
  // leaves m_find empty, and OK then asks about all the category's volumes instead of "these".
  m_find = find.trimmed().isEmpty() ? QString() : u'(' % find % u')';
  Label24->setText(u"查找条件：" % m_find);
  m_condition = volumeCondition(id, m_find);
  refresh();
}

void TDeleteArchivesForm::Button_sortClick() {
  const QList<std::pair<QString, QString>> fixed{{u"按档案编号排序"_qs, u"ARCHIVE_ID"_qs},
                                                 {u"按档案名称排序"_qs, u"ARCHIVE_NAME"_qs}};
  // Before any category has supplied sort fields, only number and name are offered. An empty
  // result means the chooser was cancelled.
  const QString order = zr::ctl::SortChooser(this, u"排序方式选择"_qs, m_sorts.isEmpty() ? fixed : m_sorts);
  if (order.isEmpty())
    return;
  m_order = order;
  refresh();
}

void TDeleteArchivesForm::Button_okClick() {
  // m_rows comes from the last count, so zero means the current condition selects nothing.
  if (m_rows == 0) {
    zr::ui::ShowWarning(u"没有要被删除的档案记录"_qs);
    return;
  }
  // What goes is counted and named first; volumes that are out stay and are named too.
  zr::records::VolumeHoldings holdings;
  QList<zr::records::OpenLoan> out;
  try {
    // The holdings are counted under NotLentCondition, so the numbers in the question leave out
    // lent volumes. out lists those lent volumes under the same condition. Any failure here ends
    // before the question is asked.
    holdings = zr::records::CountHoldings(database(), zr::records::NotLentCondition(m_condition));
    out = zr::records::OpenLoans(database(), m_condition);
  } catch (...) {
    zr::ui::ShowError(u"数据删除过程发生错误"_qs);
    return;
  }
  if (holdings.volumes == 0) {
    // Every selected volume is out, so the message counts them from out.
    zr::ui::ShowWarning(u"这 "_qs % QString::number(out.size()) % u" 个档案都已借出未归还，不能删除");
    return;
  }
  QString text = u"共 "_qs % QString::number(holdings.volumes) % u" 个档案，连同它们的 " %
                 holdings.describe(itemTitle(database())) % u"将被删除";
  if (!out.isEmpty()) {
    QStringList numbers;
    // At most ten lent volumes are named. For example, with 12 out, the first 10 numbers are
    // joined with "、" and "……" follows.
    for (const zr::records::OpenLoan &l : out.mid(0, 10))
      numbers << l.archiveId;
    text += u"\n其中 "_qs % QString::number(out.size()) % u" 个档案已借出未归还，不删除：" %
            numbers.join(u"、") % (out.size() > 10 ? u"……"_qs : QString());
  }
  const QString tail =
      u"(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复)"_qs;
  text += u'\n' % (m_find.isEmpty() ? u"是否要删除全部档案资料"_qs : u"是否要删除这些档案资料"_qs) % tail;
  // Accepting only closes the dialog. The caller runs the deletion with condition() and
  // rowCount().
  if (zr::ui::ConfirmDefaultNo(text))
    accept();
}

TDeleteDataForm::TDeleteDataForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"数据删除选择窗口"_qs);
  RadioGroup1 = new QGroupBox(this);
  RadioButtons = new QButtonGroup(this);
  auto *g = new QVBoxLayout(RadioGroup1);
  const QStringList items{u"删除指定年份的档案借阅纪录和档案归还纪录"_qs, u"删除指定条件的档案纪录"_qs,
                          u"删除全部档案资料"_qs};
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], RadioGroup1);
    // The button id is its index in items, which is the value the switch in Button_okClick
    // matches.
    RadioButtons->addButton(b, i);
    g->addWidget(b, 0, Qt::AlignLeft); // a click takes on its circle and text only
  }
  Button_ok = new QPushButton(u"确定"_qs, this);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  auto *l = new QVBoxLayout(this);
  l->addWidget(RadioGroup1);
  l->addLayout(buttonRow(Button_ok, Button_Close));
  connect(Button_ok, &QPushButton::clicked, this, &TDeleteDataForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDeleteDataForm::Button_okClick() {
  // checkedId gives -1 while no button is checked, which falls through to the warning.
  switch (RadioButtons->checkedId()) {
  case 0: return deleteLoans();
  case 1: return deleteArchives();
  case 2: return deleteAll();
  default: zr::ui::ShowWarning(u"必须选择删除选项"_qs);
  }
}

// Runs one option under the progress window and says what it did (the text work returns); the
// first failure ends it with the system's box.
template <typename F> static bool underProgress(QWidget *owner, F &&work) {
  // The progress window starts before the work and is stopped on every path before any message box
  // appears.
  zr::ui::TZRThread progress(owner);
  progress.Caption = u"正在删除数据....."_qs;
  progress.Kind = zr::ui::TOptionKind::Delete;
  progress.Start();
  QString done;
  try {
    // The work receives the progress window so that a purge can set its range and read its stop
    // flag.
    done = work(progress);
  } catch (const PurgeRefused &e) {
    progress.Stop();
    // A refusal carries the system's own message and is shown as it is. Any other exception gets
    // the general deletion error.
    zr::ui::ShowError(e.message);
    return false;
  } catch (...) {
    progress.Stop();
    zr::ui::ShowError(u"数据删除过程发生错误"_qs);
    return false;
  }
  progress.Stop();
  inform(done);
  return true;
}

// "删除了 3 个档案、6 个档案明细资料、4 个电子文档和图片资料、2 个借阅记录"
static QString deletedText(const PurgeCount &c, const QString &itemTitle) {
  return u"删除了 "_qs % QString::number(c.volumes) % u" 个档案、" % QString::number(c.items) % u" 个" %
         itemTitle % u"、" % QString::number(c.files) % u" 个电子文档和图片资料、" %
         QString::number(c.loans) % u" 个借阅记录";
}

// The lines of the message list: one per volume, its number and why.
static void showList(QWidget *owner, const QStringList &lines) {
  // An empty list shows no window at all.
  if (lines.isEmpty())
    return;
  zr::ui::TErrorMsgForm list(owner);
  for (const QString &l : lines)
    list.addLine(QString(l).replace(u'\n', u' '));
  zr::ui::execModal(list);
}

void TDeleteDataForm::deleteLoans() {
  TYearForm year(this);
  if (zr::ui::execModal(year) != QDialog::Accepted)
    return;
  // This warning comes before the count because countLoans and purgeLoans take returned loans
  // only.
  zr::ui::ShowWarning(u"如果借出的档案未归还，该档案借阅纪录就不能删除"_qs);
  const QString y = QString::number(year.year());
  qint64 n = 0;
  try {
    n = countLoans(database(), year.year());
  } catch (...) {
    zr::ui::ShowError(u"数据删除过程发生错误"_qs);
    return;
  }
  // With no returned loans for that year, the user is told so and never asked.
  if (n == 0) {
    inform(y % u"年没有已归还的档案借阅纪录，没有删除数据");
    return;
  }
  if (!zr::ui::ConfirmDefaultNo(u"是否删除"_qs % y % u"年的 " % QString::number(n) %
                                u" 条已归还的档案借阅纪录"))
    return;
  underProgress(this, [&](zr::ui::TZRThread &) -> QString {
    // The year object outlives the lambda, which takes it by reference, so the deletion uses the
    // year that was counted and confirmed.
    const PurgeCount c = purgeLoans(database(), year.year());
    return u"数据成功删除：删除了 "_qs % QString::number(c.loans) % u" 条档案借阅纪录";
  });
}

void TDeleteDataForm::deleteArchives() {
  TDeleteArchivesForm chooser(this);
  // This is an optional hook run on the chooser before it is shown.
  if (prepareArchivesForm)
    prepareArchivesForm(chooser);
  if (zr::ui::execModal(chooser) != QDialog::Accepted)
    return;
  // This is the chooser's last count. It serves as the progress maximum and is repeated in the
  // text when the run is stopped.
  const qint64 total = chooser.rowCount();
  QStringList kept;
  underProgress(this, [&](zr::ui::TZRThread &progress) -> QString {
    zr::sql::Database &db = database();
    const QString items = itemTitle(db);
    VolumePurge purge(db, items);
    // The count is clamped because the progress window takes an int. A count of 3,000,000,000
    // would show as 2147483647.
    progress.SetMax(int(std::min<qint64>(total, INT_MAX)));
    purge.setProgress([&](qint64 done) {
      progress.SetPosition(int(std::min<qint64>(done, INT_MAX)));
      // Returning false asks VolumePurge to stop after the volume it has just finished.
      return !progress.Stopped();
    });
    const VolumePurge::Result r = purge.run(chooser.condition());
    qint64 meanwhile = 0;
    for (const zr::records::CascadeOutcome &o : r.kept) {
      meanwhile += o.meanwhile ? 1 : 0;
      // Each kept volume is named by its archive number. When that row can no longer be found, the
      // record key is shown instead.
      zr::sql::Query q(db, u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :K"_qs);
      q.bind(u":K"_qs, o.key);
      const QString number = q.next() ? q.value(0).toString() : o.key;
      kept << u"档案编号 "_qs % number % u"：" % o.message;
    }
    QString said = (r.stopped ? u"删除已停止："_qs : u"数据成功删除："_qs) % deletedText(r.count, items);
    if (r.stopped)
      said += u"（共 "_qs % QString::number(total) % u" 个档案）";
    if (!kept.isEmpty())
      said += u"，"_qs % QString::number(kept.size()) % u" 个档案没有删除";
    if (meanwhile > 0)
      said += u"（"_qs % zr::db::ChangedMeanwhileCount(meanwhile) % u"）";
    return said;
  });
  // The list of kept volumes appears after the progress window has closed and the summary has been
  // shown.
  showList(this, kept);
}

void TDeleteDataForm::deleteAll() {
  zr::sql::Database &db = database();
  zr::records::VolumeHoldings h;
  QList<zr::records::OpenLoan> out;
  QString organisation;
  try {
    // Counts, lent volumes and the organisation name are all read before any question is asked,
    // and a failure here stops the option.
    h = zr::records::CountHoldings(db, {});
    out = zr::records::OpenLoans(db, {});
    zr::sql::Query q(db, u"SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE"_qs);
    organisation = q.next() ? q.value(0).toString().trimmed() : QString();
  } catch (...) {
    zr::ui::ShowError(u"数据删除过程发生错误"_qs);
    return;
  }
  if (!out.isEmpty()) {
    // Any lent volume refuses the whole deletion. The refusal's first line becomes the warning,
    // and its remaining lines, one per volume, go to the list.
    QStringList lines = openLoansRefusal(out).split(u'\n');
    zr::ui::ShowWarning(lines.takeFirst());
    showList(this, lines);
    return;
  }
  // said before the questions while others are on; the deletion itself asks again
  if (const zr::db::ExclusiveUse alone = zr::db::tryExclusive(db); !alone) {
    zr::ui::ShowWarning(alone.refusal());
    return;
  }
  // When all five counts are zero there is nothing to delete, so no question is asked.
  if (h.volumes == 0 && h.items == 0 && h.documents == 0 && h.pictures == 0 && h.loans == 0) {
    inform(u"没有档案资料，没有删除数据"_qs);
    return;
  }
  if (!zr::ui::ConfirmDefaultNo(u"删除全部档案资料(包括档案电子文档资料、档案借阅资料)：共 "_qs %
                                QString::number(h.volumes) % u" 个档案，连同它们的 " %
                                h.describe(itemTitle(db)) %
                                u"\n建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复"))
    return;
  // Asked a second time in words that cannot be given by a slip of the Enter key.
  const QString word = organisation.isEmpty() ? u"删除全部档案资料"_qs : organisation;
  // nullopt means the prompt was cancelled. Otherwise the trimmed text must equal the organisation
  // name, or the fixed phrase when no name is stored; for example, the name typed with a trailing
  // space still passes.
  const std::optional<QString> typed =
      zr::ui::AskText(u"全部档案资料删除后不能恢复。请输入单位名称“"_qs % word % u"”确认删除");
  if (!typed)
    return;
  if (typed->trimmed() != word) {
    zr::ui::ShowWarning(u"输入的单位名称不对，没有删除数据"_qs);
    return;
  }
  underProgress(this, [&](zr::ui::TZRThread &) -> QString {
    return u"数据成功删除："_qs % deletedText(purgeAll(db), itemTitle(db));
  });
}

} // namespace zr::maintenance
