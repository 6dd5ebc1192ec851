// The backup, restore and repair windows driven as a user drives them.
#include "db/globals.h"
#include "db/idsettings.h"
#include "db/sessions.h"
#include "maintenance/backupcommands.h"
#include "maintenance/datamaintenance.h"
#include "maintenance/tdatarebuildform.h"
#include "maintenance/topendirdialog.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/tablemaintenance.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using namespace zr::maintenance;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese prompt texts compare as Unicode rather than
// as bytes.
QString u8(const char *s) {
  return QString::fromUtf8(s);
}

// Returns the first column of the first row, or -1 when the query yields no row, so a missing
// result is never read as a count of zero.
qint64 count(zr::sql::Database &db, const QString &sql) {
  zr::sql::Query q(db, sql);
  return q.next() ? q.value(0).toLongLong() : -1;
}

// Chooses dir in the directory window and presses 确定; the window's caption goes to caption.
zr::ui::ModalHandler chooseDirectory(const QString &dir, QString *caption = nullptr) {
  // Any dialog other than the directory window is rejected untouched. An empty dir presses the
  // cancel button instead of choosing. Either way the handler returns the result the form set on
  // the click, so a form that refuses the choice still reports Rejected to the caller.
  return [dir, caption](QDialog &d) {
    auto *f = qobject_cast<TDirOpenForm *>(&d);
    if (!f)
      return int(QDialog::Rejected);
    if (caption)
      *caption = f->windowTitle();
    if (dir.isEmpty()) {
      QTest::mouseClick(f->Button_cancel, Qt::LeftButton);
      return d.result();
    }
    f->setDirectory(dir);
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);
    return d.result();
  };
}

} // namespace

// Each test gets a freshly installed environment and a new scripted prompter, so prompt texts and
// queued answers never leak from one test into the next.
class TstMaintenanceWindows : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Collects every message text and hands out queued answers and files in order. It exists only
  // between init and cleanup, so prompts() is usable only inside a test.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompter;
  zr::ui::ScriptedPrompter &prompts() { return m_prompter->get(); }
  zr::sql::Database &db() { return m_env->db(); }

private slots:
  // The globals are set after the environment is open because the windows read the data and
  // program directories from them. JustEnrolled is cleared because, as
  // startupOfferRespectsItsSetting shows, it silences the start-up offer.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    m_prompter = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::DataDirectory = m_env->dataDir();
    zr::db::ProgramDirectory = m_env->root();
    zr::db::OrganisationName = u8("某单位");
    zr::db::JustEnrolled = false;
  }
  void cleanup() {
    // The prompter goes before the environment it was created after.
    m_prompter.reset();
    m_env.reset();
  }

  void dirChooserWalksAndChooses() {
    QDir().mkpath(m_env->root() + u"/a/b");
    TDirOpenForm f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // After setDirectory the edit shows the folder and the list holds only its one subfolder, b.
    f.setDirectory(m_env->root() + u"/a");
    QCOMPARE(f.Edit1->text(), m_env->root() + u"/a");
    QCOMPARE(f.DirectoryListBox1->count(), 1);
    // A click selects a folder, Enter opens it, the button goes up again.
    QTest::mouseClick(f.DirectoryListBox1->viewport(), Qt::LeftButton, {},
                      f.DirectoryListBox1->visualItemRect(f.DirectoryListBox1->item(0)).center());
    QCOMPARE(f.Edit1->text(), m_env->root() + u"/a/b");
    // Enter opens the selected folder without closing the window. b has no subfolders, so the list
    // is then empty.
    QTest::keyClick(f.DirectoryListBox1, Qt::Key_Return);
    QVERIFY(f.isVisible());
    QCOMPARE(f.directory(), m_env->root() + u"/a/b");
    QCOMPARE(f.DirectoryListBox1->count(), 0);
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.Edit1->text(), m_env->root() + u"/a");
    // The edit only mirrors the list, so a path can't be typed in.
    QVERIFY(f.Edit1->isReadOnly());
    // An empty edit is refused.
    f.Edit1->clear();
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    // The refusal goes through the prompter, so texts() holds exactly this one message, and the
    // form's result stays Rejected.
    QCOMPARE(prompts().texts(), QStringList({u8("必须选择一个目录")}));
    QCOMPARE(f.result(), int(QDialog::Rejected));

    // Execute returns the chosen folder with a trailing slash added (/a gives /a/) and an empty
    // string on cancel. DialogType switches the chooser's caption between the two texts checked
    // below.
    TOpenDirDialog d;
    QString caption;
    {
      // Each guard is scoped to its braces, so the second Execute meets the cancelling handler,
      // not this one.
      zr::ui::ModalHandlerGuard g(chooseDirectory(m_env->root() + u"/a", &caption));
      QCOMPARE(d.Execute(), m_env->root() + u"/a/");
    }
    QCOMPARE(caption, u8("选择要保存的目录"));
    d.DialogType = true;
    {
      zr::ui::ModalHandlerGuard g(chooseDirectory(QString(), &caption));
      QCOMPARE(d.Execute(), QString());
    }
    QCOMPARE(caption, u8("选择要存放的目录"));
  }

  void backupCommandWritesTheBackup() {
    const QString place = m_env->root() + u"/backups/";
    QDir().mkpath(place);
    zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), place);
    db().exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID, COMPANY_NAME) VALUES(1, '甲')"));
    // One Yes answers the confirmation naming the stored place. The second text is the command's
    // report of where the file went.
    prompts().queueAnswer(zr::ui::Answer::Yes); // 是否备份文件保存到
    BackupCommand(nullptr, db(), false);
    const QStringList texts = prompts().texts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], u8("是否备份文件保存到:\r") + place + u8(" ?"));
    QVERIFY2(texts[1].startsWith(u8("数据库成功备份到：") + place + u8("某单位典藏库房单机版")),
             qPrintable(texts[1]));
    // The path is cut out of the report after its fixed prefix, so the checks that follow test the
    // very file the command says it wrote.
    const QString file = texts[1].mid(QStringLiteral("数据库成功备份到：").size());
    QVERIFY(file.endsWith(u8("备份文件.zrbak")));
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(prompts().unexpected(), 0);

    // A second backup at once (the same minute, as a rule) leaves the first one alone.
    const QByteArray first = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    prompts().clear();
    prompts().queueAnswer(zr::ui::Answer::Yes);
    BackupCommand(nullptr, db(), false);
    // The second backup must get a different name from the first, or the first would be lost.
    const QString second = prompts().texts().value(1).mid(QStringLiteral("数据库成功备份到：").size());
    QVERIFY2(second != file && second.endsWith(u8(".zrbak")), qPrintable(second));
    QVERIFY(QFileInfo::exists(second));
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), first);

    // Restoring it as the restore command does, after a change since.
    db().exec(QStringLiteral("DELETE FROM SYS_COMPANY_TABLE"));
    prompts().clear();
    // queueFile answers the file chooser. The No then declines the confirmation, which names that
    // file, so RestoreCommand returns false and leaves the connection open.
    prompts().queueFile(file);
    prompts().queueAnswer(zr::ui::Answer::No);
    QVERIFY(!RestoreCommand(nullptr, db()));
    QVERIFY(db().isOpen()); // refused: the connection stays
    QVERIFY(prompts().texts().value(0).contains(file));
    prompts().clear();
    prompts().queueFile(file);
    prompts().queueAnswer(zr::ui::Answer::Yes);
    // With Yes the restore goes through and the connection is closed. The test has to reopen the
    // database itself before it can count rows.
    QVERIFY(RestoreCommand(nullptr, db()));
    // the chooser offers the program's backups first and still opens any file
    QCOMPARE(prompts().fileRequests().value(0).filter, u8("数据备份文件|*.zrbak|所有文件|*"));
    QVERIFY(prompts().texts().last().startsWith(u8("备份的数据库文件已成功恢复")));
    // the documents folder by its real place
    QVERIFY2(prompts().texts().last().contains(QDir::toNativeSeparators(m_env->root() + u"/DataFile") +
                                               u8("目录里")),
             qPrintable(prompts().texts().last()));
    QVERIFY(!prompts().texts().last().contains(u8("软件安装目录")));
    QVERIFY(!db().isOpen()); // until the program starts again
    db().open(m_env->dataDir());
    // One row again: the company row deleted after the backup came back from the file.
    QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM SYS_COMPANY_TABLE")), 1);
  }

  void backupCommandWithDocuments() {
    const QString place = m_env->root() + u"/backups/";
    QDir().mkpath(place);
    zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), place);
    QDir().mkpath(m_env->root() + u"/DataFile");
    QFile f(m_env->root() + u"/DataFile/A1");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("picture");
    f.close();
    // With a DataFile folder present a second question about the electronic documents follows.
    // Answering Yes copies the folder beside the backup, into a directory whose name ends in
    // 电子文档备份文件 and holds A1.
    prompts().queueAnswer(zr::ui::Answer::Yes); // the stored place
    prompts().queueAnswer(zr::ui::Answer::Yes); // 是否备份电子文件
    BackupCommand(nullptr, db(), false);
    QCOMPARE(prompts().texts().value(1), u8("是否备份电子文件 ?"));
    QVERIFY(!prompts().texts().value(2).contains(u8("手工备份")));
    const QStringList copies = QDir(place).entryList({u8("*电子文档备份文件")}, QDir::Dirs);
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().contains(u8("典藏库房单机版")));
    QVERIFY(QFileInfo::exists(place + copies.first() + u"/A1"));
  }

  // Only the first text (as a prefix) and the last (as a part) are checked. The middle entry
  // counts toward the expected number of messages.
  void backupLocationRefusals_data() {
    QTest::addColumn<bool>("startup");
    QTest::addColumn<QStringList>("texts");
    const QString missing = u8("指定保存数据备份文件的路径是:");
    QTest::newRow("menu") << false
                          << QStringList({u8("是否备份文件保存到:\r"), missing,
                                          u8("此路径不存在,不能保存数据备份文件")});
    QTest::newRow("start-up, choice refused")
        << true << QStringList({u8("是否备份数据"), missing, u8("没有指定新的保存数据备份文件的路径")});
  }
  void backupLocationRefusals() {
    QFETCH(bool, startup);
    QFETCH(QStringList, texts);
    if (startup && !m_env->server().isEmpty())
      QSKIP("a server has no start-up offer, see startupOfferStaysOffOnServer");
    // The stored place does not exist. In the start-up row the Yes answers 是否备份数据 and the No
    // declines choosing a new place.
    zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), m_env->root() + u"/gone/");
    prompts().queueAnswer(zr::ui::Answer::Yes);
    prompts().queueAnswer(zr::ui::Answer::No);
    if (startup)
      StartupBackupOffer(nullptr, db());
    else
      BackupCommand(nullptr, db(), false);
    const QStringList got = prompts().texts();
    // The menu shows two messages, three listed minus one, and the start-up offer shows all three.
    QCOMPARE(got.size(), texts.size() - (startup ? 0 : 1));
    QVERIFY2(got[0].startsWith(texts[0]), qPrintable(got[0]));
    QVERIFY2(got.last().contains(texts.last()), qPrintable(got.last()));
    // Neither refusal may leave a backup file in the program directory.
    QVERIFY(QDir(m_env->root()).entryList({u8("*备份文件")}).isEmpty());
  }

  void startupOfferChoosesNewPlace() {
    ZR_SQLITE_ONLY("the start-up offer; a server's stays off, see startupOfferStaysOffOnServer");
    zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), m_env->root() + u"/gone/");
    const QString place = m_env->root() + u"/new";
    QDir().mkpath(place);
    zr::ui::ModalHandlerGuard g(chooseDirectory(place));
    prompts().queueAnswer(zr::ui::Answer::Yes); // 是否备份数据
    prompts().queueAnswer(zr::ui::Answer::Yes); // choose a new place
    StartupBackupOffer(nullptr, db());
    // The newly chosen place is stored with a trailing slash, and the backup is written there.
    QCOMPARE(zr::ui::ReadSetting(QString::fromUtf16(kLocationSetting)), place + u'/');
    QVERIFY(prompts().texts().last().startsWith(u8("数据库成功备份到：") + place + u'/'));
  }

  void startupOfferRespectsItsSetting() {
    ZR_SQLITE_ONLY("the start-up offer; a server's stays off, see startupOfferStaysOffOnServer");
    // Three calls follow. With the setting 是 nothing is asked. With 否 but just enrolled nothing is
    // asked either. Otherwise the offer asks once, and the queued No ends it.
    QVERIFY(zr::db::WriteIdSetting(db(), u8("不自动数据备份"), u8("是")));
    StartupBackupOffer(nullptr, db());
    QVERIFY(prompts().texts().isEmpty());
    QVERIFY(zr::db::WriteIdSetting(db(), u8("不自动数据备份"), u8("否")));
    zr::db::JustEnrolled = true;
    StartupBackupOffer(nullptr, db());
    QVERIFY(prompts().texts().isEmpty());
    zr::db::JustEnrolled = false;
    prompts().queueAnswer(zr::ui::Answer::No);
    StartupBackupOffer(nullptr, db());
    QCOMPARE(prompts().texts(), QStringList({u8("是否备份数据 ?")}));
  }

  void rebuildFormRepairsDamage() {
    ZR_SQLITE_ONLY("repairs the database file; a server's repair, see rebuildFormRepairsOnServer");
    // A table whose columns no longer match the dictionary cannot be rebuilt: the window lists it.
    TDataRebuildForm f(db());
    QCOMPARE(f.windowTitle(), u8("数据修复管理窗口"));
    QCOMPARE(f.Button_ok->text(), u8("修复"));
    QCOMPARE(f.Button_Close->text(), u8("关闭"));
    QVERIFY(f.PBProgressBar->isHidden());
    QDir().mkpath(m_env->root() + u"/safe");
    QStringList modals;
    zr::ui::ModalHandlerGuard g([&](QDialog &d) {
      modals << d.objectName();
      if (d.objectName() == u"DirOpenForm")
        return chooseDirectory(m_env->root() + u"/safe")(d);
      return int(QDialog::Rejected);
    });
    db().exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID, COMPANY_NAME) VALUES(1, '甲')"));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    const QStringList texts = prompts().texts();
    // Three messages come in order: the request for a place, the report of the copy made into
    // /safe, and the end of the repair.
    QCOMPARE(texts.value(0), u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置"));
    QVERIFY2(texts.value(1).startsWith(u8("数据库文件成功备份到：") + m_env->root() +
                                       u8("/safe/档案管理系统数据修复前")),
             qPrintable(texts.value(1)));
    QCOMPARE(texts.value(2), u8("数据库文件修复完成"));
    QCOMPARE(modals, QStringList({u8("DirOpenForm")}));
    // After a repair the progress bar is shown and the explanatory label hidden.
    QVERIFY(!f.PBProgressBar->isHidden());
    QVERIFY(f.Label1->isHidden());
    QVERIFY(db().isOpen());
    QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM SYS_COMPANY_TABLE")), 1);
    QVERIFY(!f.Replaced); // a sound database stays the one the program started with
  }

  // The repair window names the data directory where it really is.
  void rebuildFormNamesTheDataDirectory() {
    TDataRebuildForm f(db());
    const QString data = QDir::toNativeSeparators(m_env->dataDir());
    // Both labels must give the data directory with native separators and never describe it as the
    // program's own folder.
    for (QLabel *l : {f.Label1, f.Label3}) {
      QVERIFY2(l->text().contains(data), qPrintable(l->text()));
      QVERIFY2(!l->text().contains(u8("软件")), qPrintable(l->text()));
    }
  }

  void rebuildFormRefusesCopyInsideData_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::newRow("inside the data directory") << QStringLiteral("data") << u8("不能保存在数据目录里");
    // An empty where makes chooseDirectory cancel, so the run stops after the request with no
    // second message.
    QTest::newRow("chooser cancelled") << QString() << QString();
  }
  void rebuildFormRefusesCopyInsideData() {
    ZR_SQLITE_ONLY("repairs the database file; a server's repair, see rebuildFormRepairsOnServer");
    QFETCH(QString, where);
    QFETCH(QString, message);
    TDataRebuildForm f(db());
    zr::ui::ModalHandlerGuard g(chooseDirectory(where.isEmpty() ? QString() : m_env->root() + u'/' + where));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    const QStringList texts = prompts().texts();
    // One message when cancelled (the request only), two when the chosen place is refused.
    QCOMPARE(texts.size(), message.isEmpty() ? 1 : 2);
    if (!message.isEmpty())
      QVERIFY2(texts[1].contains(message), qPrintable(texts[1]));
    QVERIFY(f.PBProgressBar->isHidden()); // no repair
    QVERIFY(db().isOpen());
    // A refused or cancelled run must not create any folder inside the data directory.
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
  }

  // A data directory on a server: backup and restore each say where its data is kept and touch
  // nothing; the start-up offer never comes (the repair window: rebuildFormRepairsOnServer).
  // A server is not backed up by every logon: the start-up offer asks nothing there (the menu's
  // backup works on it as on the file, see backupCommandWritesTheBackup).
  void startupOfferStaysOffOnServer() {
    if (m_env->server().isEmpty())
      QSKIP("the start-up offer on a server");
    const QString place = m_env->root() + u"/backups/";
    QDir().mkpath(place);
    zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), place);
    // Automatic backup is left on and a valid place is stored, so only being on a server keeps the
    // offer silent and the backup folder empty.
    QVERIFY(zr::db::WriteIdSetting(db(), u8("不自动数据备份"), u8("否")));
    StartupBackupOffer(nullptr, db());
    QVERIFY(prompts().texts().isEmpty());
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // On a server the repair window asks for no folder: the result says why no copy was made, names
  // the index it rebuilt, and the program stays logged on through its own connection.
  void rebuildFormRepairsOnServer() {
    if (m_env->server().isEmpty())
      QSKIP("the repair of a data directory on a server");
    auto mine = zr::db::logon(db(), u8("1"), u8("张三"), u8("PC-1"));
    db().exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID, COMPANY_NAME) VALUES(1, '甲')"));
    // Marking the primary key index invalid directly in the server's catalogue gives the repair
    // one index to rebuild, and the result must name it.
    zr::sql::serverRows(db().backend(), "UPDATE pg_index SET indisvalid = false WHERE indexrelid = "
                                        "'\"SYS_COMPANY_TABLE_pkey\"'::regclass");
    QStringList modals;
    // Every modal is recorded and rejected. An empty list afterwards proves no folder was asked
    // for.
    zr::ui::ModalHandlerGuard g([&](QDialog &d) {
      modals << d.objectName();
      return int(QDialog::Rejected);
    });
    TDataRebuildForm f(db());
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QVERIFY(modals.isEmpty());
    const QStringList texts = prompts().texts();
    QCOMPARE(texts.size(), 1);
    // The single result holds several lines: the first explains that no copy is made on a server,
    // one line names the rebuilt index, and the last reports completion.
    const QStringList lines = texts[0].split(u'\n');
    QVERIFY2(lines.value(0).contains(u8("数据库服务器")) &&
                 lines.value(0).contains(u8("修复前不复制数据目录")),
             qPrintable(texts[0]));
    QVERIFY2(lines.contains(u8("索引 SYS_COMPANY_TABLE_pkey 已重建")), qPrintable(texts[0]));
    QCOMPARE(lines.last(), u8("数据库文件修复完成"));
    QVERIFY(!f.Replaced);
    QVERIFY(db().isOpen());
    QCOMPARE(zr::db::onlineSessions(db()).size(), 1);
    QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM SYS_COMPANY_TABLE")), 1);
    QVERIFY(!QFileInfo::exists(m_env->root() + u"/safe"));
  }
};

// QTEST_MAIN creates a QApplication, which the widget windows shown by these tests need.
QTEST_MAIN(TstMaintenanceWindows)
#include "tst_maintenancewindows.moc"
