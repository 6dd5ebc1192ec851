// The template store as rules: rows found by their key, a row and its body saved and deleted
// together in file and table mode (a refused row leaves no body behind, a refused delete leaves
// both), bodies read back with the store's messages, and the new identifiers.
#include "platform/report/reporttemplate.h"
#include "printing/reporttemplates.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtTest/QtTest>

using namespace zr::printing;

class TestReportTemplates : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  TemplatePlace place(bool table) const {
    return table ? TemplatePlace{{}, u"SYS_PRINT_DATA_TABLE"_qs} : TemplatePlace{m_env->dataDir(), {}};
  }
  bool hasBody(bool table, const QString &id) {
    if (table)
      return rows(u"SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE WHERE PRINT_ID = '"_qs + id + u"'") ==
             QStringList{u"1"_qs};
    return QFileInfo::exists(m_env->dataDir() + u'/' + id);
  }
  static QByteArray body(const QString &heading) {
    zr::report::Template t;
    t.resize(1, 1);
    t.cell(0, 0).text = heading;
    return t.toBytes();
  }
  // Makes the engine refuse a statement on the catalogue: the next insert, update or delete.
  void refuseCatalogue(zr::test::Write what) {
    const QString why = zr::test::refuseWrites(*m_db, what, u"SYS_PRINT_NAME_TABLE"_qs);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  void saveLoadDelete_data() {
    QTest::addColumn<bool>("table");
    QTest::newRow("file") << false;
    QTest::newRow("table") << true;
  }
  void saveLoadDelete() {
    QFETCH(bool, table);
    const TemplatePlace p = place(table);
    const QString id = NewTemplateId(*m_db, p);
    QVERIFY(QRegularExpression(u"^BX\\d{12}$"_qs).match(id).hasMatch());
    SaveTemplate(*m_db, p, {u"201"_qs, id, u"卷宗目录"_qs, u"M"_qs}, body(u"一"_qs));
    QCOMPARE(rows(u"SELECT PRINT_INDEX, PRINT_NAME, PRINT_TYPE FROM SYS_PRINT_NAME_TABLE"_qs),
             QStringList{u"201|卷宗目录|M"_qs});
    QVERIFY(hasBody(table, id));
    QCOMPARE(zr::report::Template::fromBytes(LoadTemplateBody(*m_db, p, id)).cell(0, 0).text, u"一"_qs);
    // saved again: retitled in place, the body replaced
    SaveTemplate(*m_db, p, {u"201"_qs, id, u"目录"_qs, u"M"_qs}, body(u"二"_qs));
    QCOMPARE(rows(u"SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"目录"_qs});
    QCOMPARE(zr::report::Template::fromBytes(LoadTemplateBody(*m_db, p, id)).cell(0, 0).text, u"二"_qs);
    SaveTemplateBody(*m_db, p, id, body(u"三"_qs));
    QCOMPARE(zr::report::Template::fromBytes(LoadTemplateBody(*m_db, p, id)).cell(0, 0).text, u"三"_qs);
    // the next identifier skips the one taken
    QVERIFY(NewTemplateId(*m_db, p) != id);

    DeleteTemplate(*m_db, p, FindTemplate(*m_db, u"201"_qs, id));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"0"_qs});
    QVERIFY(!hasBody(table, id));
  }

  // A row the database refuses takes its body back with it; a template saved before keeps its
  // body as it was.
  void refusedRowLeavesNoBody_data() {
    QTest::addColumn<bool>("table");
    QTest::newRow("file") << false;
    QTest::newRow("table") << true;
  }
  void refusedRowLeavesNoBody() {
    QFETCH(bool, table);
    const TemplatePlace p = place(table);
    SaveTemplate(*m_db, p, {u"201"_qs, u"BX240101000001"_qs, u"旧"_qs, u"M"_qs}, body(u"旧"_qs));
    refuseCatalogue(zr::test::Write::Insert);
    try {
      SaveTemplate(*m_db, p, {u"201"_qs, u"BX240101000002"_qs, u"新"_qs, u"M"_qs}, body(u"新"_qs));
      QFAIL("saved");
    } catch (const TemplateStoreError &e) {
      QCOMPARE(e.message(), u"报表模板标题保存过程发生错误"_qs);
    }
    QVERIFY(!hasBody(table, u"BX240101000002"_qs));
    QCOMPARE(zr::test::allowWrites(*m_db, zr::test::Write::Insert, u"SYS_PRINT_NAME_TABLE"_qs), QString());
    refuseCatalogue(zr::test::Write::Update);
    QVERIFY_THROWS_EXCEPTION(
        TemplateStoreError,
        SaveTemplate(*m_db, p, {u"201"_qs, u"BX240101000001"_qs, u"改"_qs, u"M"_qs}, body(u"改"_qs)));
    QCOMPARE(
        zr::report::Template::fromBytes(LoadTemplateBody(*m_db, p, u"BX240101000001"_qs)).cell(0, 0).text,
        u"旧"_qs);
    QCOMPARE(rows(u"SELECT PRINT_ID || '|' || PRINT_NAME FROM SYS_PRINT_NAME_TABLE"_qs),
             QStringList{u"BX240101000001|旧"_qs});
  }

  void refusedDeleteKeepsBoth_data() {
    QTest::addColumn<bool>("table");
    QTest::newRow("file") << false;
    QTest::newRow("table") << true;
  }
  void refusedDeleteKeepsBoth() {
    QFETCH(bool, table);
    const TemplatePlace p = place(table);
    const TemplateRow row{u"201"_qs, u"BX240101000001"_qs, u"卷"_qs, u"M"_qs};
    SaveTemplate(*m_db, p, row, body(u"卷"_qs));
    refuseCatalogue(zr::test::Write::Delete);
    try {
      DeleteTemplate(*m_db, p, row);
      QFAIL("deleted");
    } catch (const TemplateStoreError &e) {
      QCOMPARE(e.message(), u"报表模板删除过程发生错误"_qs);
    }
    QVERIFY(hasBody(table, row.PrintId));
    QVERIFY(!FindTemplate(*m_db, row.PrintIndex, row.PrintId).isNull());
  }

  // Rows are found by key: two of a kind may share a title, and a kind sees only its own.
  void rowsByKey() {
    for (const auto &[index, id, title, type] :
         {std::tuple{u"201", u"BX1", u"同名", u"MD"}, std::tuple{u"201", u"BX2", u"同名", u"M"},
          std::tuple{u"201D", u"BX3", u"明细", u"MD"}, std::tuple{u"201", u"BX0", u"甲", u"M"}})
      m_db->exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('"_qs +
                 QString::fromUtf16(index) + u"','" + QString::fromUtf16(id) + u"','" +
                 QString::fromUtf16(title) + u"','" + QString::fromUtf16(type) + u"')");
    QStringList ids;
    for (const TemplateRow &r : TemplateRows(*m_db, u"201"_qs))
      ids << r.PrintId;
    QCOMPARE(ids, (QStringList{u"BX0"_qs, u"BX2"_qs, u"BX1"_qs}));
    QCOMPARE(TemplateRows(*m_db, u"201"_qs, u"MD"_qs).size(), 1);
    QCOMPARE(TemplateCount(*m_db, u"201"_qs), 3);
    QCOMPARE(FindTemplate(*m_db, u"201"_qs, u"BX1"_qs).PrintType, u"MD"_qs);
    QVERIFY(FindTemplate(*m_db, u"201"_qs, u"BX3"_qs).isNull());
    // a kind typed with a quote is a value, not a statement
    QCOMPARE(TemplateRows(*m_db, u"201' OR '1'='1"_qs).size(), 0);
  }

  void missingBodies() {
    try {
      LoadTemplateBody(*m_db, place(false), u"BX9"_qs);
      QFAIL("loaded");
    } catch (const TemplateStoreError &e) {
      QCOMPARE(e.message(), u"报表模版文件:"_qs + QDir::toNativeSeparators(m_env->dataDir() + u"/BX9") +
                                u"\r\n没有找到报表模版文件");
    }
    try {
      LoadTemplateBody(*m_db, place(true), u"BX9"_qs);
      QFAIL("loaded");
    } catch (const TemplateStoreError &e) {
      QCOMPARE(e.message(), u"数据库里没有找到报表模版文件"_qs);
    }
    // a table name that is not a plain name never reaches a statement
    QVERIFY_THROWS_EXCEPTION(
        TemplateStoreError,
        LoadTemplateBody(*m_db, {{}, u"SYS_PRINT_DATA_TABLE; DROP TABLE X"_qs}, u"BX9"_qs));
    QVERIFY_THROWS_EXCEPTION(
        TemplateStoreError, SaveTemplate(*m_db, {}, {u"201"_qs, u"BX1"_qs, u"x"_qs, u"M"_qs}, body(u"x"_qs)));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"0"_qs});
  }

  void messages() {
    QCOMPARE(tooManyTemplatesMessage(), u"不能超过8个报表"_qs);
    QCOMPARE(longReportQuestion(25000), u"报表共有25000页,是否继续打印?"_qs);
  }
};

QTEST_GUILESS_MAIN(TestReportTemplates)
#include "tst_reporttemplates.moc"
