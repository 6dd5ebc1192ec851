/*
 * Tests the field layout window for category 201 at the volume level, and its item-level
 * counterpart, on a fresh database for each test function. init builds a test environment,
 * registers its database under the shared name, installs a scripted prompter that records every
 * message, and loads the volume layout. cleanup undoes these steps in reverse order. Each test
 * opens the window and drives one slot's dialog through slotDialog. It then checks the recorded
 * messages, the layout rows in SYS_ARCHIVE_FIELD_TABLE or SYS_ARCHIVE_DETAIL_FIELD_TABLE, and the
 * captions on the slot buttons.
 */
#include "catalogue/tsetarchivefieldform.h"
#include "controls/zredits.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using namespace zr::catalogue;

class TestArchiveFieldForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points at the database inside m_env, so it is valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  // The expectations in this file compare each row as one string, with its columns joined by '|'.
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList said() { return m_prompts->get().texts(); }
  // Opens slot `slot`'s dialog as the user would, lets `drive` fill it, then presses OK, and
  // closes with "关闭" when the dialog stayed open after a refusal.
  void slotDialog(TSetArchiveFieldForm &f, int slot,
                  const std::function<void(TSelectArchiveFieldForm &)> &drive) {
    // The guard's callback receives the dialog that the slot button opens. It shows the dialog so
    // that visibility after OK tells whether OK closed it. A refusal keeps it open, and 关闭 then
    // ends it so the test can go on.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto &s = static_cast<TSelectArchiveFieldForm &>(d);
      s.show();
      drive(s);
      QTest::mouseClick(s.Button_ok, Qt::LeftButton);
      if (s.isVisible())
        QTest::mouseClick(s.Button_Close, Qt::LeftButton);
      // This value becomes the dialog's result as the window sees it.
      return s.result();
    });
    // Slots are numbered from 1 and SpeedButtons from 0, so slot 9 is SpeedButtons[8].
    QTest::mouseClick(f.SpeedButtons[slot - 1], Qt::LeftButton);
  }
  static void caption(TSelectArchiveFieldForm &s, const QString &c) {
    // Clearing and then inserting replaces the whole caption. An empty string leaves it blank,
    // which is how the tests ask for a slot to be cleared.
    s.ZREdit1->clear();
    s.ZREdit1->insert(c);
  }
  static void pick(TSelectArchiveFieldForm &s, const QString &field) {
    // Looks the column up by its data. A column that is not offered gives -1, which leaves no
    // column chosen.
    s.ZRComboBox1->setCurrentIndex(s.ZRComboBox1->findData(field));
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // Every test starts from the volume layout of 201; itemLayout loads the item layout on top of
    // it.
    LoadLayout(*m_db, LayoutLevel::Volume, u"201"_qs);
  }
  void cleanup() {
    // The name is dropped first, so it never refers to a database whose environment has already
    // gone.
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void showsTheLayout() {
    TSetArchiveFieldForm f(LayoutLevel::Volume, u"201"_qs);
    f.show();
    QCOMPARE(f.windowTitle(), u"字段设置窗口"_qs);
    QCOMPARE(f.SpeedButtons[0]->text(), u"档案编号"_qs);
    QCOMPARE(f.SpeedButtons[5]->text(), u"保密等级"_qs);
    // Slot 9 holds no column in this layout, so its button reads 未定义.
    QCOMPARE(f.SpeedButtons[8]->text(), u"未定义"_qs);
    auto *sample = f.findChild<QWidget *>(u"ZRDBComboEdit_TEXT_FIELD1"_qs);
    QVERIFY(sample);
    // The sample control for TEXT_FIELD1 lies where slotGeometry places slot 6, the slot whose
    // caption is 保密等级.
    QCOMPARE(sample->geometry(), slotGeometry(6).control);
    // Only the item window has BitBtn1 (修改标题); see itemLayout.
    QVERIFY(!f.BitBtn1);
  }

  // A new column in an empty slot; a cancelled dialog still reports a change.
  void addColumnToSlot() {
    TSetArchiveFieldForm f(LayoutLevel::Volume, u"201"_qs);
    f.show();
    slotDialog(f, 9, [](TSelectArchiveFieldForm &s) {
      // An empty slot opens with no column chosen.
      QVERIFY(s.ZRComboBox1->currentIndex() < 0);
      caption(s, u"卷号"_qs);
      pick(s, u"TEXT_FIELD3"_qs);
      // The row checked below expects these two choices to be stored as FIELD_FIND_TYPE DT and
      // FIELD_ITERATION 1.
      s.ZRComboBox2->setCurrentIndex(1);
      s.CheckBox2->setChecked(true);
    });
    // No message at all: the save went through without a question or a refusal.
    QCOMPARE(said(), QStringList());
    QCOMPARE(f.SpeedButtons[8]->text(), u"卷号"_qs);
    QCOMPARE(
        rows(u"SELECT FIELD_NAME, FIELD_FIND_TYPE, FIELD_ORDER, FIELD_ITERATION FROM SYS_ARCHIVE_FIELD_TABLE "
             u"WHERE ARCHIVE_TYPE_ID = '201' AND FIELD_ORDER = 9"_qs),
        QStringList{u"TEXT_FIELD3|DT|9|1"_qs});
    QVERIFY(f.findChild<QWidget *>(u"ZRDBComboEdit_TEXT_FIELD3"_qs)->isVisible());
  }

  // Refusals keep the dialog open with the message, and the slot's row as it was.
  void refusals_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    // Each row gives the slot to open, the column to pick (empty leaves the combo alone), the
    // caption to type, and the single message expected.
    QTest::newRow("number in slot 5")
        << 5 << u"ARCHIVE_ID"_qs << u"号"_qs << u"第一个字段才能是\"编号字段\""_qs;
    QTest::newRow("name in slot 9") << 9 << u"ARCHIVE_NAME"_qs << u"名"_qs
                                    << u"第二个字段才能是\"名称字段\""_qs;
    QTest::newRow("column of slot 7")
        << 9 << u"TEXT_FIELD2"_qs << u"位置"_qs << u"该字段已被定义为：存放位置\r\n不能重复定义"_qs;
    QTest::newRow("caption of slot 7 into slot 6")
        << 6 << u"TEXT_FIELD4"_qs << u"存放位置"_qs << u"字段名称重复"_qs;
    // Slot 1 with an empty caption: a key slot cannot be emptied.
    QTest::newRow("key slot cleared") << 1 << u""_qs << u""_qs << u"该字段是关键字段,必须输入字段名称"_qs;
  }
  void refusals() {
    QFETCH(int, slot);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    const QString before =
        u"SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_ORDER FROM SYS_ARCHIVE_FIELD_TABLE WHERE "
        u"ARCHIVE_TYPE_ID = '201' ORDER BY FIELD_ORDER"_qs;
    // Snapshot of the whole layout of 201, compared again after the refusal.
    const QStringList layout = rows(before);
    TSetArchiveFieldForm f(LayoutLevel::Volume, u"201"_qs);
    f.show();
    const QString old = f.SpeedButtons[slot - 1]->text();
    slotDialog(f, slot, [&](TSelectArchiveFieldForm &s) {
      ::TestArchiveFieldForm::caption(s, caption);
      if (!field.isEmpty())
        pick(s, field);
    });
    QCOMPARE(said(), QStringList{message});
    QCOMPARE(rows(before), layout);
    QCOMPARE(f.SpeedButtons[slot - 1]->text(), old);
    // The window still marks itself changed, even though the layout rows are as before.
    QVERIFY(f.Changed);
  }

  // Clearing a slot whose column holds values asks first; no keeps the slot and the values.
  void clearingAColumnWithValues_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void clearingAColumnWithValues() {
    QFETCH(bool, yes);
    // Two volumes of 201 hold values in TEXT_FIELD2, the column of slot 7 (存放位置). Clearing the
    // slot must therefore ask first, and the 2 in the question comes from these rows.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_NAME,TEXT_FIELD2) "
        u"VALUES('V1','201','甲','A库'),('V2','201','乙','B库')"_qs);
    TSetArchiveFieldForm f(LayoutLevel::Volume, u"201"_qs);
    f.show();
    // Queued before slotDialog because the question comes while OK is being handled inside it.
    m_prompts->get().queueAnswer(yes ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    slotDialog(f, 7, [](TSelectArchiveFieldForm &s) { caption(s, QString()); });
    QCOMPARE(said(), QStringList{u"字段\"存放位置\"在 2 卷档案中有数据\r\n这些数据将被清除,是否继续 ?"_qs});
    QCOMPARE(f.SpeedButtons[6]->text(), yes ? u"未定义"_qs : u"存放位置"_qs);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = '201' AND "
                  u"FIELD_NAME = 'TEXT_FIELD2'"_qs),
             QStringList{yes ? u"0"_qs : u"1"_qs});
    // Yes empties the column in every volume (NULL shows as '-'); no keeps both values.
    QCOMPARE(
        rows(u"SELECT COALESCE(TEXT_FIELD2,'-') FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
        yes ? QStringList({u"-"_qs, u"-"_qs}) : QStringList({u"A库"_qs, u"B库"_qs}));
  }

  // The key slots hold their column: both boxes are locked, the caption is what can change.
  void keySlotDialog() {
    TSetArchiveFieldForm f(LayoutLevel::Volume, u"201"_qs);
    f.show();
    slotDialog(f, 2, [](TSelectArchiveFieldForm &s) {
      // Slot 2 holds ARCHIVE_NAME, shown as 名称字段, and neither combo can be changed.
      QVERIFY(!s.ZRComboBox1->isEnabled() && !s.ZRComboBox2->isEnabled());
      QCOMPARE(s.ZRComboBox1->currentText(), u"名称字段"_qs);
      caption(s, u"题名"_qs);
    });
    QCOMPARE(f.SpeedButtons[1]->text(), u"题名"_qs);
    // Only the display name changes. The widths read 180 and 60 after the rename.
    QCOMPARE(
        rows(
            u"SELECT FIELD_DISPLAY_NAME, FIELD_WIDTH, FIELD_DISPLAY_WIDTH FROM SYS_ARCHIVE_FIELD_TABLE WHERE "
            u"ARCHIVE_TYPE_ID = '201' AND FIELD_NAME = 'ARCHIVE_NAME'"_qs),
        QStringList{u"题名|180|60"_qs});
  }

  // The item layout window is the same window on the item table, with "修改标题".
  void itemLayout() {
    // Loads the item layout of 201 beside the volume layout that init loaded.
    LoadLayout(*m_db, LayoutLevel::Item, u"201"_qs);
    TSetArchiveDetailFieldForm f(u"201"_qs);
    f.show();
    QVERIFY(f.BitBtn1);
    // The item window has at least 21 slots; index 20 is slot 21.
    QCOMPARE(f.SpeedButtons[20]->text(), u"备注"_qs);
    slotDialog(f, 4, [](TSelectArchiveFieldForm &s) {
      caption(s, u"日期"_qs);
      pick(s, u"DETAIL_DATE_FIELD1"_qs);
      // With a date column picked, the second combo is disabled; the stored find type is D.
      QVERIFY(!s.ZRComboBox2->isEnabled());
    });
    QCOMPARE(
        rows(
            u"SELECT FIELD_NAME, FIELD_FIND_TYPE FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE WHERE FIELD_ORDER = 4"_qs),
        QStringList{u"DETAIL_DATE_FIELD1|D"_qs});
    // The item window's save writes nothing at order 4 into the volume table.
    QVERIFY(rows(u"SELECT * FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ORDER = 4"_qs).isEmpty());
  }
};

// QTEST_MAIN runs each private slot in turn, with init before it and cleanup after it.
QTEST_MAIN(TestArchiveFieldForm)
#include "tst_archivefieldform.moc"
