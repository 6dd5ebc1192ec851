// The slot grid of the record editors as a table of layouts: which editor each row gets, where
// it stands, how wide it grows and where the note line goes.
#include "records/editorslots.h"

#include <QtTest/QTest>

using namespace zr::catalogue;
using namespace zr::records;

namespace {

// "FIELD/FIND/SLOT/caption" per row, rows separated by ';'.
Layout layoutOf(const QString &rows) {
  // Parses the compact row strings. Each row is split on '/' into field, find type and slot order,
  // read with toInt so "0" gives order 0. The caption falls back to the field name when the fourth
  // part is absent, so "ARCHIVE_ID/T/1" is captioned "ARCHIVE_ID". Splitting with SkipEmptyParts
  // makes an empty string an empty layout.
  Layout l;
  for (const QString &row : rows.split(u';', Qt::SkipEmptyParts)) {
    const QStringList p = row.split(u'/');
    LayoutField f;
    f.field = p[0];
    f.findType = p[1];
    f.order = p[2].toInt();
    f.caption = p.value(3, p[0]);
    l.fields << f;
  }
  return l;
}

// "name@left,top,width" of every editor in slot order.
QString editorsOf(const EditorLayout &e) {
  // Only left, top and width go into the text, so a row's expectation does not cover editor
  // height. One entry reads like "ZRDBEdit41@63,10,135", and entries keep the order of e.editors.
  QStringList out;
  for (const SlotEditor &s : e.editors)
    out << s.name + u'@' + QString::number(s.rect.left()) + u',' + QString::number(s.rect.top()) + u',' +
               QString::number(s.rect.width());
  return out.join(u' ');
}

// "slot:caption" of every visible label.
QString labelsOf(const EditorLayout &e) {
  QStringList out;
  // Labels are indexed by slot number from 1 to kSlotCount, so index 0 is never read here. Hidden
  // labels are left out, which lets an expectation list only the captions that show.
  for (int k = 1; k <= kSlotCount; ++k)
    if (e.labels[size_t(k)].visible)
      out << QString::number(k) + u':' + e.labels[size_t(k)].caption;
  return out.join(u' ');
}

} // namespace

// Runs ArrangeEditors on each layout and compares its editors and labels as text. The rows imply a
// grid of four columns at left 63, 264, 465 and 666, with rows 20 pixels apart from top 10. A
// width is 135 plus 201 for each extra slot taken, giving 336, 537 and 738.
class TestEditorSlots : public QObject {
  Q_OBJECT
private slots:
  void layouts_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("editors");
    QTest::addColumn<QString>("labels");
    // The level travels as an int in the test data and is cast back to LayoutLevel in layouts().
    const int vol = int(LayoutLevel::Volume), item = int(LayoutLevel::Item);
    QTest::newRow("no layout rows: number, name and note under their own captions")
        << vol << QString()
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBEdit_TEXT_NOTE@63,30,738"_qs
        << u"1:资料编号 2:资料名称 21:备注"_qs;
    // Slot 5 is the first slot of row 30. With slots 6 to 8 free it widens by three to 738, and
    // the note takes the next line down at 50.
    QTest::newRow("slots 1, 2, 5 and 21: name 537, slot 5 738, note up to 50")
        << vol << u"ARCHIVE_ID/T/1/编号;ARCHIVE_NAME/T/2/名称;TEXT_FIELD1/T/5/甲;TEXT_NOTE/T/21/备注"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBEdit_TEXT_FIELD1@63,30,738 "
           u"ZRDBEdit_TEXT_NOTE@63,50,738"_qs
        << u"1:编号 2:名称 5:甲 21:备注"_qs;
    QTest::newRow("the default volume layout: dates never widen, list edits do")
        << vol
        << u"ARCHIVE_ID/T/1/档案编号;ARCHIVE_NAME/T/2/档案名称;DATE_FIELD1/D/5/档案日期;TEXT_FIELD1/DT/6/"
           u"保密等级;"
           u"TEXT_FIELD2/DT/7/存放位置;TEXT_NOTE/T/21/档案备注"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBComboEdit_DATE_FIELD1@63,30,135 "
           u"ZRDBComboEdit_TEXT_FIELD1@264,30,135 ZRDBComboEdit_TEXT_FIELD2@465,30,336 ZRDBEdit_TEXT_NOTE@63,50,738"_qs
        << u"1:档案编号 2:档案名称 5:档案日期 6:保密等级 7:存放位置 21:档案备注"_qs;
    // Slot 13 starts row 70 (13-1 = 12, row 3, column 0), yet it stays 135 wide although its
    // neighbours are free.
    QTest::newRow("number alone in its row widens to 336 only; numbers never widen; note rule 1")
        << vol << u"ARCHIVE_ID/T/1/编号;NUMBER_FIELD1/T/13/数量;TEXT_NOTE/T/21/备注"_qs
        << u"ZRDBEdit41@63,10,336 ZRDBEdit_NUMBER_FIELD1@63,70,135 ZRDBEdit_TEXT_NOTE@63,90,738"_qs
        << u"1:编号 13:数量 21:备注"_qs;
    QTest::newRow("note rule 2: rows 4 and 5 empty, row 3 used")
        << vol << u"ARCHIVE_ID/T/1/编号;ARCHIVE_NAME/T/2/名称;TEXT_FIELD3/T/11/丙;TEXT_NOTE/T/21/备注"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBEdit_TEXT_FIELD3@465,50,336 "
           u"ZRDBEdit_TEXT_NOTE@63,70,738"_qs
        << u"1:编号 2:名称 11:丙 21:备注"_qs;
    // Slot 19 is 19-1 = 18, row 4, column 2, which gives 465,90. The note still goes up to 30
    // because rows 2 to 4 are empty.
    QTest::newRow("rows 2-4 empty, row 5 used: rule 4 puts the note at 30; columns 2 and 3 do not widen here")
        << vol
        << u"ARCHIVE_ID/T/1/编号;ARCHIVE_NAME/T/2/名称;TEXT_FIELD1/T/19/甲;TEXT_FIELD2/T/20/乙;TEXT_NOTE/T/21/备注"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBEdit_TEXT_FIELD1@465,90,135 "
           u"ZRDBEdit_TEXT_FIELD2@666,90,135 ZRDBEdit_TEXT_NOTE@63,30,738"_qs
        << u"1:编号 2:名称 19:甲 20:乙 21:备注"_qs;
    QTest::newRow("no note row: nothing moves, label 21 hidden")
        << vol << u"ARCHIVE_ID/T/1/编号;ARCHIVE_NAME/T/2/名称"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537"_qs << u"1:编号 2:名称"_qs;
    // Each of these rows is expected to place nothing: a date column with T, a number or name
    // column with DT, slot 22, slot 0 and TEXT_FIELD13. Because slot 2 stays empty, the number
    // editor widens to 336.
    QTest::newRow("combinations that place nothing leave their slot empty for the neighbour")
        << vol
        << u"ARCHIVE_ID/T/1/编号;TEXT_FIELD1/T/5/甲;DATE_FIELD2/T/6/日期;NUMBER_FIELD1/DT/7/数;ARCHIVE_NAME/"
           u"DT/2/名称;"
           u"TEXT_FIELD4/T/22/越界;TEXT_FIELD5/T/0/零;TEXT_FIELD13/T/9/无"_qs
        << u"ZRDBEdit41@63,10,336 ZRDBEdit_TEXT_FIELD1@63,30,738"_qs << u"1:编号 5:甲"_qs;
    // The number sits in slot 1 even though its order is 7. The name gets only 135 because slot 3
    // is taken.
    QTest::newRow("the number column sits in slot 1 whatever its FIELD_ORDER")
        << vol << u"ARCHIVE_ID/T/7/编号;ARCHIVE_NAME/T/2/名称;TEXT_FIELD1/T/3/甲;TEXT_FIELD2/T/4/乙"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,135 ZRDBEdit_TEXT_FIELD1@465,10,135 "
           u"ZRDBEdit_TEXT_FIELD2@666,10,135"_qs
        << u"1:编号 2:名称 3:甲 4:乙"_qs;
    // Slot 5 widens over slot 6 to 336. Slot 9 widens over 10 and 11 to 537, and slot 14 widens
    // over 15 and 16 to 537 at 264,70.
    QTest::newRow("column 0 widens by one, two or three free slots")
        << vol
        << u"ARCHIVE_ID/T/1/编号;ARCHIVE_NAME/T/2/名称;TEXT_FIELD1/T/5/甲;TEXT_FIELD9/T/7/乙;TEXT_FIELD2/DT/"
           u"9/丙;"
           u"TEXT_FIELD10/T/12/丁;TEXT_FIELD3/T/13/戊;TEXT_FIELD11/T/14/己"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_ARCHIVE_NAME@264,10,537 ZRDBEdit_TEXT_FIELD1@63,30,336 "
           u"ZRDBEdit_TEXT_FIELD9@465,30,336 ZRDBComboEdit_TEXT_FIELD2@63,50,537 "
           u"ZRDBEdit_TEXT_FIELD10@666,50,135 "
           u"ZRDBEdit_TEXT_FIELD3@63,70,135 ZRDBEdit_TEXT_FIELD11@264,70,537"_qs
        << u"1:编号 2:名称 5:甲 7:乙 9:丙 12:丁 13:戊 14:己"_qs;
    // TEXT_FIELD2 has no DETAIL_ prefix, so at item level it gets no editor and slot 5 stays
    // empty.
    QTest::newRow("item level: the DETAIL_ columns and their editors")
        << item
        << u"DETAIL_ARCHIVE_ID/T/1/编号;DETAIL_ARCHIVE_NAME/T/2/题名;DETAIL_TEXT_FIELD1/DT/3/类;"
           u"DETAIL_DATE_FIELD1/D/4/日期;TEXT_FIELD2/T/5/卷的列;DETAIL_TEXT_NOTE/T/21/备注"_qs
        << u"ZRDBEdit41@63,10,135 ZRDBEdit_DETAIL_ARCHIVE_NAME@264,10,135 "
           u"ZRDBComboEdit_DETAIL_TEXT_FIELD1@465,10,135 "
           u"ZRDBComboEdit_DETAIL_DATE_FIELD1@666,10,135 ZRDBEdit_DETAIL_TEXT_NOTE@63,30,738"_qs
        << u"1:编号 2:题名 3:类 4:日期 21:备注"_qs;
  }
  void layouts() {
    QFETCH(int, level);
    QFETCH(QString, layout);
    QFETCH(QString, editors);
    QFETCH(QString, labels);
    // Arranges the parsed layout at the row's level, then checks the text forms and the label
    // offset for every placed editor.
    const EditorLayout e = ArrangeEditors(LayoutLevel(level), layoutOf(layout));
    QCOMPARE(editorsOf(e), editors);
    QCOMPARE(labelsOf(e), labels);
    // every editor's label stands just left of it, 4 pixels lower
    for (const SlotEditor &s : e.editors)
      QCOMPARE(e.labels[size_t(s.slot)].rect.top(), s.rect.top() + 4);
  }

  // All 21 slots in use: nothing widens, nothing moves, tab order follows the slots.
  void allSlots() {
    Layout l;
    l.fields << LayoutField{
        .field = u"ARCHIVE_ID"_qs, .caption = u"编号"_qs, .findType = u"T"_qs, .order = 1};
    l.fields << LayoutField{
        .field = u"ARCHIVE_NAME"_qs, .caption = u"名称"_qs, .findType = u"T"_qs, .order = 2};
    // A single counter runs across the loops: text fields take slots 3 to 14, dates 15 to 18 and
    // numbers 19 to 20. With ARCHIVE_ID, ARCHIVE_NAME and the note, that makes 21 fields.
    int slot = 3;
    for (int n = 1; n <= 12; ++n, ++slot)
      l.fields << LayoutField{.field = u"TEXT_FIELD"_qs + QString::number(n),
                              .caption = u"字符"_qs + QString::number(n),
                              .findType = n % 2 ? u"T"_qs : u"DT"_qs,
                              .order = slot};
    for (int n = 1; n <= 4; ++n, ++slot)
      l.fields << LayoutField{.field = u"DATE_FIELD"_qs + QString::number(n),
                              .caption = u"日期"_qs + QString::number(n),
                              .findType = u"D"_qs,
                              .order = slot};
    for (int n = 1; n <= 2; ++n, ++slot)
      l.fields << LayoutField{.field = u"NUMBER_FIELD"_qs + QString::number(n),
                              .caption = u"数据"_qs + QString::number(n),
                              .findType = u"T"_qs,
                              .order = slot};
    l.fields << LayoutField{
        .field = u"TEXT_NOTE"_qs, .caption = u"备注"_qs, .findType = u"T"_qs, .order = 21};
    const EditorLayout e = ArrangeEditors(LayoutLevel::Volume, l);
    QCOMPARE(e.editors.size(), 21);
    // With every slot full, editors[k-1] is slot k and keeps the unwidened SlotEditorRect of that
    // slot.
    for (int k = 1; k <= 21; ++k) {
      QCOMPARE(e.editors[k - 1].slot, k);
      QCOMPARE(e.editors[k - 1].rect, SlotEditorRect(k));
      QVERIFY(e.labels[size_t(k)].visible);
    }
    // Slot 21 is 21-1 = 20, row 5, top 110. The note keeps its 738 width and does not move up,
    // because no row is empty.
    QCOMPARE(e.editors[20].rect, QRect(63, 110, 738, 20));
    QCOMPARE(e.editorOf(u"TEXT_FIELD2"_qs)->name, u"ZRDBComboEdit_TEXT_FIELD2"_qs);
    QCOMPARE(e.editorOf(u"TEXT_FIELD1"_qs)->name, u"ZRDBEdit_TEXT_FIELD1"_qs);
  }
};

QTEST_MAIN(TestEditorSlots)
#include "tst_editorslots.moc"
