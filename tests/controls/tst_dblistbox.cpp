// The lists that follow a dataset's cursor: the current entry is the current row, a click moves
// the cursor, and nothing is ever written into the dataset.
#include "controls/tzrdblistbox.h"
#include "platform/dataset/dataset.h"
#include "tests/support/testenv.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using zr::controls::TZRDBCursorComboBox;
using zr::controls::TZRDBListBox;

class TestDBListBox : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::data::Dataset> m_ds;

  static void click(TZRDBListBox &list, int row) {
    const QModelIndex at = list.model()->index(row, list.modelColumn());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(at).center());
  }
  QString current() const { return m_ds->fieldByName(u"USE_ID"_qs)->asString(); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES ('A','甲'),('B','乙'),('C','丙')"_qs);
    m_ds = std::make_unique<zr::data::Dataset>();
    m_ds->setDatabase(m_db);
    m_ds->setSql(u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs);
    m_ds->open();
  }
  void cleanup() {
    m_ds.reset();
    m_env.reset();
  }

  void listFollowsAndMovesTheCursor() {
    TZRDBListBox list;
    list.setDataSource(m_ds.get(), u"USE_NAME"_qs);
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.entries(), (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs}));
    QCOMPARE(list.currentIndex().row(), 0);
    m_ds->last();
    QCOMPARE(list.currentIndex().row(), 2);
    QSignalSpy chosen(&list, &TZRDBListBox::entryChosen);
    click(list, 1);
    QCOMPARE(current(), u"B"_qs);
    QVERIFY(chosen.count() >= 1);
    // a click on the current entry is a choice as well
    chosen.clear();
    click(list, 1);
    QCOMPARE(chosen.count(), 1);
    // nothing was written: the dataset has no pending change and the rows are as they were
    QCOMPARE(m_ds->pendingUpdates(), 0);
    QCOMPARE(zr::test::rows(*m_db, u"SELECT USE_ID || USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"A甲"_qs, u"B乙"_qs, u"C丙"_qs}));
  }

  // While a record is being edited the cursor stays on it and the list shows that row.
  void editingKeepsTheCursor() {
    TZRDBListBox list;
    list.setDataSource(m_ds.get(), u"USE_NAME"_qs);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    m_ds->edit();
    QSignalSpy chosen(&list, &TZRDBListBox::entryChosen);
    click(list, 2);
    QCOMPARE(current(), u"A"_qs);
    QCOMPARE(list.currentIndex().row(), 0);
    QCOMPARE(chosen.count(), 0);
    m_ds->cancel();
  }

  void reopenedDatasetRefills() {
    TZRDBListBox list;
    list.setDataSource(m_ds.get(), u"USE_NAME"_qs);
    m_ds->close();
    QVERIFY(list.entries().isEmpty());
    m_ds->setSql(u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE WHERE USE_ID <> 'A' ORDER BY USE_ID"_qs);
    m_ds->open();
    QCOMPARE(list.entries(), (QStringList{u"乙"_qs, u"丙"_qs}));
    QCOMPARE(list.currentIndex().row(), 0);
  }

  // Removing the current row: the list's own move of its current entry does not move the
  // cursor, so the row removed is the one meant.
  void removingTheCurrentRow() {
    TZRDBListBox list;
    list.setDataSource(m_ds.get(), u"USE_NAME"_qs);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    click(list, 1);
    m_ds->remove();
    QCOMPARE(list.entries(), (QStringList{u"甲"_qs, u"丙"_qs}));
    QCOMPARE(m_ds->valueAt(1, 0).toString(), u"C"_qs);
    QCOMPARE(list.currentIndex().row(), int(m_ds->recNo()));
  }

  void comboFollowsAndMovesTheCursor() {
    TZRDBCursorComboBox combo;
    combo.setDataSource(m_ds.get(), u"USE_NAME"_qs);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentText(), u"甲"_qs);
    m_ds->next();
    QCOMPARE(combo.currentText(), u"乙"_qs);
    QSignalSpy chosen(&combo, &TZRDBCursorComboBox::entryChosen);
    combo.setCurrentIndex(2);
    emit combo.activated(2); // the user picks the last entry
    QCOMPARE(current(), u"C"_qs);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(m_ds->pendingUpdates(), 0);
  }
};

QTEST_MAIN(TestDBListBox)
#include "tst_dblistbox.moc"
