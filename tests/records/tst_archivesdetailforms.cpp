// The item list and the item editor driven as a clerk drives them over a volume query set up as
// the browser's: numbering per volume, copy, moves between volumes, deleting one item or all of
// a volume with their attachment rows and files, and the windows the list opens.
#include "catalogue/fieldlayout.h"
#include "catalogue/numbering.h"
#include "catalogue/tsetarchivefieldform.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/tselectprinttableform.h"
#include "records/teditarchivesdetailform.h"
#include "records/tselectarchivesdetailform.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace zr::records;
using zr::fw::TZRQuery;

// Each slot gets a fresh environment from init: a new database holding the two volumes A1 (0001,
// 卷一) and A2 (0002, 卷二), an empty DataFile directory, and a fresh prompter. cleanup tears all of
// it down, so no rows, files or prompts carry over from one test to the next.
class TestArchivesDetailForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env's database, so it is valid only while m_env lives; init sets it again for
  // each test.
  zr::sql::Database *m_db = nullptr;
  // Records every text the forms show. Tests queue answers before an action that asks a question,
  // and clear it before an action whose prompts they compare.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  // Parent of every query and form the tests create, so resetting it in cleanup deletes them all.
  std::unique_ptr<QWidget> m_main;
  // Replaced by each openList call; m_main owns it, so the earlier one is never freed by hand.
  TZRQuery *m_volumes = nullptr;
  // Attachment files sit here under their row keys: "F" plus the item key for a file, "P" plus the
  // item key for a picture.
  QString m_files;
  // What the clerk does in the item editor each time the list opens it.
  std::function<void(TEditArchivesDetailForm &)> m_inEditor;
  // Titles of the editors the handler opened, in opening order, so a test can check the title the
  // list gave the editor.
  QStringList m_editorTitles;

  // The expected values below read each result row as its columns joined by '|', e.g.
  // "A1|0001|第一件|管理员".
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // Only the texts shown since the prompter was created or last cleared.
  QStringList said() { return m_prompts->get().texts(); }
  // The key goes to whichever widget has focus, so the target window must be active first;
  // openList and the editor handler both call setActiveWindow for this reason.
  static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

  // Reads the stored settings and writes them back with one flag changed, so the other numbering
  // settings keep their values.
  void setAutoItemNumbering(bool on) {
    zr::catalogue::NumberingSettings s = zr::catalogue::ReadNumberingSettings(*m_db);
    s.autoItemNumber = on;
    QVERIFY(zr::catalogue::WriteNumberingSettings(*m_db, s));
  }
  void addVolume(const QString &key, const QString &number, const QString &name) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('" %
        key % u"','201001','" % number % u"','" % name % u"')");
  }
  // An item with a file and a picture, each with its file in DataFile.
  void addItem(const QString &volume, const QString &key, const QString &number, const QString &name) {
    // The text and number values and the old creation and edit stamps let copyItem and
    // typedNumbersAndEdit tell source values from the new stamps.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
        u"DETAIL_ARCHIVE_NAME,DETAIL_TEXT_FIELD1,DETAIL_NUMBER_FIELD1,CREATE_NAME,CREATE_DATE,EDIT_NAME,"
        u"EDIT_DATE) VALUES('" %
        volume % u"','" % key % u"','" % number % u"','" % name %
        u"','甲类',3,'原建档人','2020-01-02','原修改人','2020-02-03')");
    // The attachment keys are "F"/"P" plus the item key, the same names the files get below, so
    // filesLeft shows which items still own files.
    m_db->exec(u"INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
               u"VALUES('F" %
               key % u"','" % key % u"','文件')");
    m_db->exec(u"INSERT INTO ZR_DARCHIVE_MASTER_PICTURE_TABLE(PICTURE_RECORD_ID,DETAIL_RECORD_ID,"
               u"PICTURE_TITLE_NAME) VALUES('P" %
               key % u"','" % key % u"','图片')");
    // Two one-byte files per item, so in deleteAllItems 121 items give 242 files.
    for (const QString &f : QStringList{u"F"_qs + key, u"P"_qs + key}) {
      QFile file(m_files + u'/' + f);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
  }
  // Sorted by name, so comparisons against lists such as {"FC2","PC2"} do not depend on directory
  // order.
  QStringList filesLeft() { return QDir(m_files).entryList(QDir::Files, QDir::Name); }

  // Returns nullptr when the volume query fails to open. Ordering by ARCHIVE_ID makes 0001 the
  // first volume and 0002 the one the next move reaches.
  TSelectArchivesDetailForm *openList(zr::fw::TRights rights = zr::fw::TRights::all()) {
    m_volumes = new TZRQuery(m_main.get());
    m_volumes->setDatabase(m_db);
    m_volumes->setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
    m_volumes->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    if (!m_volumes->OpenData())
      return nullptr;
    auto *f = new TSelectArchivesDetailForm(m_main.get());
    TSelectArchivesDetailSetup s;
    s.VolumeQuery = m_volumes;
    s.TopCategoryId = u"201"_qs;
    s.ArchiveIdCaption = u"档案编号"_qs;
    s.ArchiveNameCaption = u"档案名称"_qs;
    s.Rights = rights;
    f->Setup(s);
    f->show();
    // Makes the list the active window, so key presses sent through press reach its shortcuts.
    QApplication::setActiveWindow(f);
    return f;
  }

  // The item editor, opened by the list, runs the clerk's steps and is closed.
  std::unique_ptr<zr::ui::ModalHandlerGuard> editorHandler() {
    // Only the item editor is driven; any other modal dialog is rejected at once. The handler's
    // return value becomes the result of the dialog's exec.
    return std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      auto *e = qobject_cast<TEditArchivesDetailForm *>(&d);
      if (!e)
        return int(QDialog::Rejected);
      // Recorded before the clerk's steps run.
      m_editorTitles << e->windowTitle();
      e->show();
      QApplication::setActiveWindow(e);
      if (m_inEditor)
        m_inEditor(*e);
      // Closing through the button, whatever the steps did, lets the list go on; the editor's own
      // result is handed back to it.
      e->button_close->click();
      return e->result();
    });
  }

  // Adds an item: its name typed, saved with F8; the number as the editor offered it.
  QString addThroughEditor(TSelectArchivesDetailForm *f, const QString &name) {
    // Captured by reference and filled while the click below runs the handler.
    QString offered;
    m_inEditor = [&](TEditArchivesDetailForm &e) {
      // Read before anything is typed, so it is the number the editor proposed, empty when nothing
      // was proposed.
      offered = e.ZRDBEdit41->text();
      auto *n = qobject_cast<QLineEdit *>(e.placedEditor(u"DETAIL_ARCHIVE_NAME"_qs));
      n->setFocus();
      n->insert(name);
      // F8 saves the item in the editor.
      press(Qt::Key_F8);
    };
    // The click opens the editor modally, so the handler has finished and offered is set by the
    // time the click returns.
    f->button_add->click();
    return offered;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registered by name so that forms looking the database up by name get this test's database.
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // These globals reach the forms: the user name becomes CREATE_NAME or EDIT_NAME, WorkingDate
    // the stamp dates, and ItemTitle the start of the window titles, e.g. ItemTitle plus "显示窗口".
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserId = u"S1"_qs;
    // Not a system user, so the layout button is hidden and the layout is refused until
    // linkedWindows sets this to true.
    zr::db::CurrentUserIsSystem = false;
    zr::db::WorkingDate = u"2024-03-05"_qs;
    zr::db::ItemTitle = u"档案明细资料"_qs;
    // The forms look for attachment files in DataFile under this directory, which is where m_files
    // points.
    zr::db::ProgramDirectory = m_env->root();
    m_files = m_env->root() + u"/DataFile";
    QDir().mkpath(m_files);
    m_main = std::make_unique<QWidget>();
    m_main->show();
    // Clear the editor steps and recorded titles left by the previous test.
    m_inEditor = nullptr;
    m_editorTitles.clear();
    addVolume(u"A1"_qs, u"0001"_qs, u"卷一"_qs);
    addVolume(u"A2"_qs, u"0002"_qs, u"卷二"_qs);
  }
  // Deletes the widgets first, then runs the deferred deletions, while the database is still
  // registered and open. Only after that are the name, the prompter and the environment released.
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // Automatic item numbers start at 0001 in every volume; the moves walk the browser's volumes
  // and reload their items; a number typed twice in one volume is refused, in two volumes not.
  void numberingPerVolume() {
    // With automatic numbering the editor proposes each number; the other tests leave it off.
    setAutoItemNumbering(true);
    auto *f = openList();
    QVERIFY(f);
    auto editing = editorHandler();
    QCOMPARE(f->windowTitle(), u"档案明细资料显示窗口"_qs);
    QCOMPARE(f->Label240->text(), u"档案编号: 0001  档案名称: 卷一"_qs);
    QVERIFY(f->button_Ok->isHidden()); // the layout is the system users' business
    QCOMPARE(f->button_find->text(), u"导入Excel"_qs);
    // The editor proposes 0001 in an empty volume, and 0002 once 0001 is saved.
    QCOMPARE(addThroughEditor(f, u"第一件"_qs), u"0001"_qs);
    QCOMPARE(m_editorTitles.value(0), u"档案明细资料录入编辑窗口"_qs);
    QCOMPARE(addThroughEditor(f, u"第二件"_qs), u"0002"_qs);
    QCOMPARE(f->Query->recordCount(), 2);
    // Moves the browser's volume query to A2; the list reloads, showing the new heading and none
    // of A1's items.
    f->button1_next->click();
    QCOMPARE(f->Label240->text(), u"档案编号: 0002  档案名称: 卷二"_qs);
    QCOMPARE(f->Query->recordCount(), 0);
    // Numbering counts per volume, so A2 starts again at 0001.
    QCOMPARE(addThroughEditor(f, u"另一卷的第一件"_qs), u"0001"_qs);
    // A2 is the last volume: the move only prompts, and the heading and items stay A2's.
    f->button1_next->click();
    QCOMPARE(said(), QStringList{u"已到最后一个纪录"_qs});
    QCOMPARE(f->Query->recordCount(), 1);
    QCOMPARE(f->Label240->text(), u"档案编号: 0002  档案名称: 卷二"_qs);
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, CREATE_NAME FROM "
                  u"ZR_ARCHIVE_DETAIL_TABLE ORDER BY ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID"_qs),
             (QStringList{u"A1|0001|第一件|管理员"_qs, u"A1|0002|第二件|管理员"_qs,
                          u"A2|0001|另一卷的第一件|管理员"_qs}));
    // back in the first volume a typed number already there is refused, naming the layout's caption
    f->button1_first->click();
    // Back in A1 the list shows its two items again.
    QCOMPARE(f->Query->recordCount(), 2);
    m_prompts->get().clear();
    // Overwrites the proposed number with 0002, which A1 already has. F8 is refused, the editor
    // stays in editing with focus back on the number, and F9 cancels the unsaved item.
    m_inEditor = [](TEditArchivesDetailForm &e) {
      e.ZRDBEdit41->selectAll();
      QTest::keyClicks(e.ZRDBEdit41, u"0002"_qs);
      auto *n = qobject_cast<QLineEdit *>(e.placedEditor(u"DETAIL_ARCHIVE_NAME"_qs));
      n->insert(u"重号"_qs);
      press(Qt::Key_F8);
      QVERIFY(e.DataSet->isEditing());
      QTRY_COMPARE(QApplication::focusWidget(), e.ZRDBEdit41);
      press(Qt::Key_F9);
    };
    f->button_add->click();
    QCOMPARE(said(), QStringList{u"资料编号重复"_qs});
    // Still three items: the refused one was not written.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"3"_qs});
  }

  // Without automatic numbering the number is typed and required; editing stamps the editor.
  void typedNumbersAndEdit() {
    // Auto numbering stays off here, so the editor proposes no number.
    addItem(u"A1"_qs, u"C1"_qs, u"0007"_qs, u"旧名"_qs);
    auto *f = openList();
    auto editing = editorHandler();
    // Saving with an empty number is refused and the record stays in Insert; F9 cancels it.
    m_inEditor = [](TEditArchivesDetailForm &e) {
      QVERIFY(e.DataSet->isEditing());
      QCOMPARE(e.ZRDBEdit41->text(), QString());
      press(Qt::Key_F8);
      QCOMPARE(e.DataSet->state(), zr::data::State::Insert);
      press(Qt::Key_F9);
    };
    f->button_add->click();
    QCOMPARE(said(), QStringList{u"必须输入资料编号"_qs});
    // A different user from the item's creator, so the edit stamp can be told from the creation
    // stamp.
    zr::db::CurrentUserName = u"李四"_qs;
    m_inEditor = [](TEditArchivesDetailForm &e) {
      QCOMPARE(e.DataSet->state(), zr::data::State::Edit);
      QTRY_COMPARE(QApplication::focusWidget(), e.ZRDBEdit41);
      auto *n = qobject_cast<QLineEdit *>(e.placedEditor(u"DETAIL_ARCHIVE_NAME"_qs));
      n->setFocus();
      n->selectAll();
      n->insert(u"新名"_qs);
      press(Qt::Key_F8);
      QVERIFY(!e.DataSet->isEditing());
    };
    f->button_edit->click();
    // Only the edit stamp changes: CREATE_NAME keeps the fixture's value, and EDIT_NAME and
    // EDIT_DATE take the current user and working date.
    QCOMPARE(
        rows(
            u"SELECT DETAIL_ARCHIVE_NAME, CREATE_NAME, EDIT_NAME, EDIT_DATE FROM ZR_ARCHIVE_DETAIL_TABLE"_qs),
        QStringList{u"新名|原建档人|李四|"_qs + zr::db::WorkingDate});
  }

  // A copied item: a new key, with automatic numbering the next number, every other value the
  // source's, and the copying user and working date as its creation stamps.
  void copyItem() {
    setAutoItemNumbering(true);
    addItem(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"原件"_qs);
    auto *f = openList();
    auto editing = editorHandler();
    zr::db::CurrentUserName = u"张三"_qs;
    m_inEditor = [](TEditArchivesDetailForm &e) {
      QVERIFY(!e.DataSet->isEditing()); // a double-click only shows the item
      QCOMPARE(e.ZRDBEdit41->text(), u"0001"_qs);
      QCOMPARE(e.Button_Copy->text(), u"档案明细资料复制"_qs);
      QVERIFY(e.Button_Copy->isEnabled());
      e.Button_Copy->click();
      QCOMPARE(e.DataSet->state(), zr::data::State::Insert);
      // The copy gets the next free number in the volume: 0001 exists, so 0002.
      QCOMPARE(e.ZRDBEdit41->text(), u"0002"_qs);
      press(Qt::Key_F8);
      QVERIFY(!e.DataSet->isEditing());
    };
    // Opens the editor on the current row the same way a double-click on the grid does.
    f->DBGridDblClick();
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
    const QString d = zr::db::WorkingDate;
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, DETAIL_TEXT_FIELD1, "
                  u"DETAIL_NUMBER_FIELD1, CREATE_NAME, CREATE_DATE, EDIT_NAME, EDIT_DATE FROM "
                  u"ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs),
             (QStringList{u"A1|0001|原件|甲类|3|原建档人|2020-01-02|原修改人|2020-02-03"_qs,
                          u"A1|0002|原件|甲类|3|张三|"_qs + d + u"||"}));
    const QStringList keys =
        rows(u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs);
    // The copy's key starts with 'C' and is 16 characters long, e.g. unlike the fixture's "C1".
    QVERIFY(keys.value(1).startsWith(u'C') && keys.value(1).size() == 16);
  }

  // Deleting one item takes its attachment rows and their files with it, and nothing else; a
  // failing step keeps the item whole with its files.
  void deleteOneItem() {
    addItem(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"甲"_qs);
    addItem(u"A1"_qs, u"C2"_qs, u"0002"_qs, u"乙"_qs);
    auto *f = openList();
    QCOMPARE(f->Query->recordCount(), 2);
    // F7 asks first; answering No leaves both items.
    m_prompts->get().queueAnswer(zr::ui::Answer::No);
    press(Qt::Key_F7);
    QCOMPARE(said(), QStringList{u"请确认是否删除 ?"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"2"_qs});
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    f->button_delete->click();
    // C1 goes with its file and picture rows and its two files; C2 and its files stay.
    QCOMPARE(f->Query->recordCount(), 1);
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"C2"_qs});
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"C2"_qs});
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs),
             QStringList{u"C2"_qs});
    QCOMPARE(filesLeft(), (QStringList{u"FC2"_qs, u"PC2"_qs}));
    // the item row refuses to go: its attachment rows and files stay too
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Delete, u"ZR_ARCHIVE_DETAIL_TABLE"_qs),
             QString());
    m_prompts->get().clear();
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    f->button_delete->click();
    // Two prompts: the confirmation, then the error.
    QCOMPARE(said().size(), 2);
    QVERIFY(said().last().contains(u"删除过程发生错误"));
    // Nothing of C2 is gone, neither rows nor files.
    QCOMPARE(f->Query->recordCount(), 1);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"1"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs), QStringList{u"1"_qs});
    QCOMPARE(filesLeft(), (QStringList{u"FC2"_qs, u"PC2"_qs}));
  }

  // "批量删除": every item of the volume with its attachments in one unit; a failure deletes
  // nothing; the other volume's items stay.
  void deleteAllItems() {
    // Items C10001 to C10120 numbered 0001 to 0120, e.g. i = 77 gives key C10077 and number 0077;
    // C2 belongs to A2.
    for (int i = 1; i <= 120; ++i)
      addItem(u"A1"_qs, u"C1"_qs + QString::number(i).rightJustified(4, u'0'),
              QString::number(i).rightJustified(4, u'0'), u"件"_qs);
    addItem(u"A2"_qs, u"C2"_qs, u"0001"_qs, u"别卷"_qs);
    auto *f = openList();
    QCOMPARE(f->Query->recordCount(), 120);
    QVERIFY(f->Button_AllDelete->isEnabled());
    // Only C10077's picture row refuses deletion, so the failure comes partway through the
    // volume's items.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Delete, u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs,
                                    u"DETAIL_RECORD_ID"_qs, u"C10077"_qs),
             QString());
    f->Button_AllDelete->click();
    QCOMPARE(said(),
             (QStringList{
                 u"该档案的明细删除时，档案明细的电子文件也同时被删除，是否开始删除该档案的全部档案明细 ?"_qs,
                 u"数据删除过程发生错误"_qs}));
    // All 121 items, their attachment rows and all 242 files are still there: the failure undid
    // everything.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"121"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"121"_qs});
    QCOMPARE(filesLeft().size(), 242);
    // Lifts the refusal so the second run can finish.
    QCOMPARE(zr::test::allowWrites(*m_db, zr::test::Write::Delete, u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs),
             QString());
    m_prompts->get().clear();
    f->Button_AllDelete->click();
    QCOMPARE(said().last(), u"数据删除完成"_qs);
    QCOMPARE(f->Query->recordCount(), 0);
    // Only A2's item and its attachments and files remain.
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"C2"_qs});
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"C2"_qs});
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs),
             QStringList{u"C2"_qs});
    QCOMPARE(filesLeft(), (QStringList{u"FC2"_qs, u"PC2"_qs}));
  }

  // The attachments, the import and the layout: what each button needs and what it hands over.
  void linkedWindows() {
    zr::fw::TLinkedWindowArgs seen;
    QString seenName;
    // Each handler records the arguments the list passes and which window was asked for.
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailFileForm"_qs, [&](const zr::fw::TLinkedWindowArgs &a) {
      seen = a;
      seenName = u"file"_qs;
    });
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailExcelIntoForm"_qs,
                                 [&](const zr::fw::TLinkedWindowArgs &a) {
                                   seen = a;
                                   seenName = u"excel"_qs;
                                 });
    // An empty handler: the picture button then reports the function as not installed.
    zr::fw::RegisterLinkedWindow(u"SelectArchiveDetailPictureForm"_qs, {});
    zr::fw::TRights noAttachments = zr::fw::TRights::all();
    // Without Currency rights both attachment buttons are disabled.
    noAttachments.Currency = false;
    auto *g = openList(noAttachments);
    QVERIFY(!g->button_Picture->isEnabled());
    QVERIFY(!g->button_File->isEnabled());
    delete g;
    auto *f = openList();
    // with no items
    f->button_edit->click();
    f->button_Picture->click();
    f->button_File->click();
    QCOMPARE(said(), (QStringList{u"没有档案明细资料"_qs, u"没有档案明细资料,不能有档案明细资料图片资料"_qs,
                                  u"没有档案明细资料,不能有档案明细资料电子文档"_qs}));
    m_prompts->get().clear();
    // The row is written straight to the database, so the list does not show it until something
    // reloads it.
    addItem(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"甲"_qs);
    // F10 opens the import; on return the list reloads and the new item appears.
    press(Qt::Key_F10); // the import keeps its key
    QCOMPARE(seenName, u"excel"_qs);
    QCOMPARE(seen.volumeKey, u"A1"_qs);
    QCOMPARE(seen.topCategoryId, u"201"_qs);
    QCOMPARE(seen.query, f->Query);
    QCOMPARE(f->Query->recordCount(), 1); // reloaded after the import
    f->button_File->click();
    QCOMPARE(seenName, u"file"_qs);
    // The attachment window gets the item-level captions, not the volume captions given in Setup.
    QCOMPARE(seen.idCaption, u"资料编号"_qs);
    QCOMPARE(seen.nameCaption, u"资料名称"_qs);
    QVERIFY(seen.rights.Add);
    QVERIFY(f->button_File->isEnabled());
    f->button_Picture->click();
    QCOMPARE(said(), QStringList{u"该功能尚未安装"_qs});
    QVERIFY(f->button_Picture->isEnabled());
    // the layout: refused to other users; a system user's change reshapes the list
    f->button_OkClick();
    QCOMPARE(said().last(), u"只有系统管理员才能设置"_qs);
    zr::db::CurrentUserIsSystem = true;
    // Plays the layout dialog: saves a text-field slot captioned 密级 at item level and reports the
    // outcome through Changed.
    zr::ui::ModalHandlerGuard layout([this](QDialog &d) {
      auto *l = qobject_cast<zr::catalogue::TSetArchiveDetailFieldForm *>(&d);
      if (!l)
        return int(QDialog::Rejected);
      zr::catalogue::SlotChoice c;
      c.caption = u"密级"_qs;
      c.field = u"DETAIL_TEXT_FIELD1"_qs;
      c.inputMode = 0;
      // the fixture's items hold values in the column from before: the user lets them go
      const auto out = zr::catalogue::SaveSlot(*m_db, zr::catalogue::LayoutLevel::Item, u"201"_qs, 3, {}, c,
                                               [](const QString &) { return true; });
      l->Changed = out.ok();
      return int(QDialog::Accepted);
    });
    // After a changed layout the list keeps its title, shows the new column and still holds its
    // item.
    f->button_OkClick();
    QCOMPARE(f->windowTitle(), u"档案明细资料显示窗口"_qs);
    QVERIFY(f->layout().find(u"DETAIL_TEXT_FIELD1"_qs));
    const int col = f->DBGrid->columnOf(u"DETAIL_TEXT_FIELD1"_qs);
    QVERIFY(col >= 0);
    QVERIFY(!f->DBGrid->isColumnHidden(col));
    QCOMPARE(f->Query->recordCount(), 1);
    // Registers empty handlers again, so no handler holding this test's locals stays behind.
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailFileForm"_qs, {});
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailExcelIntoForm"_qs, {});
  }

  // F11: the print selection over the volume (M) and its items (D), the items' fields after the
  // volume's 40 in the browser's shared list, the item query exported with the volume's heading.
  void printing() {
    addItem(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"甲"_qs);
    // The 86 slots are shared with the volume, which owns the first 40; only slot 0 is filled
    // here.
    zr::fw::TPrintFieldsArray linked(86);
    linked[0] = {u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"M"_qs, true, true};
    QStringList seen;
    zr::ui::ModalHandlerGuard guard([&seen](QDialog &d) {
      auto *p = qobject_cast<zr::printing::TSelectPrintTableForm *>(&d);
      if (!p)
        return int(QDialog::Rejected);
      seen << p->Title1 << p->PrintIndex << QString::number(p->ReportKind);
      for (const auto &r : p->DataReferences)
        seen << r.Text;
      QStringList fields;
      for (const auto &x : p->MasterDetailPrintFields)
        fields << x.DataSet + x.FieldName;
      seen << fields.join(u',');
      for (const auto &t : p->ExcelTitles)
        seen << t.caption + u'=' + t.name;
      seen << QString::number(p->ExcelDataSet ? p->ExcelDataSet->recordCount() : -1);
      return int(QDialog::Rejected);
    });
    // Built by hand like openList, because the print-field list can only be passed through Setup.
    m_volumes = new TZRQuery(m_main.get());
    m_volumes->setDatabase(m_db);
    m_volumes->setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
    m_volumes->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    QVERIFY(m_volumes->OpenData());
    auto *g = new TSelectArchivesDetailForm(m_main.get());
    TSelectArchivesDetailSetup s;
    s.VolumeQuery = m_volumes;
    s.TopCategoryId = u"201"_qs;
    s.ArchiveIdCaption = u"档案编号"_qs;
    s.ArchiveNameCaption = u"档案名称"_qs;
    s.VolumeLinkedPrintFields = &linked;
    g->Setup(s);
    g->show();
    QApplication::setActiveWindow(g);
    // F11 opens the print selection; the handler records what it received and rejects it.
    press(Qt::Key_F11);
    QCOMPARE(seen, (QStringList{
                       u"设置档案明细资料报表(主从报表模版)"_qs, u"201D"_qs, u"2"_qs,
                       u"M,ArchiveForm.Query"_qs, u"D,SelectArchivesDetailForm.Query"_qs,
                       u"MARCHIVE_ID,DDETAIL_ARCHIVE_ID,DDETAIL_ARCHIVE_NAME,DDETAIL_TEXT_NOTE,DCREATE_NAME,"
                       u"DCREATE_DATE,DEDIT_NAME,DEDIT_DATE"_qs,
                       u"档案编号=0001"_qs, u"档案名称=卷一"_qs, u"1"_qs}));
    // The size stays 86, and the item fields start at slot 40, beginning with DETAIL_ARCHIVE_ID.
    QCOMPARE(linked.size(), 86);
    QCOMPARE(linked[40].FieldName, u"DETAIL_ARCHIVE_ID"_qs);
    QVERIFY(g->DBGrid->isEnabled());
  }

  // Opened by name as the browser opens it; browsing only (the lending query) leaves no add.
  void openedByName() {
    addItem(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"甲"_qs);
    // The list opens through the same named registry the browser uses.
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, &TSelectArchivesDetailForm::OpenLinked);
    m_volumes = new TZRQuery(m_main.get());
    m_volumes->setDatabase(m_db);
    m_volumes->setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
    m_volumes->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    QVERIFY(m_volumes->OpenData());
    QStringList seen;
    // The list opens modally here; the handler records its heading, its item count and whether
    // adding is enabled, then closes it.
    zr::ui::ModalHandlerGuard guard([&seen](QDialog &d) {
      auto *f = qobject_cast<TSelectArchivesDetailForm *>(&d);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      seen << f->Label240->text() << QString::number(f->Query->recordCount())
           << (f->button_add->isEnabled() ? u"add"_qs : u"no add"_qs);
      f->button_close->click();
      return f->result();
    });
    zr::fw::TLinkedWindowArgs a;
    a.owner = m_main.get();
    a.query = m_volumes;
    a.topCategoryId = u"201"_qs;
    a.idCaption = u"档案编号"_qs;
    a.nameCaption = u"档案名称"_qs;
    a.rights = zr::fw::TRights::all();
    // browseOnly leaves the add button disabled while every right is still given.
    a.extra[u"browseOnly"_qs] = true;
    QVERIFY(zr::fw::OpenLinkedWindow(u"SelectArchivesDetailForm"_qs, a));
    QCOMPARE(seen, (QStringList{u"档案编号: 0001  档案名称: 卷一"_qs, u"1"_qs, u"no add"_qs}));
  }
};

QTEST_MAIN(TestArchivesDetailForms)
#include "tst_archivesdetailforms.moc"
