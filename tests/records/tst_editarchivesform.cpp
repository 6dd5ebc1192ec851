// The volume editor driven as a clerk drives it, over a volume query set up as the browser sets
// up its own: captions and editors on screen, add with the category chooser, value lists and
// dates, the numbering scope of each mode, copy, category change, and the rows afterwards.
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "catalogue/tselectvalueform.h"
#include "catalogue/valuelists.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tdateform.h"
#include "records/teditarchivesform.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace zr::records;
using zr::controls::TZRDBComboEdit;
using zr::controls::TZRDBEdit;
using zr::fw::TZRQuery;

namespace {

const QString kTable = QStringLiteral("ZR_ARCHIVE_MASTER_TABLE");

// Chooses the category with this name below the chooser's top-level node; an empty name cancels.
zr::ui::ModalHandler chooseCategory(const QString &name) {
  return [name](QDialog &d) {
    auto *c = qobject_cast<zr::catalogue::TSelectArchivesTypeEditForm *>(&d);
    if (!c || name.isEmpty())
      return int(QDialog::Rejected);
    c->show();
    QTreeWidgetItem *top = c->ZRTreeView->topLevelItem(0);
    c->ZRTreeView->setCurrentItem(top);
    QTest::keyClick(c->ZRTreeView, Qt::Key_Right);
    for (int i = 0; i < top->childCount(); ++i)
      if (top->child(i)->text(0) == name)
        c->ZRTreeView->setCurrentItem(top->child(i));
    c->Button_ok->click();
    return c->result();
  };
}

} // namespace

class TestEditArchivesForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;
  TZRQuery *m_q = nullptr;
  bool m_auto = false;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList said() { return m_prompts->get().texts(); }
  static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

  void addVolume(const QString &key, const QString &type, const QString &number, const QString &name,
                 const QString &extra = {}) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
        u"CREATE_NAME,CREATE_DATE,EDIT_NAME,EDIT_DATE,TEXT_FIELD1,NUMBER_FIELD1) VALUES('" %
        key % u"','" % type % u"','" % number % u"','" % name %
        u"','原建档人','2020-01-02','原修改人','2020-02-03','" % extra % u"',12.5)");
  }

  // The browser's volume query with its declarations: the number check (left out in mode 3),
  // the key check, the generated key, stamps and, with automatic numbering, the year counter.
  void browserQuery(int mode, bool autoNumber) {
    m_auto = autoNumber;
    m_q = new TZRQuery(m_main.get());
    m_q->setDatabase(m_db);
    m_q->setTableName(kTable);
    m_q->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    m_q->NumberMonth = u"202403"_qs;
    using zr::fw::column;
    m_q->SetColumnList({column(u"ARCHIVE_ID"_qs).caption(u"档案编号"_qs),
                        column(u"ARCHIVE_NAME"_qs).caption(u"档案名称"_qs),
                        column(u"DATE_FIELD1"_qs).caption(u"档案日期"_qs).date(),
                        column(u"NUMBER_FIELD1"_qs).caption(u"数量"_qs).number(),
                        column(u"ARCHIVE_RECORD_ID"_qs).caption(u"ARCHIVE_RECORD_ID"_qs).required().hidden(),
                        column(u"ARCHIVE_TYPE_ID"_qs).caption(u"档案类别"_qs).required().hidden()});
    zr::fw::TCheckDataArray checks;
    if (mode != 3) {
      auto number = zr::fw::TCheckData::unique(kTable, u"ARCHIVE_ID"_qs, u"档案编号重复"_qs);
      number.RunAlways = autoNumber;
      checks << number;
    }
    auto key = zr::fw::TCheckData::unique(kTable, u"ARCHIVE_RECORD_ID"_qs, u"纪录编号重复"_qs);
    key.RunAlways = true;
    checks << key;
    m_q->SetDuplicateChecks(checks);
    zr::fw::TInsertDataArray defaults{zr::fw::TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs),
                                      zr::fw::TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                                      zr::fw::TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)};
    if (autoNumber)
      defaults << zr::fw::TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, {}, 10, u"Y"_qs);
    m_q->SetInsertDefaults(defaults);
    m_q->SetEditStamps(
        {zr::fw::TEditData::currentUser(u"EDIT_NAME"_qs), zr::fw::TEditData::workingDate(u"EDIT_DATE"_qs)});
    QVERIFY(m_q->OpenData());
  }

  TEditArchivesForm *open(EditorMode mode, int numbering, const QString &current = u"201001"_qs,
                          const QString &currentName = u"收文"_qs,
                          std::optional<zr::catalogue::Layout> layout = std::nullopt,
                          zr::fw::TRights rights = zr::fw::TRights::all()) {
    auto *f = new TEditArchivesForm(m_main.get());
    TEditArchivesSetup s;
    s.Query = m_q;
    s.Layout =
        layout ? *layout : zr::catalogue::LoadLayout(*m_db, zr::catalogue::LayoutLevel::Volume, u"201"_qs);
    s.TopCategoryId = u"201"_qs;
    s.TopCategoryName = u"文书档案"_qs;
    s.CurrentCategoryId = current;
    s.CurrentCategoryName = currentName;
    s.Rights = rights;
    s.AutoArchiveNumbering = m_auto;
    s.ArchiveIdCaption = u"档案编号"_qs;
    s.ArchiveNameCaption = u"档案名称"_qs;
    s.Mode = mode;
    s.NumberingMode = numbering;
    f->Setup(s);
    f->show();
    QApplication::setActiveWindow(f);
    return f;
  }

  // Types into an editor as the clerk does (Chinese text arrives whole from the input method).
  static void type(QWidget *w, const QString &text) {
    auto *e = qobject_cast<QLineEdit *>(w);
    QVERIFY(e);
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
    e->insert(text);
  }

  QString count() { return rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs).value(0); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::WorkingDate = u"2024-03-05"_qs;
    m_main = std::make_unique<QWidget>();
    m_main->show();
    for (const QString &n : {u"收文"_qs, u"发文"_qs})
      QVERIFY(zr::catalogue::AddArchiveType(*m_db, m_env->dataDir(), u"201"_qs, n, {}, u"管理员"_qs,
                                            u"2024-03-05"_qs)
                  .ok());
  }
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // Opened by a double-click on the default layout: the layout's editors on screen, the rest
  // out of reach; the banner follows the cursor as the moves go through the browser's rows.
  void shownByDoubleClick() {
    addVolume(u"A1"_qs, u"201001"_qs, u"0001"_qs, u"卷一"_qs, u"秘密"_qs);
    addVolume(u"A2"_qs, u"201002"_qs, u"0002"_qs, u"卷二"_qs);
    browserQuery(0, false);
    auto *f = open(EditorMode::Show, 0);
    QCOMPARE(f->windowTitle(), u"档案资料录入编辑窗口"_qs);
    QVERIFY(!m_q->isEditing());
    QCOMPARE(f->Label24->text(), u"文书档案 收文"_qs);
    QCOMPARE(f->slotLabel(1)->text(), u"档案编号"_qs);
    QCOMPARE(f->slotLabel(6)->text(), u"保密等级"_qs);
    QVERIFY(f->slotLabel(6)->isVisible());
    QVERIFY(!f->slotLabel(3)->isVisible());
    // "DT": the button edit, never both
    auto *list = qobject_cast<TZRDBComboEdit *>(f->editorNamed(u"ZRDBComboEdit_TEXT_FIELD1"_qs));
    QVERIFY(list->isVisible());
    QVERIFY(!f->editorNamed(u"ZRDBEdit_TEXT_FIELD1"_qs)->isVisible());
    QCOMPARE(list->text(), u"秘密"_qs);
    QCOMPARE(list->geometry(), QRect(264, 30, 135, 20));
    QCOMPARE(f->editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs)->geometry(), QRect(264, 10, 537, 20));
    QCOMPARE(f->editorNamed(u"ZRDBEdit_TEXT_NOTE"_qs)->geometry(), QRect(63, 50, 738, 20));
    // a column the layout does not place cannot be reached
    QVERIFY(!f->editorNamed(u"ZRDBEdit_NUMBER_FIELD1"_qs)->isVisible());
    QCOMPARE(f->editorNamed(u"ZRDBEdit_NUMBER_FIELD1"_qs)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f->ZRDBEdit41->text(), u"0001"_qs);
    QVERIFY(f->Button_Print->isHidden());
    QVERIFY(f->button_Ok->isHidden());
    QVERIFY(!f->Button_Type->isEnabled());
    QVERIFY(f->Button_Copy->isEnabled());
    f->button1_next->click();
    QCOMPARE(f->Label24->text(), u"文书档案 发文"_qs);
    QCOMPARE(f->ZRDBEdit41->text(), u"0002"_qs);
    f->button1_next->click();
    QCOMPARE(said(), QStringList{u"已到最后一个纪录"_qs});
    f->button1_first->click();
    QCOMPARE(f->Label24->text(), u"文书档案 收文"_qs);
    // editing enables the category button and the number editor takes the focus
    press(Qt::Key_F6);
    QVERIFY(m_q->isEditing());
    QVERIFY(f->Button_Type->isEnabled());
    QVERIFY(!f->Button_Copy->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), f->ZRDBEdit41);
    press(Qt::Key_F9);
    delete f;
    // without the add right neither add nor copy is offered
    zr::fw::TRights browseOnly;
    browseOnly.Browse = true;
    auto *g = open(EditorMode::Show, 0, u"201001"_qs, u"收文"_qs, std::nullopt, browseOnly);
    QVERIFY(!g->Button_add->isEnabled());
    QVERIFY(!g->Button_Copy->isEnabled());
    QVERIFY(!g->button_edit->isEnabled());
  }

  // Adding without a selected category asks for one; the value list and the date chooser fill
  // their columns; the saved row carries the category, the generated key and the stamps.
  void addThroughTheChooser() {
    QVERIFY(zr::catalogue::AddValue(*m_db, zr::catalogue::TextFieldValueList(u"TEXT_FIELD1"_qs), u"201"_qs,
                                    u"机密"_qs, u"管理员"_qs, u"2024-03-05"_qs));
    zr::db::VolumeFieldCaptions.insert(u"TEXT_FIELD1"_qs, u"保密等级"_qs);
    browserQuery(0, false);
    {
      zr::ui::ModalHandlerGuard cancel(chooseCategory({}));
      auto *f = open(EditorMode::Add, 0, u"G001"_qs, u"档案类别"_qs);
      QCOMPARE(said(), QStringList{u"必须选择一个档案类别"_qs});
      QVERIFY(!m_q->isEditing());
      delete f;
    }
    m_prompts->get().clear();
    QStringList windows;
    zr::ui::ModalHandlerGuard guard([&windows](QDialog &d) {
      windows << d.windowTitle();
      if (qobject_cast<zr::catalogue::TSelectArchivesTypeEditForm *>(&d))
        return chooseCategory(u"发文"_qs)(d);
      if (auto *v = qobject_cast<zr::catalogue::TSelectNewEditForm *>(&d)) {
        v->show();
        v->button_Ok->click();
        return v->result();
      }
      if (auto *c = qobject_cast<zr::ui::TDateForm *>(&d)) {
        c->setDate(QDate(2024, 3, 9));
        c->button_ok->click();
        return c->result();
      }
      return int(QDialog::Rejected);
    });
    auto *f = open(EditorMode::Add, 0, u"G001"_qs, u"档案类别"_qs);
    QVERIFY(m_q->isEditing());
    QCOMPARE(f->Label24->text(), u"文书档案 发文"_qs);
    QCOMPARE(f->CurrentCategoryId, u"201002"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), f->ZRDBEdit41);
    QTest::keyClicks(f->ZRDBEdit41, u"2024-17"_qs);
    type(f->editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs), u"关于'年度'计划"_qs);
    auto *list = qobject_cast<TZRDBComboEdit *>(f->editorNamed(u"ZRDBComboEdit_TEXT_FIELD1"_qs));
    list->setFocus();
    list->clickButton();
    QCOMPARE(list->text(), u"机密"_qs);
    // Enter in an empty date opens the chooser
    auto *date = qobject_cast<TZRDBComboEdit *>(f->editorNamed(u"ZRDBComboEdit_DATE_FIELD1"_qs));
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(date->text(), u"2024-03-09"_qs);
    QVERIFY(windows.contains(u"保密等级数据选择编辑窗口"_qs));
    press(Qt::Key_F8);
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    const QString d = zr::db::WorkingDate;
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, TEXT_FIELD1, DATE_FIELD1, CREATE_NAME, "
                  u"CREATE_DATE, EDIT_NAME FROM ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{u"201002|2024-17|关于'年度'计划|机密|2024-03-09|管理员|"_qs + d + u"|"});
    QVERIFY(rows(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE"_qs).value(0).startsWith(u'A'));
    QVERIFY(said().isEmpty());
  }

  // The required number and name, and a text longer than its column: each refused with the
  // focus on its editor, the record still being added, nothing cut and nothing written.
  void refusals() {
    browserQuery(0, false);
    auto *f = open(EditorMode::Add, 0);
    QVERIFY(m_q->isEditing());
    press(Qt::Key_F8);
    QCOMPARE(said(), QStringList{u"必须输入档案编号"_qs});
    QTRY_COMPARE(QApplication::focusWidget(), f->ZRDBEdit41);
    QTest::keyClicks(f->ZRDBEdit41, u"0001"_qs);
    press(Qt::Key_F8);
    QCOMPARE(said().last(), u"必须输入档案名称"_qs);
    auto *name = qobject_cast<TZRDBEdit *>(f->editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs));
    QTRY_COMPARE(QApplication::focusWidget(), name);
    // 91 Chinese characters are 182 bytes in a column of 180, pasted past the input limit
    const QString tooLong = QString(91, QChar(u'档'));
    name->setText(tooLong);
    press(Qt::Key_F8);
    QCOMPARE(said().last(), u"数据太大,不能保存数据"_qs);
    QVERIFY(m_q->isEditing());
    QCOMPARE(name->text(), tooLong);
    QCOMPARE(count(), u"0"_qs);
    // a value that reaches the record past the editor is refused by the engine in the same words
    m_q->fieldByName(u"ARCHIVE_NAME"_qs)->setValue(tooLong);
    name->link()->refresh();
    f->ZRDBEdit41->setFocus();
    press(Qt::Key_F8);
    QCOMPARE(said().last(), u"数据太大,不能保存数据"_qs);
    QVERIFY(m_q->isEditing());
    QCOMPARE(m_q->fieldByName(u"ARCHIVE_NAME"_qs)->asString(), tooLong);
    QCOMPARE(count(), u"0"_qs);
    name->setText(QString(90, QChar(u'档')));
    press(Qt::Key_F8);
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    QCOMPARE(rows(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{QString(90, QChar(u'档'))});
  }

  // A typed number is checked within the mode's scope: the whole archive, the top-level
  // category, the category, or not at all.
  void numberCheckPerMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("0: another top-level category") << 0 << u"202"_qs << u"档案编号重复"_qs;
    QTest::newRow("1: a sibling category") << 1 << u"201002"_qs << u"档案编号重复"_qs;
    QTest::newRow("1: the top-level category itself") << 1 << u"201"_qs << u"档案编号重复"_qs;
    QTest::newRow("1: another top-level category") << 1 << u"202"_qs << QString();
    QTest::newRow("2: the same category") << 2 << u"201001"_qs << u"档案编号重复"_qs;
    QTest::newRow("2: a sibling category") << 2 << u"201002"_qs << QString();
    QTest::newRow("3: the same category") << 3 << u"201001"_qs << QString();
  }
  void numberCheckPerMode() {
    QFETCH(int, mode);
    QFETCH(QString, category);
    QFETCH(QString, refusal);
    addVolume(u"A1"_qs, u"201001"_qs, u"0001"_qs, u"卷一"_qs);
    browserQuery(mode, false);
    auto *f = open(EditorMode::Add, mode, category, u"某类"_qs);
    QVERIFY(m_q->isEditing());
    QTest::keyClicks(f->ZRDBEdit41, u"0001"_qs);
    type(f->editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs), u"卷二"_qs);
    press(Qt::Key_F8);
    if (refusal.isEmpty()) {
      QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
      QCOMPARE(count(), u"2"_qs);
    } else {
      QCOMPARE(said(), QStringList{refusal});
      QVERIFY(m_q->isEditing());
      QTRY_COMPARE(QApplication::focusWidget(), f->ZRDBEdit41);
      QCOMPARE(count(), u"1"_qs);
    }
  }

  // The generated number counts within the mode's scope (mode 3 over the whole archive).
  void counterPerMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::newRow("0: whole archive") << 0 << u"2024000010"_qs;
    QTest::newRow("1: the top-level category") << 1 << u"2024000006"_qs;
    QTest::newRow("2: the category") << 2 << u"2024000001"_qs;
    QTest::newRow("3: whole archive") << 3 << u"2024000010"_qs;
  }
  void counterPerMode() {
    QFETCH(int, mode);
    QFETCH(QString, number);
    addVolume(u"A1"_qs, u"201001"_qs, u"2024000005"_qs, u"卷一"_qs);
    addVolume(u"A2"_qs, u"202"_qs, u"2024000009"_qs, u"卷二"_qs);
    browserQuery(mode, true);
    auto *f = open(EditorMode::Add, mode, u"201002"_qs, u"发文"_qs);
    QCOMPARE(f->ZRDBEdit41->text(), number);
    type(f->editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs), u"新卷"_qs);
    press(Qt::Key_F8);
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    QCOMPARE(rows(u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201002'"_qs),
             QStringList{number});
  }

  // Mend: a copy made after a double-click opening is checked in its own category's scope, not
  // in whatever scope the browser's checks were left with; it is stamped as a new volume.
  void copyAfterDoubleClick() {
    addVolume(u"A1"_qs, u"201001"_qs, u"0001"_qs, u"卷一"_qs, u"秘密"_qs);
    browserQuery(2, false);
    // an earlier editor left the checks scoped to another category
    auto checks = m_q->DuplicateChecks();
    checks[0].ExtraCondition = u" AND ARCHIVE_TYPE_ID = '202'"_qs;
    m_q->SetDuplicateChecks(checks);
    zr::db::CurrentUserName = u"张三"_qs;
    auto *f = open(EditorMode::Show, 2);
    QVERIFY(f->Button_Copy->isEnabled());
    f->Button_Copy->click();
    QVERIFY(m_q->isEditing());
    QCOMPARE(f->ZRDBEdit41->text(), u"0001"_qs);
    press(Qt::Key_F8);
    QCOMPARE(said(), QStringList{u"档案编号重复"_qs});
    QCOMPARE(count(), u"1"_qs);
    f->ZRDBEdit41->selectAll();
    QTest::keyClicks(f->ZRDBEdit41, u"0002"_qs);
    press(Qt::Key_F8);
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    const QString d = zr::db::WorkingDate;
    QCOMPARE(
        rows(u"SELECT ARCHIVE_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, TEXT_FIELD1, NUMBER_FIELD1, CREATE_NAME, "
             u"CREATE_DATE, EDIT_NAME, EDIT_DATE FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs),
        (QStringList{u"0001|201001|卷一|秘密|12.5|原建档人|2020-01-02|原修改人|2020-02-03"_qs,
                     u"0002|201001|卷一|秘密|12.5|张三|"_qs + d + u"||"}));
    const QStringList keys =
        rows(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    QCOMPARE(keys.value(0), u"A1"_qs);
    QCOMPARE(keys.value(1).size(), 16); // "A", the moment, three of the program run
  }

  // When the system fills numbers in, a copy gets the next number of its category's scope, as
  // an added volume does, and saves without a word; the original keeps its number.
  void copyTakesTheNextNumber_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::newRow("0: whole archive") << 0 << u"2024000010"_qs;
    QTest::newRow("1: the top-level category") << 1 << u"2024000008"_qs;
    QTest::newRow("2: the category") << 2 << u"2024000006"_qs;
  }
  void copyTakesTheNextNumber() {
    QFETCH(int, mode);
    QFETCH(QString, number);
    addVolume(u"A1"_qs, u"201001"_qs, u"2024000005"_qs, u"卷一"_qs, u"秘密"_qs);
    addVolume(u"A2"_qs, u"202"_qs, u"2024000009"_qs, u"卷二"_qs);
    addVolume(u"A3"_qs, u"201002"_qs, u"2024000007"_qs, u"卷三"_qs);
    browserQuery(mode, true);
    // the browser's node is another category than the copied volume's
    auto *f = open(EditorMode::Show, mode, u"201002"_qs, u"发文"_qs);
    QCOMPARE(f->ZRDBEdit41->text(), u"2024000005"_qs);
    f->Button_Copy->click();
    QVERIFY(m_q->isEditing());
    QCOMPARE(f->ZRDBEdit41->text(), number);
    press(Qt::Key_F8);
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    QCOMPARE(said(), QStringList());
    QCOMPARE(rows(u"SELECT ARCHIVE_ID || '/' || ARCHIVE_TYPE_ID || '/' || ARCHIVE_NAME FROM "
                  u"ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201001' ORDER BY ARCHIVE_ID"_qs),
             (QStringList{u"2024000005/201001/卷一"_qs, number + u"/201001/卷一"}));
  }

  // Mend: moving a volume to another category while keeping its number checks the number in
  // the new category's scope; a move that keeps the scope is not refused by the volume itself.
  void categoryChangeKeepsNumber_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("2: the number exists in the new category") << 2 << u"0001"_qs << u"档案编号重复"_qs;
    QTest::newRow("2: the number is free there") << 2 << u"0002"_qs << QString();
    QTest::newRow("1: same top-level category, same scope") << 1 << u"0002"_qs << QString();
    QTest::newRow("0: one scope for all") << 0 << u"0002"_qs << QString();
  }
  void categoryChangeKeepsNumber() {
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(QString, refusal);
    addVolume(u"A1"_qs, u"201001"_qs, u"0001"_qs, u"卷一"_qs);
    addVolume(u"A2"_qs, u"201002"_qs, number, u"卷二"_qs);
    browserQuery(mode, false);
    m_q->last();
    zr::db::CurrentUserName = u"李四"_qs;
    auto *f = open(EditorMode::Edit, mode);
    QVERIFY(m_q->isEditing());
    QCOMPARE(f->Label24->text(), u"文书档案 发文"_qs);
    zr::ui::ModalHandlerGuard guard(chooseCategory(u"收文"_qs));
    f->Button_Type->click();
    QCOMPARE(f->Label24->text(), u"文书档案 收文"_qs);
    press(Qt::Key_F8);
    if (!refusal.isEmpty()) {
      QCOMPARE(said(), QStringList{refusal});
      QVERIFY(m_q->isEditing());
      QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"_qs),
               QStringList{u"201002"_qs});
      return;
    }
    QVERIFY2(!m_q->isEditing(), qPrintable(said().join(u'|')));
    const QString d = zr::db::WorkingDate;
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID, ARCHIVE_ID, CREATE_NAME, EDIT_NAME, EDIT_DATE FROM "
                  u"ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"_qs),
             QStringList{u"201001|"_qs + number + u"|原建档人|李四|" + d});
  }

  // The mode needs a category and the volume has none.
  void scopeWithoutCategory() {
    addVolume(u"A1"_qs, QString(), u"0001"_qs, u"卷一"_qs);
    browserQuery(2, false);
    auto *f = open(EditorMode::Show, 2);
    f->button_edit->click();
    QCOMPARE(said(), QStringList{u"错误的档案类别"_qs});
    QVERIFY(!m_q->isEditing());
  }
};

QTEST_MAIN(TestEditArchivesForm)
#include "tst_editarchivesform.moc"
