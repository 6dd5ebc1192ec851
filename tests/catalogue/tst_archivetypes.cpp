/*
 * Exercises the archive-category catalogue against a freshly installed database for each test.
 * init gives every test function and data row its own TestEnv, which installs and opens a
 * database, and cleanup discards it, so rows one test inserts never reach another. Helpers write
 * template seed files into the data directory, add categories through AddArchiveType, insert raw
 * category rows and read single counts. The tests check the default categories, the SQL text of
 * category conditions and filters, the large-category threshold, identifier numbering and
 * refusals, what a delete removes, template creation and refresh, and the indented list lines.
 */
#include "catalogue/archivetypes.h"
#include "db/installer.h"
#include "db/schema.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::catalogue;
using zr::test::column;

class TestArchiveTypes : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into the database owned by m_env, so it is only valid between init and cleanup, which
  // resets m_env.
  zr::sql::Database *m_db = nullptr;

  // The current environment's data directory, where seed files and category template files are
  // written and checked.
  QString dir() const { return m_env->dataDir(); }
  // Writes one small file per CategoryTemplateSeeds entry, named by its seed. With withD false,
  // the seed whose suffix is D is skipped, so a later top-level add finds that seed missing. A
  // failing QVERIFY here returns from this helper only; the calling test is still marked failed.
  void writeSeeds(bool withD = true) {
    for (const TemplateSeed &s : CategoryTemplateSeeds()) {
      if (!withD && QStringView(s.suffix) == u"D")
        continue;
      QFile f(dir() + u'/' + QString::fromUtf16(s.seed));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("seed " + QString::fromUtf16(s.seed).toLatin1());
    }
  }
  // Adds through the real numbering and checks with a fixed creator and date, logs any refusal
  // message, and returns the new identifier. The identifier is empty when the add is refused, as
  // thousandthSiblingRefused shows.
  QString add(const QString &parent, const QString &name) {
    const Outcome r = AddArchiveType(*m_db, dir(), parent, name, {}, u"张三"_qs, u"2024-03-05"_qs);
    if (!r.ok())
      qWarning("%s", qPrintable(r.message));
    return r.id;
  }
  // Writes a category row straight into the table, bypassing AddArchiveType's numbering and
  // checks. The name is a fixed character followed by the id, so id 201001 gets the name that
  // listLines expects, "类201001".
  void insert(const QString &id, const QString &prior, int order) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('" +
        id + u"','类" + id + u"'," + QString::number(order) + u",'" + prior + u"')");
  }
  // Reads the first value of the result's first column as an int. An empty result gives value(0)
  // as an empty string, which converts to 0.
  int count(const QString &sql) { return column(*m_db, sql).value(0).toInt(); }

private slots:
  // QtTest calls this before every test function and every data row, so each row starts on a newly
  // installed database.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  // A new install holds the four top-level categories under root G001, with orders 1 to 4, in tree
  // order.
  void freshDatabaseHoldsTheFourCategories() {
    QStringList lines;
    for (const ArchiveType &t : ArchiveTypesInTreeOrder(*m_db))
      lines << t.id + u'|' + t.name + u'|' + t.priorId + u'|' + QString::number(t.orderId);
    QCOMPARE(lines, (QStringList{u"201|文书档案|G001|1"_qs, u"202|科技档案|G001|2"_qs,
                                 u"203|会计档案|G001|3"_qs, u"204|声像档案|G001|4"_qs}));
  }

  // The SUBSTRING length is the identifier's own length, so "20" gives FOR 2. An alias prefixes
  // the column as "A.", a quote in the id is doubled, root G001 gives no condition at all, and a
  // blank id tests the aliased column for NULL.
  void condition_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("text");
    QTest::newRow("top level") << u"201"_qs << u""_qs
                               << u" SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '201'"_qs;
    QTest::newRow("six characters") << u"201001"_qs << u""_qs
                                    << u" SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '201001'"_qs;
    QTest::newRow("alias, twelve") << u"201001002003"_qs << u"A"_qs
                                   << u" SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  12) = '201001002003'"_qs;
    QTest::newRow("length is the identifier's")
        << u"20"_qs << u""_qs << u" SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  2) = '20'"_qs;
    QTest::newRow("quoted") << u"2'1"_qs << u""_qs
                            << u" SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '2''1'"_qs;
    QTest::newRow("root: none") << u"G001"_qs << u"B"_qs << u""_qs;
    QTest::newRow("blank is NULL") << u""_qs << u"B"_qs << u" B.ARCHIVE_TYPE_ID IS NULL"_qs;
  }
  // ArchiveTypeClause puts the keyword in front of the same condition, with a leading space, or
  // returns an empty string when the condition is empty, so for G001 the whole clause disappears.
  void condition() {
    QFETCH(QString, id);
    QFETCH(QString, alias);
    QFETCH(QString, text);
    QCOMPARE(ArchiveTypeCondition(id, alias), text);
    QCOMPARE(ArchiveTypeClause(u"WHERE"_qs, id, alias), text.isEmpty() ? QString() : u" WHERE"_qs + text);
  }

  // Every table carrying the column gets the index range, with and without an alias, and the
  // range selects exactly the category and what lies below it.
  void conditionIsARangeEverywhere() {
    // Counts the schema tables that have ARCHIVE_TYPE_ID. The final check of at least 30 shows the
    // loop really ran over the schema.
    int tables = 0;
    for (const auto &t : zr::db::archiveSchema()) {
      if (!t.column(u"ARCHIVE_TYPE_ID"))
        continue;
      ++tables;
      for (const QString &alias : {QString(), u"X"_qs}) {
        const QString sql = u"SELECT COUNT(*) FROM " + t.name + (alias.isEmpty() ? QString() : u' ' + alias) +
                            u" WHERE" + ArchiveTypeCondition(u"201001"_qs, alias) + u" ORDER BY 1";
        // Only the translated text is inspected here. The statements are not executed, so the
        // tables stay empty until the inserts below.
        const QString out = m_db->translateStatement(sql).sql;
        QVERIFY2(!out.contains(u"substr", Qt::CaseInsensitive), qPrintable(out));
        // the server finds a text's prefix on the column's index (its collation is C)
        if (zr::test::testServer().isEmpty())
          QVERIFY2(out.contains(u">= '201001'") && out.contains(u"< '201002'"), qPrintable(out));
        else
          QVERIFY2(out.contains(u" LIKE '201001%'"), qPrintable(out));
      }
    }
    QVERIFY(tables >= 30);
    // Five rows: 201, 201001, 201001002, 2010010020 and 202. Prefix 201001 matches three of them,
    // and prefix 201 matches four, every row except 202. The G001 clause is empty, so it counts
    // all five.
    for (const QString &id : {u"201"_qs, u"201001"_qs, u"201001002"_qs, u"2010010020"_qs, u"202"_qs})
      m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A" + id +
                 u"','" + id + u"')");
    QCOMPARE(
        count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE" + ArchiveTypeCondition(u"201001"_qs)), 3);
    QCOMPARE(count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE M WHERE" +
                   ArchiveTypeCondition(u"201"_qs, u"M"_qs)),
             4);
    QCOMPARE(
        count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE" + ArchiveTypeClause(u"WHERE"_qs, u"G001"_qs)),
        5);
  }

  // The filter form selects exactly what the range selects, '9' ending an identifier included;
  // an identifier it cannot state so keeps the plain condition.
  void filterSelectsTheSameRows_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("alias");
    QTest::newRow("top level") << u"201"_qs << u""_qs;
    QTest::newRow("sub-category, alias") << u"201001"_qs << u"M"_qs;
    QTest::newRow("last digit 9") << u"209"_qs << u""_qs;
    QTest::newRow("none of its own") << u"203"_qs << u"M"_qs;
    QTest::newRow("blank is NULL") << u""_qs << u""_qs;
    QTest::newRow("root selects all") << u"G001"_qs << u""_qs;
  }
  // The types include 2010019, and 209 with 209001, where raising a final 9 would carry. The type
  // 20 is shorter than any filtered id. Row A0 gets a NULL type, so only the blank id should
  // select it.
  void filterSelectsTheSameRows() {
    QFETCH(QString, id);
    QFETCH(QString, alias);
    const QStringList types{u"201"_qs, u"201001"_qs, u"2010019"_qs, u"202"_qs,
                            u"209"_qs, u"209001"_qs, u"20"_qs};
    int n = 0;
    for (const QString &t : types)
      m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A" +
                 QString::number(++n) + u"','" + t + u"')");
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A0')"_qs);
    // Lists record ids in key order under a condition, leaving out WHERE when the condition is
    // empty. The filter and the plain condition must then give identical lists.
    auto keys = [&](const QString &condition) {
      return column(*m_db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE" +
                               (alias.isEmpty() ? QString() : u' ' + alias) +
                               (condition.isEmpty() ? QString() : u" WHERE" + condition) +
                               u" ORDER BY ARCHIVE_RECORD_ID");
    };
    // For a blank id or G001 only the row comparison applies; the translation check below skips
    // them.
    const QString filter = ArchiveTypeFilterCondition(id, alias);
    QCOMPARE(keys(filter), keys(ArchiveTypeCondition(id, alias)));
    // an ASCII category is stated so that no index of the category column serves it
    if (!id.isEmpty() && id != u"G001") {
      // names unquoted: the server's text quotes them
      const QString out =
          m_db->translateStatement(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE" + filter).sql.remove(u'"');
      QVERIFY2(!out.contains(u"ARCHIVE_TYPE_ID >=") && !out.contains(u"ARCHIVE_TYPE_ID LIKE"),
               qPrintable(out));
    }
  }

  // Large means: at least the threshold of volumes, which is never under 2000 and grows with the
  // square root of the archive; a small archive has no large category.
  void largeCategory_data() {
    QTest::addColumn<int>("inCategory");
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<bool>("large");
    QTest::newRow("small archive, all in it") << 1500 << 0 << false;
    QTest::newRow("at the threshold") << 2000 << 100 << true;
    QTest::newRow("just under it") << 1999 << 2500 << false;
    QTest::newRow("few among many") << 50 << 4000 << false;
  }
  // inCategory plus elsewhere rows go in under one transaction through a single prepared query,
  // which is reset before each new binding.
  void largeCategory() {
    QFETCH(int, inCategory);
    QFETCH(int, elsewhere);
    QFETCH(bool, large);
    {
      zr::sql::Transaction tx(*m_db);
      zr::sql::Query q(
          *m_db, u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES(:K,:T)"_qs);
      for (int i = 0; i < inCategory + elsewhere; ++i) {
        q.reset();
        q.bind(u"K"_qs, QString(u"A" + QString::number(i)));
        // the category's volumes spread over it and a sub-category
        q.bind(u"T"_qs, i < inCategory ? (i % 2 ? u"201"_qs : u"201001"_qs) : u"202"_qs);
        q.exec();
      }
      // Committed before the query, so ArchiveTypeIsLarge sees all the rows. The "at the
      // threshold" row has 2000 of 2100 rows in 201 and is large. The "just under it" row has 1999
      // of 4499 and is not.
      tx.commit();
    }
    QCOMPARE(ArchiveTypeIsLarge(*m_db, u"201"_qs), large);
    // Category 203 has no rows at all, so it is never large, whatever the row's numbers.
    QVERIFY(!ArchiveTypeIsLarge(*m_db, u"203"_qs));
  }

  // First top-level after the defaults is 205, its first child 205001 with order 1; the deepest
  // identifier has twelve characters and nothing goes below it.
  void identifierScheme() {
    // Raising 203's ORDER_ID to 9 shows that a new top-level category gets the highest order plus
    // one, which is 10, not the sibling count plus one, which would be 5. Its id 205 follows the
    // highest top-level id 204.
    m_db->exec(u"UPDATE ZR_ARCHIVE_TYPE_TABLE SET ORDER_ID = 9 WHERE ARCHIVE_TYPE_ID = '203'"_qs);
    QCOMPARE(add(u"G001"_qs, u"人事档案"_qs), u"205"_qs);
    QCOMPARE(column(*m_db, u"SELECT ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '205'"_qs),
             QStringList{u"10"_qs});
    // Each level adds a three-digit segment starting at 001, so ids have 3, 6, 9 or 12 characters.
    QCOMPARE(add(u"205"_qs, u"干部"_qs), u"205001"_qs);
    QCOMPARE(add(u"205"_qs, u"工人"_qs), u"205002"_qs);
    QCOMPARE(add(u"205001"_qs, u"在职"_qs), u"205001001"_qs);
    QCOMPARE(add(u"205001001"_qs, u"男"_qs), u"205001001001"_qs);
    // The first child gets order 1, its parent as PRIOR_ID, and the creator and date that add
    // passed in.
    QCOMPARE(column(*m_db,
                    u"SELECT ORDER_ID || '/' || PRIOR_ID || '/' || CREATE_NAME || '/' || CREATE_DATE FROM "
                    u"ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '205001'"_qs),
             QStringList{u"1/205/张三/2024-03-05"_qs});
    // Each refusal has its own message: a parent that is already 12 characters long, a parent id
    // that does not exist (999), and a name of spaces only, which is refused as if it were empty.
    const Outcome deep = AddArchiveType(*m_db, dir(), u"205001001001"_qs, u"太深"_qs, {}, {}, {});
    QCOMPARE(deep.message, u"挡案类别只能有四级"_qs);
    QCOMPARE(AddArchiveType(*m_db, dir(), u"999"_qs, u"无父"_qs, {}, {}, {}).message, u"必须选择一个节点"_qs);
    QCOMPARE(AddArchiveType(*m_db, dir(), u"205"_qs, u"  "_qs, {}, {}, {}).message,
             u"档案类别必须有一个值"_qs);
    // Names run from the top level down to the node, joined by single spaces. An unknown id gives
    // an empty string.
    QCOMPARE(ArchiveTypePathName(*m_db, u"205001001"_qs), u"人事档案 干部 在职"_qs);
    QCOMPARE(ArchiveTypePathName(*m_db, u"777"_qs), QString());
    // a damaged parent chain ends instead of looping
    insert(u"901"_qs, u"902"_qs, 1);
    insert(u"902"_qs, u"901"_qs, 1);
    QCOMPARE(ArchiveTypePathName(*m_db, u"901"_qs).split(u' ').size(), 8);
    // The top-level id is the first three characters: 205001001 gives 205.
    QCOMPARE(TopArchiveTypeId(u"205001001"_qs), u"205"_qs);
  }

  // The youngest child's number comes back after it is deleted, a gap in the middle does not.
  void deletedNumbers() {
    // The next child is the highest existing segment plus one. Deleting 201003 frees 003 again.
    // Deleting 201002 leaves 201003 as the highest, so the next child is 201004.
    QCOMPARE(add(u"201"_qs, u"甲"_qs), u"201001"_qs);
    QCOMPARE(add(u"201"_qs, u"乙"_qs), u"201002"_qs);
    QCOMPARE(add(u"201"_qs, u"丙"_qs), u"201003"_qs);
    QVERIFY(DeleteArchiveType(*m_db, dir(), u"201003"_qs).ok());
    QCOMPARE(add(u"201"_qs, u"丁"_qs), u"201003"_qs);
    QVERIFY(DeleteArchiveType(*m_db, dir(), u"201002"_qs).ok());
    QCOMPARE(add(u"201"_qs, u"戊"_qs), u"201004"_qs);
  }

  // 999 children fill the segment; the next is refused instead of wrapping onto "000".
  void thousandthSiblingRefused() {
    // Inserting 201998 directly makes the next add 201999. One more would need segment 1000, so it
    // is refused with an empty id, and 201 keeps exactly those two children.
    insert(u"201998"_qs, u"201"_qs, 1);
    QCOMPARE(add(u"201"_qs, u"最后"_qs), u"201999"_qs);
    const Outcome r = AddArchiveType(*m_db, dir(), u"201"_qs, u"多余"_qs, {}, {}, {});
    QCOMPARE(r.message, u"数据插入错误"_qs);
    QVERIFY(r.id.isEmpty());
    QCOMPARE(count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = '201'"_qs), 2);
  }

  // Each row sets up one reason for refusal: the root, no id, a child category, a volume in the
  // master table, or a volume in the staging table ZR_TARCHIVE_MASTER_TABLE.
  void deleteRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("root") << u"G001"_qs << u""_qs << u"根节点不能删除"_qs;
    QTest::newRow("nothing") << u""_qs << u""_qs << u"必须选择一个节点"_qs;
    QTest::newRow("children")
        << u"202"_qs
        << u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('202001','子',1,'202')"_qs
        << u"请先删除该挡案类别的下级档案类别"_qs;
    QTest::newRow("volumes")
        << u"202"_qs
        << u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A1','202')"_qs
        << u"档案数据库中有对该档案类别的档案记录，该档案类别不能删除"_qs;
    QTest::newRow("staged volumes")
        << u"202"_qs
        << u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A1','202')"_qs
        << u"导入数据中有对该档案类别的档案记录，该档案类别不能删除"_qs;
  }
  void deleteRefusals() {
    QFETCH(QString, id);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    if (!setup.isEmpty())
      m_db->exec(setup);
    QCOMPARE(DeleteArchiveType(*m_db, dir(), id).message, message);
    // After any refusal, all four top-level categories must still be present.
    QCOMPARE(count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = 'G001'"_qs), 4);
  }

  // Deleting takes the row, all that belonged to it and its template rows; files follow the
  // commit. Another category's rows and files, and the seed files, stay.
  void deleteTakesWhatBelonged() {
    // With every seed present, adding a top-level category creates five template rows and copies a
    // file for each, named 205, 205D, 205L, 205N and 205Q.
    writeSeeds();
    const QString id = add(u"G001"_qs, u"人事档案"_qs);
    QCOMPARE(id, u"205"_qs);
    QCOMPARE(column(*m_db, u"SELECT PRINT_INDEX FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_INDEX"_qs),
             (QStringList{u"205"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs, u"205Q"_qs}));
    for (const QString &t : {u"205"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs, u"205Q"_qs})
      QVERIFY(QFile::exists(dir() + u'/' + t));
    QCOMPARE(
        column(
            *m_db,
            u"SELECT PRINT_NAME || '/' || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = '205D'"_qs),
        QStringList{u"档案明细资料报表/MD"_qs});
    // a template saved by the template window, its body in the database
    m_db->exec(
        u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('205Q','BX240305101010','我的','M')"_qs);
    m_db->exec(u"INSERT INTO SYS_PRINT_DATA_TABLE(PRINT_ID) VALUES('BX240305101010')"_qs);
    QFile(dir() + u"/BX240305101010").open(QIODevice::WriteOnly);
    // Fills every category-keyed table for both 205 and 201. The two grid tables keep the category
    // in FORM_NAME, which is why they are checked by that column afterwards.
    for (const QString &cat : {u"205"_qs, u"201"_qs}) {
      const QString q = u"'" + cat + u"'";
      m_db->exec(u"INSERT INTO SYS_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME) VALUES(" + q +
                 u",'ARCHIVE_ID')");
      m_db->exec(u"INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME) VALUES(" + q +
                 u",'X')");
      m_db->exec(u"INSERT INTO ZR_TEXT_FIELD3_TABLE(ARCHIVE_TYPE_ID,TEXT_FIELD3) VALUES(" + q + u",'绝密')");
      m_db->exec(u"INSERT INTO ZR_DETAIL_TEXT_FIELD12_TABLE(ARCHIVE_TYPE_ID,DETAIL_TEXT_FIELD12) VALUES(" +
                 q + u",'v')");
      m_db->exec(u"INSERT INTO ZR_INTO_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME) VALUES(" + q +
                 u",'A')");
      m_db->exec(u"INSERT INTO ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME) VALUES(" +
                 q + u",'A')");
      m_db->exec(
          u"INSERT INTO SYS_ARCHIVE_DBGRID_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME) VALUES('01'," + q +
          u",'DBGrid1','ARCHIVE_ID')");
      m_db->exec(u"INSERT INTO SYS_QUERY_ARCHIVE_DETAIL_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME) "
                 u"VALUES('01'," +
                 q + u",'DBGrid2','X')");
      m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES('01'," + q + u")");
    }
    // A template row and file keyed by 201, which the delete of 205 must leave alone.
    m_db->exec(
        u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('201','201','x','M')"_qs);
    QFile(dir() + u"/201").open(QIODevice::WriteOnly);

    QVERIFY(DeleteArchiveType(*m_db, dir(), id).ok());
    for (const QString &t :
         {u"SYS_ARCHIVE_FIELD_TABLE"_qs, u"SYS_ARCHIVE_DETAIL_FIELD_TABLE"_qs, u"ZR_TEXT_FIELD3_TABLE"_qs,
          u"ZR_DETAIL_TEXT_FIELD12_TABLE"_qs, u"ZR_INTO_ARCHIVE_FIELD_TABLE"_qs,
          u"ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE"_qs, u"SYS_USER_REGION_RIGHT_TABLE"_qs})
      QCOMPARE(column(*m_db, u"SELECT ARCHIVE_TYPE_ID FROM " + t), QStringList{u"201"_qs});
    for (const QString &t : {u"SYS_ARCHIVE_DBGRID_TABLE"_qs, u"SYS_QUERY_ARCHIVE_DETAIL_TABLE"_qs})
      QCOMPARE(column(*m_db, u"SELECT FORM_NAME FROM " + t), QStringList{u"201"_qs});
    QCOMPARE(column(*m_db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"201"_qs});
    QCOMPARE(count(u"SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE"_qs), 0);
    QCOMPARE(count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '205'"_qs), 0);
    // Every file of 205's templates, including the user's own template, is gone. 201's file and
    // each seed file remain.
    for (const QString &t : {u"205"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs, u"205Q"_qs, u"BX240305101010"_qs})
      QVERIFY2(!QFile::exists(dir() + u'/' + t), qPrintable(t));
    QVERIFY(QFile::exists(dir() + u"/201"));
    for (const TemplateSeed &s : CategoryTemplateSeeds())
      QVERIFY(QFile::exists(dir() + u'/' + QString::fromUtf16(s.seed)));
    // the identifier comes back clean
    QCOMPARE(add(u"G001"_qs, u"新类别"_qs), u"205"_qs);
    // The reused id 205 starts with no field rows left over from the deleted category.
    QCOMPARE(count(u"SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = '205'"_qs), 0);
  }

  // A sub-category makes no templates; a missing seed is reported, an existing row kept as it is.
  void templates() {
    // All seeds except D are written. A child of 201 makes no template rows and reports no
    // failures.
    writeSeeds(false);
    QCOMPARE(AddArchiveType(*m_db, dir(), u"201"_qs, u"子"_qs, {}, {}, {}).templateFailures, QStringList());
    QCOMPARE(count(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), 0);
    // A 205Q row placed before the add must survive under its own name.
    m_db->exec(
        u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('205Q','205Q','我的报表','M')"_qs);
    const Outcome r = AddArchiveType(*m_db, dir(), u"G001"_qs, u"新"_qs, {}, {}, {});
    QVERIFY(r.ok());
    // The failure list names the missing D seed. The other top-level templates, 205, 205L and
    // 205N, are still created.
    QCOMPARE(r.templateFailures, QStringList{u"205D 档案明细资料报表: 模板文件200700000009不存在"_qs});
    QCOMPARE(
        column(*m_db,
               u"SELECT PRINT_INDEX || '/' || PRINT_NAME FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_INDEX"_qs),
        (QStringList{u"205/档案资料"_qs, u"205L/档案借阅资料"_qs, u"205N/档案借阅单"_qs,
                     u"205Q/我的报表"_qs}));
    // No file is copied for the kept 205Q row or for the missing D template.
    QVERIFY(!QFile::exists(dir() + u"/205Q"));
    QVERIFY(!QFile::exists(dir() + u"/205D"));
  }

  // A data directory of the earlier delivery: the seed copy and a category's template still as
  // delivered are brought up to date; a template someone changed, or one of the user's own with
  // the same body, stays as it is. Running it again changes nothing.
  void refreshDeliveredTemplates() {
    // The earlier body of one seed comes from the test fixtures and the current body from the
    // default seed directory. The two must differ for the test to mean anything.
    const QString seeds = zr::db::defaultSeedDirectory();
    QVERIFY(!seeds.isEmpty());
    QFile earlierFile(qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/templates/200700000008-2024"_qs);
    QVERIFY(earlierFile.open(QIODevice::ReadOnly));
    const QByteArray earlier = earlierFile.readAll();
    QFile nowFile(seeds + u"/200700000008"_qs);
    QVERIFY(nowFile.open(QIODevice::ReadOnly));
    const QByteArray now = nowFile.readAll();
    QVERIFY(now != earlier);
    // Truncate makes sure a shorter body fully replaces any longer file. read returns an empty
    // array when the file is missing.
    auto write = [&](const QString &name, const QByteArray &body) {
      QFile f(dir() + u'/' + name);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(body);
    };
    auto read = [&](const QString &name) {
      QFile f(dir() + u'/' + name);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The seed copy and 201Q hold the earlier body exactly. 202Q differs by one trailing space.
    // BX240101000001 is the user's own template, listed under index 201Q with the same earlier
    // body.
    write(u"200700000008"_qs, earlier);
    write(u"201Q"_qs, earlier);
    write(u"202Q"_qs, earlier + " ");
    write(u"BX240101000001"_qs, earlier);
    m_db->exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES "
               u"('201Q','201Q','档案明细资料查询报表','M'),('202Q','202Q','档案明细资料查询报表','M'),"
               u"('201Q','BX240101000001','我的报表','M')"_qs);
    // Only the two files that still matched the earlier body byte for byte, and are not user
    // templates, are replaced and reported.
    QCOMPARE(RefreshDeliveredTemplates(*m_db, dir(), seeds), (QStringList{u"200700000008"_qs, u"201Q"_qs}));
    QCOMPARE(read(u"200700000008"_qs), now);
    QCOMPARE(read(u"201Q"_qs), now);
    QCOMPARE(read(u"202Q"_qs), earlier + " ");
    QCOMPARE(read(u"BX240101000001"_qs), earlier);
    QCOMPARE(RefreshDeliveredTemplates(*m_db, dir(), seeds), QStringList());
  }

  // Numbered lines count within each sibling group and indent two spaces per level. Selecting 201
  // lists only its own subtree, without numbers.
  void listLines_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("root numbered") << u"G001"_qs << true
                                   << QStringList{u"1.文书档案"_qs, u"  1.类201001"_qs,
                                                  u"    1.类201001001"_qs, u"  2.类201002"_qs,
                                                  u"2.科技档案"_qs};
    QTest::newRow("category plain") << u"201"_qs << false
                                    << QStringList{u"文书档案"_qs, u"  类201001"_qs, u"    类201001001"_qs,
                                                   u"  类201002"_qs};
  }
  void listLines() {
    QFETCH(QString, selected);
    QFETCH(bool, numbered);
    QFETCH(QStringList, lines);
    // Removes 203 and 204 by string comparison. The children are then inserted out of order, so
    // the lines must follow ORDER_ID and not insertion order.
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID > '202'"_qs);
    insert(u"201002"_qs, u"201"_qs, 2);
    insert(u"201001"_qs, u"201"_qs, 1);
    insert(u"201001001"_qs, u"201001"_qs, 1);
    QStringList got;
    for (const ListLine &l : CategoryListLines(*m_db, selected, numbered))
      got << l.nodeName;
    QCOMPARE(got, lines);
  }

  // Ten or more siblings pad the one-digit numbers so the names align.
  void listPadding() {
    // Ids 205 to 212 with orders 5 to 12 make twelve top-level siblings. One-digit numbers then
    // get a space after the dot, as in "1. 文书档案", so names line up with "10.".
    for (int i = 5; i <= 12; ++i)
      insert(QString::number(200 + i), u"G001"_qs, i);
    QStringList got;
    for (const ListLine &l : CategoryListLines(*m_db, u"G001"_qs, true))
      got << l.nodeName;
    QCOMPARE(got.size(), 12);
    QCOMPARE(got.first(), u"1. 文书档案"_qs);
    QCOMPARE(got.at(9), u"10.类210"_qs);
  }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestArchiveTypes)
#include "tst_archivetypes.moc"
