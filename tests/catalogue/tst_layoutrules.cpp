/*
 * Tests the catalogue rules that sit behind the layout, numbering, value-list and item-title
 * settings, each against a freshly installed database. Most tests first call LoadLayout to write
 * category 201's default layout, then drive SaveSlot, the value-list functions or the numbering
 * helpers, and read the tables back through layoutRows or zr::test::rows. Rows come back as
 * strings with columns joined by '|', so an expected row spells out every column and an empty one
 * shows as nothing between two bars. Data-driven tests pair each _data table with a function of
 * the same name that fetches its columns.
 */
#include "catalogue/fieldlayout.h"
#include "catalogue/itemtitle.h"
#include "catalogue/numbering.h"
#include "catalogue/valuelists.h"
#include "db/globals.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::catalogue;
using zr::test::rows;

// Registering LayoutLevel as a metatype lets it be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(zr::catalogue::LayoutLevel)

class TestLayoutRules : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into the database owned by m_env, so it is only usable between init and cleanup.
  zr::sql::Database *m_db = nullptr;

  // Reads the nine layout columns of one category from the table chosen by level, in slot order
  // (FIELD_ORDER). The category id is placed between quotes as given, and defaults to the category
  // the tests set up.
  QStringList layoutRows(LayoutLevel level, const QString &top = u"201"_qs) {
    return rows(*m_db, u"SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, FIELD_WIDTH, "
                       u"FIELD_DISPLAY_WIDTH, FIELD_ORDER_TYPE, FIELD_ORDER, FIELD_ITERATION FROM " %
                           layoutTable(level).table % u" WHERE ARCHIVE_TYPE_ID = '" % top %
                           u"' ORDER BY FIELD_ORDER");
  }

private slots:
  void init() {
    // Each test function gets its own installed database, so rows written by one test never reach
    // another.
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  void defaultLayoutWrittenOnce_data() {
    QTest::addColumn<LayoutLevel>("level");
    QTest::addColumn<QStringList>("expected");
    // The volume default fills slots 1, 2, 5, 6, 7 and 21 and marks each row '是' in
    // FIELD_ORDER_TYPE. The item default fills slots 1, 2 and 21 and leaves that column empty;
    // FIELD_ITERATION is empty in both.
    QTest::newRow("volume") << LayoutLevel::Volume
                            << QStringList{u"ARCHIVE_ID|档案编号|String|T|30|20|是|1|"_qs,
                                           u"ARCHIVE_NAME|档案名称|String|T|180|60|是|2|"_qs,
                                           u"DATE_FIELD1|档案日期|Date|D|0|10|是|5|"_qs,
                                           u"TEXT_FIELD1|保密等级|String|DT|50|20|是|6|"_qs,
                                           u"TEXT_FIELD2|存放位置|String|DT|50|20|是|7|"_qs,
                                           u"TEXT_NOTE|档案备注|String|T|255|120|是|21|"_qs};
    QTest::newRow("item") << LayoutLevel::Item
                          << QStringList{u"DETAIL_ARCHIVE_ID|资料编号|String|T|30|20||1|"_qs,
                                         u"DETAIL_ARCHIVE_NAME|资料名称|String|T|180|80||2|"_qs,
                                         u"DETAIL_TEXT_NOTE|备注|String|T|255|120||21|"_qs};
  }
  void defaultLayoutWrittenOnce() {
    QFETCH(LayoutLevel, level);
    QFETCH(QStringList, expected);
    // With no rows for 201, LoadLayout writes the default rows and returns them as the layout's
    // fields.
    const Layout l = LoadLayout(*m_db, level, u"201"_qs);
    QCOMPARE(layoutRows(level), expected);
    QCOMPARE(l.fields.size(), expected.size());
    // A second load must neither duplicate nor rewrite the rows.
    LoadLayout(*m_db, level, u"201"_qs); // a layout that exists is left alone
    QCOMPARE(layoutRows(level), expected);
    // Only the category asked for gets rows; 202 stays empty.
    QVERIFY(layoutRows(level, u"202"_qs).isEmpty());
  }

  // A failure on the fourth default row leaves none of them.
  void defaultLayoutAllOrNothing() {
    // refuseWrites returns an empty string once it has set up the refusal: the insert of the
    // TEXT_FIELD1 row, the fourth in slot order (1, 2, 5, 6), will fail.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Insert, u"SYS_ARCHIVE_FIELD_TABLE"_qs,
                                    u"FIELD_NAME"_qs, u"TEXT_FIELD1"_qs),
             QString());
    // The refused insert surfaces as an exception out of LoadLayout.
    QVERIFY_THROWS_EXCEPTION(std::exception, LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs));
    // The three rows written before the failure are gone too, so the default rows land as one
    // unit.
    QVERIFY(layoutRows(LayoutLevel::Volume).isEmpty());
  }

  void readingALayout() {
    const Layout l = LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs);
    // columns() follows slot order, the same order as the stored rows.
    QCOMPARE(l.columns(), (QStringList{u"ARCHIVE_ID"_qs, u"ARCHIVE_NAME"_qs, u"DATE_FIELD1"_qs,
                                       u"TEXT_FIELD1"_qs, u"TEXT_FIELD2"_qs, u"TEXT_NOTE"_qs}));
    QCOMPARE(l.find(u"DATE_FIELD1"_qs)->typeCode(), u"D"_qs);
    QCOMPARE(l.sortCaptions().size(), 6);
    // A column not in the layout falls back to the caption passed in.
    QCOMPARE(l.caption(u"NUMBER_FIELD1"_qs, u"x"_qs), u"x"_qs);
    QVERIFY(l.repeatFields().isEmpty());
    // Integer and Float both map to the numeric code N, and Memo to C.
    QCOMPARE(FieldTypeCode(u"Integer"_qs), u"N"_qs);
    QCOMPARE(FieldTypeCode(u"Float"_qs), u"N"_qs);
    QCOMPARE(FieldTypeCode(u"Memo"_qs), u"C"_qs);
    // captions of a new layout replace those it holds and keep the rest
    zr::db::VolumeFieldCaptions.insert(u"NUMBER_FIELD1"_qs, u"金额"_qs);
    // The pre-inserted NUMBER_FIELD1 caption survives, TEXT_FIELD2 takes the layout's caption, and
    // the item captions stay untouched.
    RememberCaptions(LayoutLevel::Volume, l);
    QCOMPARE(zr::db::VolumeFieldCaptions.value(u"TEXT_FIELD2"_qs), u"存放位置"_qs);
    QCOMPARE(zr::db::VolumeFieldCaptions.value(u"NUMBER_FIELD1"_qs), u"金额"_qs);
    QVERIFY(zr::db::ItemFieldCaptions.isEmpty());
  }

  // A column marked for repeat warnings gets its index, so the check on save is a look-up.
  void repeatColumnIndexed() {
    LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs);
    QVERIFY(SaveSlot(*m_db, LayoutLevel::Volume, u"201"_qs, 9, {},
                     {u"卷号"_qs, u"TEXT_FIELD7"_qs, 0, false, true})
                .ok());
    // A second category using the same column succeeds without a second index being made.
    QVERIFY(SaveSlot(*m_db, LayoutLevel::Volume, u"202"_qs, 9, {},
                     {u"卷号"_qs, u"TEXT_FIELD7"_qs, 0, false, true})
                .ok()); // a second category needs no second index
    // The look-up the repeat warning makes is planned on the index. The server plans a table this
    // small as one scan unless told to use an index where it can; it folds the unquoted name.
    QString why;
    // rawRows runs the first statement on SQLite and the second on PostgreSQL, and reports any
    // failure through why. On PostgreSQL the names are quoted because unquoted ones would be
    // folded to lower case, and sequential scans are switched off so the index is chosen if it can
    // be.
    const QStringList plan = zr::test::rawRows(
        *m_db,
        u"EXPLAIN QUERY PLAN SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE TEXT_FIELD7 = 'x'"_qs,
        u"SET enable_seqscan = off; EXPLAIN SELECT \"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" "
        u"WHERE \"TEXT_FIELD7\" = 'x'"_qs,
        &why);
    QCOMPARE(why, QString());
    // The index is expected under the name ZRX_TEXT_FIELD7, matched without regard to case; the
    // plan text is printed on failure.
    QVERIFY2(plan.join(u' ').contains(u"ZRX_TEXT_FIELD7", Qt::CaseInsensitive), qPrintable(plan.join(u' ')));
  }

  void slotGeometryGrid() {
    // Slot 1's control sits at (63, 10). Slot 6 is at y 30 and slot 20's caption at y 90, so rows
    // are 20 apart. Slot 21 is a single 740-wide control at y 109.
    QCOMPARE(slotGeometry(1).control, QRect(63, 10, 135, 20));
    QCOMPARE(slotGeometry(6).control.topLeft(), QPoint(264, 30));
    QCOMPARE(slotGeometry(20).caption.topLeft(), QPoint(600, 90));
    QCOMPARE(slotGeometry(21).control, QRect(63, 109, 740, 20));
    // The item level offers 25 columns, and DETAIL_ARCHIVE_ID is the one at index 22.
    QCOMPARE(LayoutColumns(LayoutLevel::Item).size(), 25);
    QCOMPARE(LayoutColumns(LayoutLevel::Item)[22].field, u"DETAIL_ARCHIVE_ID"_qs);
  }

  // The slot dialog's OK: refusals keep the slot's old row; accepted choices write the row.
  void saveSlot_data() {
    QTest::addColumn<LayoutLevel>("level");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after"); // rows of slots 6 to 20
    // Slots 6 and 7 of the volume default; every refused save must leave exactly these rows.
    const QStringList base{u"TEXT_FIELD1|保密等级|String|DT|50|20|是|6|"_qs,
                           u"TEXT_FIELD2|存放位置|String|DT|50|20|是|7|"_qs};
    const auto L = LayoutLevel::Volume;
    // ARCHIVE_ID may only sit in slot 1, ARCHIVE_NAME only in slot 2, and TEXT_NOTE only in the
    // last slot.
    QTest::newRow("number elsewhere") << L << 5 << u""_qs << u"ARCHIVE_ID"_qs << u"号"_qs << 0
                                      << u"第一个字段才能是\"编号字段\""_qs << base;
    QTest::newRow("note elsewhere") << L << 9 << u""_qs << u"TEXT_NOTE"_qs << u"注"_qs << 0
                                    << u"最后一个字段才能是\"备注字段\""_qs << base;
    QTest::newRow("name elsewhere") << L << 9 << u""_qs << u"ARCHIVE_NAME"_qs << u"名"_qs << 0
                                    << u"第二个字段才能是\"名称字段\""_qs << base;
    QTest::newRow("no item") << L << 9 << u""_qs << u""_qs << u"甲"_qs << 0 << u"必须选择一个字段"_qs << base;
    // A mode of -1 stands for no input mode chosen.
    QTest::newRow("no mode") << L << 9 << u""_qs << u"TEXT_FIELD5"_qs << u"甲"_qs << -1
                             << u"必须选择输入方式"_qs << base;
    // TEXT_FIELD2 already holds slot 7, and the message quotes its caption there.
    QTest::newRow("defined elsewhere") << L << 9 << u""_qs << u"TEXT_FIELD2"_qs << u"位置"_qs << 0
                                       << u"该字段已被定义为：存放位置\r\n不能重复定义"_qs << base;
    // slot 6 replaced by another column whose caption is taken: slot 6 keeps its old row
    QTest::newRow("refused replace keeps old row") << L << 6 << u"TEXT_FIELD1"_qs << u"TEXT_FIELD4"_qs
                                                   << u"存放位置"_qs << 0 << u"字段名称重复"_qs << base;
    // Saving TEXT_FIELD1 again with mode 0 turns its find type from DT into T, sets the order type
    // to '否' and the iteration to 1. With mode 1, as in "replace", the find type is DT.
    QTest::newRow("own caption again")
        << L << 6 << u"TEXT_FIELD1"_qs << u"TEXT_FIELD1"_qs << u"保密等级"_qs << 0 << u""_qs
        << QStringList{u"TEXT_FIELD1|保密等级|String|T|50|20|否|6|1"_qs, base[1]};
    QTest::newRow("replace") << L << 6 << u"TEXT_FIELD1"_qs << u"TEXT_FIELD4"_qs << u"档号"_qs << 1 << u""_qs
                             << QStringList{u"TEXT_FIELD4|档号|String|DT|50|20|否|6|1"_qs, base[1]};
    // A Date column gets find type D whatever the mode, and iteration 0.
    QTest::newRow("date forced to D")
        << L << 9 << u""_qs << u"DATE_FIELD2"_qs << u"归档日期"_qs << 0 << u""_qs
        << QStringList{base[0], base[1], u"DATE_FIELD2|归档日期|Date|D|0|10|否|9|0"_qs};
    // A caption of only spaces removes slot 7's row instead of writing it.
    QTest::newRow("clear slot") << L << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD2"_qs << u"  "_qs << 0 << u""_qs
                                << QStringList{base[0]};
    // Slot 1 cannot be cleared; the check after the save confirms its row kept ARCHIVE_ID and its
    // caption.
    QTest::newRow("clear key slot") << L << 1 << u"ARCHIVE_ID"_qs << u"ARCHIVE_ID"_qs << u""_qs << 0
                                    << u"该字段是关键字段,必须输入字段名称"_qs << base;
    QTest::newRow("quote in caption")
        << L << 9 << u""_qs << u"TEXT_FIELD3"_qs << u"O'Neil"_qs << 0 << u""_qs
        << QStringList{base[0], base[1], u"TEXT_FIELD3|O'Neil|String|T|50|20|否|9|1"_qs};
    // On the item level a Float column stays T even with mode 1.
    QTest::newRow("item level") << LayoutLevel::Item << 9 << u""_qs << u"DETAIL_NUMBER_FIELD2"_qs
                                << u"页数"_qs << 1 << u""_qs
                                << QStringList{u"DETAIL_NUMBER_FIELD2|页数|Float|T|0|10|否|9|0"_qs};
  }
  void saveSlot() {
    QFETCH(LayoutLevel, level);
    QFETCH(int, slot);
    QFETCH(QString, current);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(int, mode);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    // The default layout must exist first, so slots such as 6 and 7 have rows to replace or keep.
    LoadLayout(*m_db, level, u"201"_qs);
    const SlotOutcome r =
        SaveSlot(*m_db, level, u"201"_qs, slot, current, {caption, field, mode, false, true});
    QCOMPARE(r.message, message);
    QStringList middle;
    // Field 7 of a row is FIELD_ORDER. Keeping slots 6 to 20 leaves out the key slots 1, 2 and 5
    // and the last slot 21.
    for (const QString &row : layoutRows(level))
      if (const int s = row.section(u'|', 7, 7).toInt(); s > 5 && s < 21)
        middle << row;
    QCOMPARE(middle, after);
    if (slot == 1) // the key slot kept its row
      QCOMPARE(layoutRows(level).first().section(u'|', 0, 1), u"ARCHIVE_ID|档案编号"_qs);
  }

  // A column that leaves the layout, or comes onto a slot still holding values of an earlier
  // use, has its values cleared only once the question naming them is answered yes: in the
  // category with its sub-categories (and the staged volumes), never in another category.
  void valuesOfAChangedColumn_data() {
    QTest::addColumn<LayoutLevel>("level");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<QString>("values");   // the column's values afterwards
    QTest::addColumn<bool>("written");
    const auto V = LayoutLevel::Volume;
    // Values are listed as record=value, live volumes then staged ones. "gone" empties V1 (201),
    // V2 (sub-category 201001) and T1 (staged 201), but keeps V3 (202) and T2 (203).
    const QString kept = u"V1=A库,V2=B库,V3=C库,V4=,T1=D库,T2=E库"_qs;
    const QString gone = u"V1=,V2=,V3=C库,V4=,T1=,T2=E库"_qs;
    // Two volumes carry values, V1 and V2; V4's NULL does not count. The staged T1 is the one
    // extra.
    const QString position = u"字段\"存放位置\"在 2 卷档案(临时中转库另有 1 卷)中有数据\r\n"
                             u"这些数据将被清除,是否继续"_qs;
    QTest::newRow("slot cleared, yes")
        << V << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD2"_qs << QString() << true << position << gone << true;
    QTest::newRow("slot cleared, no") << V << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD2"_qs << QString()
                                      << false << position << kept << false;
    QTest::newRow("another column on the slot, yes")
        << V << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD5"_qs << u"库房"_qs << true << position << gone << true;
    QTest::newRow("another column on the slot, no") << V << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD5"_qs
                                                    << u"库房"_qs << false << position << kept << false;
    // Changing only the caption asks nothing and still rewrites the row.
    QTest::newRow("only the caption changes") << V << 7 << u"TEXT_FIELD2"_qs << u"TEXT_FIELD2"_qs
                                              << u"库房"_qs << false << QString() << kept << true;
    // TEXT_FIELD2 left the layout before its values were cleared on the way out
    const QString stale = u"选择的字段在 2 卷档案(临时中转库另有 1 卷)中还有以前的数据\r\n"
                          u"这些数据将被清除,是否继续"_qs;
    // For slot 9 the test first deletes TEXT_FIELD2 from the layout, so its values are stale when
    // it comes back in.
    QTest::newRow("a column with old values comes in, yes")
        << V << 9 << QString() << u"TEXT_FIELD2"_qs << u"库房"_qs << true << stale << gone << true;
    QTest::newRow("a column with old values comes in, no")
        << V << 9 << QString() << u"TEXT_FIELD2"_qs << u"库房"_qs << false << stale << kept << false;
    // TEXT_FIELD3 holds no values, so nothing is asked before the row is written.
    QTest::newRow("an empty column comes in")
        << V << 9 << QString() << u"TEXT_FIELD3"_qs << u"卷号"_qs << false << QString() << kept << true;
    // Only I1 is cleared, because its volume V1 is in 201; I2 belongs to V3 in 202 and keeps '乙'.
    QTest::newRow("item column cleared")
        << LayoutLevel::Item << 5 << u"DETAIL_TEXT_FIELD2"_qs << u"DETAIL_TEXT_FIELD2"_qs << QString() << true
        << u"字段\"文种\"在 1 条档案明细资料中有数据\r\n这些数据将被清除,是否继续"_qs << u"I1=,I2=乙"_qs
        << true;
  }
  void valuesOfAChangedColumn() {
    QFETCH(LayoutLevel, level);
    QFETCH(int, slot);
    QFETCH(QString, current);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, values);
    QFETCH(bool, written);
    // Both levels are loaded whatever the row's level, so the item case finds the volume rows it
    // belongs to.
    LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs);
    LoadLayout(*m_db, LayoutLevel::Item, u"201"_qs);
    // Puts DETAIL_TEXT_FIELD2 into slot 5 of the item layout, giving the item row a column to
    // clear.
    m_db->exec(
        u"INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME,FIELD_DISPLAY_NAME,"
        u"FIELD_TYPE,FIELD_FIND_TYPE,FIELD_ORDER) VALUES('201','DETAIL_TEXT_FIELD2','文种','String','T',5)"_qs);
    // volumes of the category, of a sub-category and of another category; staged ones likewise
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_NAME,TEXT_FIELD2) "
        u"VALUES('V1','201','甲','A库'),('V2','201001','乙','B库'),('V3','202','丙','C库'),"
        u"('V4','201','丁',NULL)"_qs);
    m_db->exec(
        u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_NAME,TEXT_FIELD2) "
        u"VALUES('T1','201','戊','D库'),('T2','203','己','E库')"_qs);
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_NAME,"
               u"DETAIL_TEXT_FIELD2) VALUES('V1','I1','一','甲'),('V3','I2','二','乙')"_qs);
    // This deletes TEXT_FIELD2's layout rows in every category, not just 201.
    if (slot == 9)
      m_db->exec(u"DELETE FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME = 'TEXT_FIELD2'"_qs);
    const QStringList before = layoutRows(level);
    QStringList asked;
    // The callback records each question and answers with the row's yes.
    const SlotOutcome r = SaveSlot(*m_db, level, u"201"_qs, slot, current, {caption, field, 0, false, false},
                                   [&](const QString &q) {
                                     asked << q;
                                     return yes;
                                   });
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(r.message, QString());
    // declined is set exactly when the answer stopped the write.
    QCOMPARE(r.declined, !written);
    // The layout rows change exactly when the save was written.
    QCOMPARE(layoutRows(level) != before, written);
    QStringList now;
    const QStringList tables = level == LayoutLevel::Volume ? QStringList{u"ZR_ARCHIVE_MASTER_TABLE"_qs,
                                                                          u"ZR_TARCHIVE_MASTER_TABLE"_qs}
                                                            : QStringList{u"ZR_ARCHIVE_DETAIL_TABLE"_qs};
    // COALESCE turns a NULL into an empty value, so a cleared column and V4's NULL both read "=".
    for (const QString &t : tables)
      now << rows(*m_db,
                  level == LayoutLevel::Volume
                      ? QString(u"SELECT ARCHIVE_RECORD_ID || '=' || COALESCE(TEXT_FIELD2,'') FROM " % t %
                                u" ORDER BY ARCHIVE_RECORD_ID")
                      : QString(u"SELECT DETAIL_RECORD_ID || '=' || COALESCE(DETAIL_TEXT_FIELD2,'') FROM " %
                                t % u" ORDER BY DETAIL_RECORD_ID"));
    QCOMPARE(now.join(u','), values);
  }

  void keySlotsRewriteWidths() {
    LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs);
    // Saving key slot 2 with a new caption keeps the default widths 180/60 and sets the iteration
    // to 1.
    QVERIFY(SaveSlot(*m_db, LayoutLevel::Volume, u"201"_qs, 2, u"ARCHIVE_NAME"_qs,
                     {u"题名"_qs, u"ARCHIVE_NAME"_qs, 0, true, true})
                .ok());
    QCOMPARE(layoutRows(LayoutLevel::Volume)[1], u"ARCHIVE_NAME|题名|String|T|180|60|是|2|1"_qs);
    QCOMPARE(SlotRow(*m_db, LayoutLevel::Volume, u"201"_qs, 2)->caption, u"题名"_qs);
    // Slot 9 has no row in the default layout, so SlotRow returns nothing.
    QVERIFY(!SlotRow(*m_db, LayoutLevel::Volume, u"201"_qs, 9));
    // The item preset for slot 21 carries the caption '档案备注', not the '备注' written by the item
    // default layout.
    QCOMPARE(SlotPreset(LayoutLevel::Item, 21)->field, u"DETAIL_TEXT_NOTE"_qs);
    QCOMPARE(SlotPreset(LayoutLevel::Item, 21)->caption, u"档案备注"_qs);
  }

  void numberingScope_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("duplicate");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("refusal");
    // Mode 0 checks duplicates across everything with no condition. Mode 1 compares the first
    // three characters of the category id, and mode 2 the whole id, with an embedded quote
    // doubled. Mode 3 does not check, and an empty category is refused.
    QTest::newRow("whole") << 0 << u"201003"_qs << true << u""_qs << u""_qs << u""_qs;
    QTest::newRow("top") << 1 << u"201003"_qs << true
                         << u" AND  SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs
                         << u" SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs << u""_qs;
    QTest::newRow("category") << 2 << u"201003"_qs << true << u" AND  ARCHIVE_TYPE_ID = '201003'"_qs
                              << u" ARCHIVE_TYPE_ID = '201003'"_qs << u""_qs;
    QTest::newRow("quoted") << 2 << u"20'1"_qs << true << u" AND  ARCHIVE_TYPE_ID = '20''1'"_qs
                            << u" ARCHIVE_TYPE_ID = '20''1'"_qs << u""_qs;
    QTest::newRow("no check") << 3 << u"201003"_qs << false << u""_qs << u""_qs << u""_qs;
    QTest::newRow("no category") << 1 << u""_qs << true << u""_qs << u""_qs << u"错误的档案类别"_qs;
  }
  void numberingScope() {
    QFETCH(int, mode);
    QFETCH(QString, category);
    const NumberingScope s = ArchiveNumberingScope(mode, category);
    QTEST(s.checkDuplicates, "check");
    QTEST(s.duplicateCondition, "duplicate");
    QTEST(s.counterCondition, "counter");
    QTEST(s.refusal, "refusal");
  }

  void numberingSettingsRoundTrip() {
    NumberingSettings s;
    s.autoArchiveNumber = true;
    s.autoBackup = false;
    s.mode = 2;
    // Writing the settings leaves four named rows in SYS_ID_TABLE.
    QVERIFY(WriteNumberingSettings(*m_db, s));
    QCOMPARE(rows(*m_db, u"SELECT NAME_ID, AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID IN "
                         u"('档案编号','不自动数据备份','分类编号','档案借阅编号') ORDER BY NAME_ID"_qs)
                 .size(),
             4);
    const NumberingSettings r = ReadNumberingSettings(*m_db);
    // autoItemNumber was never set, so it reads back false.
    QVERIFY(r.autoArchiveNumber && !r.autoBackup && !r.autoItemNumber);
    QCOMPARE(r.mode, 2);
    m_db->exec(u"UPDATE SYS_ID_TABLE SET AUTO_ID = '7' WHERE NAME_ID = '分类编号'"_qs);
    // An AUTO_ID outside the known modes reads back as mode 0.
    QCOMPARE(ReadArchiveNumberingMode(*m_db), 0);
  }

  // Typed text reaches the statement quoted, and % and _ match only themselves.
  void valueListSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    // Values come back in sorted order.
    QTest::newRow("empty lists all") << u""_qs
                                     << QStringList{u"100%"_qs, u"1005"_qs, u"AXB"_qs, u"A_B"_qs,
                                                    u"O'Neil"_qs};
    QTest::newRow("percent literal") << u"0%"_qs << QStringList{u"100%"_qs};
    QTest::newRow("underscore literal") << u"A_"_qs << QStringList{u"A_B"_qs};
    QTest::newRow("quote") << u"O'N"_qs << QStringList{u"O'Neil"_qs};
    QTest::newRow("injection") << u"' OR '1'='1"_qs << QStringList{};
    QTest::newRow("case-sensitive") << u"axb"_qs << QStringList{};
  }
  void valueListSearch() {
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    // The trailing space in the column name is dropped before the table name is formed.
    const ValueList l = TextFieldValueList(u"TEXT_FIELD3 "_qs);
    QCOMPARE(l.table, u"ZR_TEXT_FIELD3_TABLE"_qs);
    for (const QString &v : {u"100%"_qs, u"1005"_qs, u"A_B"_qs, u"AXB"_qs, u"O'Neil"_qs})
      QVERIFY(AddValue(*m_db, l, u"201"_qs, v, u"张三"_qs, u"2024-03-05"_qs));
    // The same value is accepted in another category.
    QVERIFY(AddValue(*m_db, l, u"202"_qs, u"100%"_qs, u"张三"_qs, u"2024-03-05"_qs));
    // A value the category already holds is refused.
    QVERIFY(!AddValue(*m_db, l, u"201"_qs, u"AXB"_qs, u"张三"_qs, u"2024-03-05"_qs));
    QCOMPARE(ReadValues(*m_db, l, u"201"_qs, typed), found);
  }

  void valueListStatements() {
    // TEXT_FIELD13 and TEXT_NOTE have no list; 24 text columns do.
    QVERIFY(!TextFieldValueList(u"TEXT_FIELD13"_qs).isValid());
    QVERIFY(!TextFieldValueList(u"TEXT_NOTE"_qs).isValid());
    QCOMPARE(TextFieldValueLists().size(), 24);
    // A lower-case name still maps to the upper-case table.
    const ValueList item = TextFieldValueList(u"detail_text_field12"_qs);
    QCOMPARE(item.table, u"ZR_DETAIL_TEXT_FIELD12_TABLE"_qs);
    // The category's quote is doubled; the statement text, double space included, must match
    // exactly.
    QCOMPARE(
        ValueListStatement(item, u"2'01"_qs),
        u"SELECT *  FROM ZR_DETAIL_TEXT_FIELD12_TABLE WHERE ARCHIVE_TYPE_ID = '2''01' ORDER BY DETAIL_TEXT_FIELD12"_qs);
    const ValueList b = BorrowerNameList();
    // The borrower list ignores the category. Its search wraps the text in % and declares
    // backslash as the LIKE escape.
    QCOMPARE(
        ValueListSearchStatement(b, {}, u"王"_qs),
        u"SELECT * FROM ZR_LEND_NAME_TABLE WHERE LEND_NAME LIKE '%王%' ESCAPE '\\' ORDER BY LEND_NAME"_qs);
    // The delete matches the old name through the :OLD_LEND_NAME parameter.
    QCOMPARE(ValueListDeleteSql(b),
             u"DELETE FROM ZR_LEND_NAME_TABLE\nWHERE\n  LEND_NAME = :OLD_LEND_NAME"_qs);
    QVERIFY(AddValue(*m_db, b, {}, u"王小明"_qs, u"张三"_qs, u"2024-03-05"_qs));
    QVERIFY(!AddValue(*m_db, b, {}, u"王小明"_qs, u"张三"_qs, u"2024-03-05"_qs));
    QCOMPARE(ReadValues(*m_db, b, {}, u"小"_qs), QStringList{u"王小明"_qs});
  }

  void itemTitle_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    // A trailing '查询管理' is cut once, even when the same words occur earlier in the name; an empty
    // name gives the default title.
    QTest::newRow("plain") << u"卷内文件查询管理"_qs << u"卷内文件"_qs;
    QTest::newRow("tail inside the title") << u"查询管理资料查询管理"_qs << u"查询管理资料"_qs;
    QTest::newRow("no tail") << u"卷内文件"_qs << u"卷内文件"_qs;
    QTest::newRow("empty") << u""_qs << u"档案明细资料"_qs;
  }
  void itemTitle() {
    QFETCH(QString, program);
    QTEST(ItemTitleFromProgramName(program), "title");
  }

  void writeItemTitle() {
    // A blank title is refused with a message.
    QCOMPARE(WriteItemTitle(*m_db, u"  "_qs), u"必须输入标题"_qs);
    // "档案借阅记录" + "查询管理" is program 4's name
    QVERIFY(!WriteItemTitle(*m_db, u"档案借阅记录"_qs).isEmpty());
    QCOMPARE(ReadItemTitle(*m_db), u"档案明细资料"_qs);
    QCOMPARE(WriteItemTitle(*m_db, u"卷内'文件"_qs), QString());
    QCOMPARE(ReadItemTitle(*m_db), u"卷内'文件"_qs);
    // Writing the title already stored counts as no clash.
    QCOMPARE(WriteItemTitle(*m_db, u"卷内'文件"_qs), QString()); // its own name again is fine
  }
};

QTEST_MAIN(TestLayoutRules)
#include "tst_layoutrules.moc"
