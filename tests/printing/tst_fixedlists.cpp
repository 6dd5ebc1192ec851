// The fixed lists as rules: the category lines, the stored margins, and each list written to a
// PDF whose text layer (read back with pdftotext) holds exactly the characters printed.
#include "db/globals.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportruntime.h"
#include "printing/fixedlists.h"
#include "printing/printmargins.h"
#include "tests/support/testenv.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using namespace zr::printing;

namespace {

// Checks the fixed printed lists against a fresh installed database: the category lines built from
// the category table, the margins stored per list, and each list's text as it lands in a PDF.
// Before every test slot, init builds a new environment and registers its database under the
// shared name kDb, which each printing call uses to find the connection. category() and topLevel()
// seed the category table before a test asks for lines or lists. printed() runs a list's report
// with a fixed clock, writes the PDF and reads its text back with pdftotext, so the checks run on
// the printed characters. cleanup unregisters the name before the environment goes, so the
// registry never points at a destroyed database.
QString pdfText(const QString &pdf) {
  QProcess p;
  // -layout keeps each printed row on one text line, and "-" sends the text to standard output,
  // which is read below.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // Waits at most 30 seconds. If the tool produces nothing, the result is empty, and every later
  // contains check fails instead of hanging.
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Characters that only look like the ideographs printed: the Kangxi and supplement radicals.
bool hasRadicals(const QString &text) {
  // Radicals lie in the Basic Multilingual Plane, so checking each UTF-16 unit is enough. The
  // range 0x2E80–0x2FDF spans both radical blocks.
  for (QChar c : text)
    if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
      return true;
  return false;
}

} // namespace

// Each slot runs between init and cleanup, so every case starts from its own freshly installed
// database.
class TestFixedLists : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env's database. It is valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  // The registered name every printing function is given, so they reach the test database.
  const QString kDb = QString::fromUtf16(zr::sql::kDatabaseName);

  // The values are spliced into the SQL text. An empty note becomes NULL, not ''. For example,
  // ("205","G001",5,"工程档案","在建") gives VALUES('205','G001',5,'工程档案','在建').
  void category(const QString &id, const QString &prior, int order, const QString &name,
                const QString &note = {}) {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,PRIOR_ID,ORDER_ID,ARCHIVE_TYPE_NAME,NOTE) "
               u"VALUES('" %
               id % u"','" % prior % u"'," % QString::number(order) % u",'" % name % u"'," %
               (note.isEmpty() ? u"NULL"_qs : u'\'' + note + u'\'') % u")");
  }
  // The four top-level categories first-run setup makes.
  // The installed top-level categories make way for the fixture's own.
  void topLevel() {
    // Removes the installed rows, so the expected lines hold only the fixture's categories.
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    const QStringList names{u"文书档案"_qs, u"科技档案"_qs, u"会计档案"_qs, u"人事档案"_qs};
    // Produces IDs 201–204 with order 1–4, all under the root G001.
    for (int i = 0; i < 4; ++i)
      category(QString::number(201 + i), u"G001"_qs, i + 1, names[i]);
  }
  // Lays the list out with a fixed clock and writes it as a PDF; its text.
  QString printed(const FixedList &l, const QString &file) {
    // A new runtime for each call, so template, data and variables never carry over between lists.
    zr::report::TReportRunTime rt;
    rt.setTemplate(l.report);
    rt.setDataSet(l.rows.get());
    rt.setVariable(QStringLiteral("单位名称"), l.organisation);
    // Fixing the clock makes the footer's print date always read 2024-05-06.
    rt.setClock(QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
    const QString pdf = m_env->root() + u'/' + file;
    QString why;
    // A failed write only warns. pdfText then returns no text, and the caller's checks fail.
    if (!zr::report::writePdf(rt.run(), pdf, &why))
      qWarning() << why;
    return pdfText(pdf);
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(kDb, m_db);
    // The lists print this global as the organisation, as the expected texts below show.
    zr::db::OrganisationName = QStringLiteral("某市档案馆");
  }
  void cleanup() {
    // Unregistering comes before the reset, so the shared name never outlives the database it
    // points to.
    zr::sql::Database::unregisterNamed(kDb);
    m_env.reset();
  }

  void categoryLines_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QStringList>("lines");
    // Under the root: the top-level categories 201-204 and one more with children.
    const QString top = u"G001"_qs;
    // Unnumbered from the root: the number is part of the line, and children are indented two
    // spaces per level. A one-digit child number gets a space ("  1. 一期"), while "10." takes that
    // place ("  10.十期"). Top-level lines have no space ("1.文书档案").
    QTest::newRow("root, numbers in the lines")
        << top << false
        << QStringList{u"1.文书档案|"_qs,     u"2.科技档案|"_qs, u"3.会计档案|"_qs, u"4.人事档案|"_qs,
                       u"5.工程档案|在建"_qs, u"  1. 一期|"_qs,  u"    1.设计|"_qs, u"  2. 二期|"_qs,
                       u"  3. 三期|"_qs,      u"  4. 四期|"_qs,  u"  5. 五期|"_qs,  u"  6. 六期|"_qs,
                       u"  7. 七期|"_qs,      u"  8. 八期|"_qs,  u"  9. 九期|"_qs,  u"  10.十期|"_qs};
    // Numbered from 205: names carry no numbers, because the 序号 column holds them. The starting
    // category is itself the first, unindented line.
    QTest::newRow("a category, 序号 column")
        << u"205"_qs << true
        << QStringList{u"工程档案|在建"_qs, u"  一期|"_qs, u"    设计|"_qs, u"  二期|"_qs,
                       u"  三期|"_qs,       u"  四期|"_qs, u"  五期|"_qs,   u"  六期|"_qs,
                       u"  七期|"_qs,       u"  八期|"_qs, u"  九期|"_qs,   u"  十期|"_qs};
    // A leaf yields just itself, and an unknown ID yields no lines.
    QTest::newRow("a leaf") << u"205001001"_qs << false << QStringList{u"设计|"_qs};
    QTest::newRow("no such category") << u"999"_qs << false << QStringList{};
  }
  void categoryLines() {
    QFETCH(QString, from);
    QFETCH(bool, numbered);
    QFETCH(QStringList, lines);
    topLevel();
    category(u"205"_qs, u"G001"_qs, 5, u"工程档案"_qs, u"在建"_qs);
    const QStringList names{u"一期"_qs, u"二期"_qs, u"三期"_qs, u"四期"_qs, u"五期"_qs,
                            u"六期"_qs, u"七期"_qs, u"八期"_qs, u"九期"_qs, u"十期"_qs};
    for (int i = 0; i < names.size(); ++i)
      category(u"205" + QString::number(i + 1).rightJustified(3, u'0'), u"205"_qs, i + 1, names[i]);
    category(u"205001001"_qs, u"205001"_qs, 1, u"设计"_qs);
    QStringList got;
    // Each line is a name/note pair. Joining with '|' makes a missing note show as a trailing '|'.
    for (const auto &[name, note] : zr::printing::categoryLines(kDb, from, numbered))
      got << name + u'|' + note;
    QCOMPARE(got, lines);
  }

  void storedMargins() {
    const QString name = QString::fromUtf16(kUserListName);
    // With no row stored for the list, loading yields nothing.
    QVERIFY(!loadMargins(kDb, name));
    // Margins go in as top, bottom, left, right, and the row holds the name followed by those four
    // in that order.
    QVERIFY(saveMargins(kDb, name, {20, 25.5, 30, 15}));
    QCOMPARE(zr::test::rows(*m_db, u"SELECT * FROM SYS_PRINT_TABLE"_qs),
             QStringList{name + u"|20|25.5|30|15"});
    // Saving again under the same name leaves one row, with the new values.
    QVERIFY(saveMargins(kDb, name, {100000, 1, 2, 3})); // numbers go in as written, never 1e+05
    QCOMPARE(zr::test::rows(*m_db, u"SELECT * FROM SYS_PRINT_TABLE"_qs),
             QStringList{name + u"|100000|1|2|3"});
    // A name with a quote is one name.
    QVERIFY(saveMargins(kDb, u"O'K"_qs, {1, 2, 3, 4}));
    // The quote survives the round trip, so the name is stored and found as written.
    QCOMPARE(*loadMargins(kDb, u"O'K"_qs), (Margins{1, 2, 3, 4}));
    // Stored margins that no longer fit the sheet are not used for the layout.
    const FixedList l = userList(kDb);
    QCOMPARE(l.report.page.top, defaultMargins().top);
  }

  void listsPrintTheirText_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    // Each expected string only has to appear somewhere in the pdftotext output. The footer here
    // is "共:1页", while the category lists print "共1页".
    QTest::newRow("users") << u"users"_qs << QStringList{u"用户列表"_qs,   u"用户编号"_qs,
                                                         u"用户姓名"_qs,   u"用户状态"_qs,
                                                         u"注册日期"_qs,   u"工日页"_qs,
                                                         u"一二三"_qs,     u"有效"_qs,
                                                         u"停用"_qs,       u"100000"_qs,
                                                         u"2024-05-01"_qs, u"共:1页"_qs,
                                                         u"第:1页"_qs,     u"打印日期:2024-05-06"_qs};
    QTest::newRow("organisation") << u"company"_qs
                                  << QStringList{u"单位资料列表"_qs, u"单位名称"_qs, u"单位地址"_qs,
                                                 u"邮编"_qs,         u"电话"_qs,     u"某市档案馆"_qs,
                                                 u"人民路一号"_qs,   u"100000"_qs,   u"共:1页"_qs,
                                                 u"第:1页"_qs};
    QTest::newRow("categories, numbered lines")
        << u"categories"_qs << QStringList{u"档案类别列表"_qs, u"某市档案馆"_qs,         u"档案类别"_qs,
                                           u"备注"_qs,         u"1.文书档案"_qs,         u"5.工程档案"_qs,
                                           u"1.一期"_qs,       u"日常工作"_qs,           u"共1页"_qs,
                                           u"第1页"_qs,        u"打印日期:2024-05-06"_qs};
    QTest::newRow("categories, 序号 column")
        << u"categories2"_qs << QStringList{u"序号"_qs, u"工程档案"_qs, u"一期"_qs, u"共1页"_qs, u"第1页"_qs};
  }
  void listsPrintTheirText() {
    // The check needs poppler's pdftotext, so the test is skipped where it is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QString, list);
    QFETCH(QStringList, expected);
    // Two users: U01 active and U02 stopped. U02's note 100000 must print as written.
    m_db->exec(
        u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT,NOTE,CREATE_DATE) VALUES"
        u"('U01','一二三','有效','工日页','2024-05-01'),('U02','张三','停用','100000','2024-05-02')"_qs);
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,COMPANY_ADDRESS,COMPANY_POSTCODE) "
               u"VALUES('000001','某市档案馆','人民路一号','100000')"_qs);
    topLevel();
    category(u"205"_qs, u"G001"_qs, 5, u"工程档案"_qs);
    category(u"205001"_qs, u"205"_qs, 1, u"一期"_qs, u"日常工作"_qs);
    // The row name picks the list: "categories" runs from the root without numbers, and
    // "categories2" runs from 205 with the 序号 column.
    FixedList l = list == u"users"        ? userList(kDb)
                  : list == u"company"    ? companyList(kDb)
                  : list == u"categories" ? categoryList(kDb, u"G001"_qs, false)
                                          : categoryList(kDb, u"205"_qs, true);
    const QString text = printed(l, list + u".pdf");
    // On failure, the whole extracted text is printed to show where radicals appeared.
    QVERIFY2(!hasRadicals(text), qPrintable(text));
    for (const QString &e : expected)
      QVERIFY2(text.contains(e), qPrintable(e + u" missing from:\n" + text));
  }

  // Several reports in one file keep their own sheets, and a failed write keeps the old file.
  void pdfFile() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
      QSKIP("pdfinfo (poppler-utils) is not installed");
    FixedList users = userList(kDb);
    // The second report uses the same layout as the user list but on an A5 landscape sheet.
    zr::report::Template small = users.report;
    small.page.setPaper(u"A5"_qs);
    small.page.landscape = true;
    zr::report::TReportRunTime a, b;
    a.setTemplate(users.report);
    a.setDataSet(users.rows.get());
    b.setTemplate(small);
    b.setDataSet(users.rows.get());
    // Both runs read the same dataset, so only the sheet differs between the two documents.
    const zr::report::Document da = a.run(), db = b.run();
    const QString pdf = m_env->root() + u"/two.pdf";
    // Both documents go into one file, each keeping its own page size.
    QVERIFY(zr::report::writePdf(QList<const zr::report::Document *>{&da, &db}, pdf));
    QProcess p;
    // pdfinfo with -f 1 -l 2 prints the size of pages 1 and 2.
    p.start(u"pdfinfo"_qs, {u"-f"_qs, u"1"_qs, u"-l"_qs, u"2"_qs, pdf});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    // A4 portrait is 210×297 mm, which is 595 by 841.9 points. The pattern accepts 841 or 842 and
    // a fractional width.
    QVERIFY2(info.contains(QRegularExpression(u"Page +1 size: +595(\\.\\d+)? x 84[12]"_qs)),
             qPrintable(info));
    // A5 landscape is 210×148 mm, which is 595 by 419.5 points, hence 419 or 420.
    QVERIFY2(info.contains(QRegularExpression(u"Page +2 size: +595(\\.\\d+)? x 4(19|20)"_qs)),
             qPrintable(info));
    // After the write, no temporary file remains, whether named *.tmp or two.pdf with a suffix.
    QCOMPARE(QDir(m_env->root()).entryList({u"*.tmp"_qs, u"two.pdf?*"_qs}, QDir::Files | QDir::Hidden),
             QStringList());

    // A directory in place of the file: the write fails, says so, and leaves nothing behind.
    const QString blocked = m_env->root() + u"/blocked.pdf";
    // A directory where the file should go makes the write fail. The message must name the path.
    QDir().mkpath(blocked);
    QString why;
    QVERIFY(!zr::report::writePdf(da, blocked, &why));
    QVERIFY2(why.contains(blocked), qPrintable(why));
    // An unwritable folder: the earlier file stays as it was.
    const QString dir = m_env->root() + u"/ro";
    QDir().mkpath(dir);
    const QString kept = dir + u"/kept.pdf";
    QVERIFY(zr::report::writePdf(da, kept));
    // Reads the first file's bytes to compare after the failed overwrite.
    const QByteArray before = [&] {
      QFile f(kept);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    // Owner read and execute only, so nothing can be created in the folder.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    // Some users, such as root, ignore these permission bits, and then the failure cannot be
    // produced.
    if (QFileInfo(dir).isWritable())
      QSKIP("running as a user who writes everywhere");
    QVERIFY(!zr::report::writePdf(db, kept, &why));
    // Write permission is restored so the environment can delete the folder at teardown.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(kept);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }
};

// Generates main(), which creates the application object and runs every private slot in turn.
QTEST_MAIN(TestFixedLists)
#include "tst_fixedlists.moc"
