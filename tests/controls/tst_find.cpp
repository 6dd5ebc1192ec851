/*
 * Tests the find controls against a real archive table. findColumns turns a column list into the
 * columns a search offers, FindConditions collects lines through add, checks them with confirm and
 * yields SQL pieces, and found runs those pieces so each test compares row ids. The dialogs are
 * driven from inside their modal loop through ModalHandlerGuard callbacks, and every prompt they
 * raise is recorded by the ScriptedPrompterGuard for checking. init builds a fresh environment and
 * three rows before each test, and cleanup tears them down.
 */
#include "controls/find/findforms.h"
#include "db/globals.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tdateform.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::ctl;
using zr::controls::TFieldsData;

namespace {

// Fills only the fields the find code reads; ValueList is a semicolon-separated list that becomes
// the column's choices, as 公开;秘密 becomes two values.
TFieldsData col(const QString &field, const QString &caption, const QString &kind, const QString &find,
                const QString &values = {}) {
  TFieldsData f;
  f.FieldName = field;
  f.Caption = caption;
  f.DataKind = kind;
  f.FindKind = find;
  f.ValueList = values;
  return f;
}

// Column indexes 0 to 3 used below are positions in the offered list; the fifth column has no find
// kind and is dropped.
const zr::controls::TFieldsDataArray kColumns{
    col(u"ARCHIVE_NAME"_qs, u"题名"_qs, u"C"_qs, u"T"_qs),
    col(u"NUMBER_FIELD1"_qs, u"页数"_qs, u"N"_qs, u"T"_qs),
    col(u"DATE_FIELD1"_qs, u"日期"_qs, u"D"_qs, u"D"_qs),
    col(u"TEXT_FIELD1"_qs, u"密级"_qs, u"C"_qs, u"B"_qs, u"公开;秘密"_qs),
    col(u"TEXT_FIELD2"_qs, u"备注"_qs, u"C"_qs, QString())};

// The list is built once in a function static so the returned pointers stay valid across calls; an
// unknown word gives nullptr.
const FindRelation *rel(const QString &word) {
  static const QList<FindRelation> r = defaultRelations();
  for (const auto &x : r)
    if (x.word == word)
      return &x;
  return nullptr;
}

} // namespace

class TestFind : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env, so it is valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  QList<FindColumn> m_cols;

  // The pieces are joined with no separator, so each piece must carry its own spacing and joining
  // word; ordering by id keeps the comparisons stable.
  QStringList found(const QStringList &pieces) {
    QStringList out;
    zr::sql::Query q(*m_db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE (" +
                                pieces.join(QString()) + u") ORDER BY ARCHIVE_RECORD_ID");
    while (q.next())
      out << q.value(0).toString();
    return out;
  }

private slots:
  // A2's name is written with a doubled quote to store O'Brien; the dates put 2024-03-05 between
  // A2 and A3, so one value splits the rows.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_cols = findColumns(kColumns);
    m_db->exec(u"INSERT INTO "
               u"ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_NAME,NUMBER_FIELD1,DATE_FIELD1,TEXT_"
               u"FIELD1) VALUES"
               u"('A1','张氏家谱',12,'2024-03-05','公开'),('A2','O''Brien的信',3,'2023-12-31','秘密'),"
               u"('A3','会议纪要',40,'2024-03-06','公开')"_qs);
  }
  void cleanup() {
    // The prompter guard goes first, before the environment it was created after.
    m_prompts.reset();
    m_env.reset();
  }

  void offeredColumnsAndRelations() {
    QCOMPARE(m_cols.size(), 4); // a column without a find kind is not offered
    QVERIFY(m_cols[0].offersLike());
    QVERIFY(!m_cols[1].offersLike()); // numeric
    QVERIFY(!m_cols[2].offersLike()); // date
    QCOMPARE(m_cols[3].values, (QStringList{u"公开"_qs, u"秘密"_qs}));
  }

  // Each built condition runs against the table and finds the right rows.
  void conditions_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("like") << 0 << u"相似"_qs << u"家谱"_qs << QStringList{u"A1"_qs};
    QTest::newRow("a quote in the value") << 0 << u"等于"_qs << u"O'Brien的信"_qs << QStringList{u"A2"_qs};
    QTest::newRow("like with a quote") << 0 << u"相似"_qs << u"'B"_qs << QStringList{u"A2"_qs};
    // 12 pages or more: A1 with 12 and A3 with 40; A2 with 3 is left out.
    QTest::newRow("number") << 1 << u"大于等于"_qs << u"12"_qs << QStringList{u"A1"_qs, u"A3"_qs};
    QTest::newRow("date") << 2 << u"大于等于"_qs << u"2024-03-05"_qs << QStringList{u"A1"_qs, u"A3"_qs};
    // Only A1 holds that exact date, so A2 and A3 remain.
    QTest::newRow("date not equal") << 2 << u"不等于"_qs << u"2024-03-05"_qs
                                    << QStringList{u"A2"_qs, u"A3"_qs};
    QTest::newRow("value list") << 3 << u"等于"_qs << u"秘密"_qs << QStringList{u"A2"_qs};
  }
  void conditions() {
    QFETCH(int, column);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QStringList, rows);
    FindConditions c;
    // A first line needs no joining word, so Join::None is accepted.
    QVERIFY(!c.add(m_cols[column], rel(relation), value, Join::None).refused());
    // A first line reads space, caption, space, relation, space, value, with no joining word.
    QCOMPARE(c.lines().first(), u' ' % m_cols[column].caption % u' ' % relation % u' ' % value);
    // Pieces are used only after confirm has accepted the whole list.
    QVERIFY(!c.confirm().refused());
    QCOMPARE(found(c.pieces()), rows);
  }

  void joinsAndRemoval() {
    FindConditions c;
    // the first line with "或者" chosen is stored without its joining word
    QVERIFY(!c.add(m_cols[0], rel(u"相似"_qs), u"谱"_qs, Join::Or).refused());
    // The value is wrapped in % on both sides for 相似, and two spaces follow Like.
    QCOMPARE(c.pieces().first(), u"ARCHIVE_NAME Like  '%谱%'"_qs);
    // Once a line exists, each further line must choose 或者 or 并且, and the refusal adds nothing.
    QCOMPARE(c.add(m_cols[1], rel(u"等于"_qs), u"3"_qs, Join::None).message, u"必须有一个查找逻辑"_qs);
    QVERIFY(!c.add(m_cols[1], rel(u"等于"_qs), u"3"_qs, Join::Or).refused());
    QVERIFY(!c.add(m_cols[3], rel(u"等于"_qs), u"公开"_qs, Join::And).refused());
    QCOMPARE(c.lines()[1], u" 或着 页数 等于 3"_qs);
    QCOMPARE(c.lines()[2], u" 并且 密级 等于 公开"_qs);
    QVERIFY(!c.confirm().refused());
    // A1 matches 谱; A2 has 3 pages but is 秘密; A3 matches neither, so only A1 is found.
    QCOMPARE(found(c.pieces()),
             QStringList{u"A1"_qs}); // (谱 or 3) and 公开 as SQL groups it: 谱 or (3 and 公开)
    // The former second line becomes first and loses its joining word; 3 pages and 公开 together
    // match no row.
    c.remove(0);
    QCOMPARE(c.lines().first(), u" 页数 等于 3"_qs);
    QVERIFY(!c.confirm().refused());
    QVERIFY(found(c.pieces()).isEmpty());
    c.remove(0);
    c.remove(0);
    // With every line removed, confirm refuses.
    QCOMPARE(c.confirm().message, u"没有查找表达式"_qs);
  }

  void refusals_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no value") << 0 << u"等于"_qs << QString() << u"必须有一个查找的值"_qs;
    QTest::newRow("no relation") << 0 << QString() << u"x"_qs << u"必须有一个查找关系"_qs;
    // Text that is not a number counts as no value at all, so it never becomes a piece.
    QTest::newRow("number that is none") << 1 << u"等于"_qs << u"1 or 1=1"_qs << u"必须有一个查找的值"_qs;
    QTest::newRow("no date") << 2 << u"等于"_qs << QString() << u"必须有一个查找的日期"_qs;
    QTest::newRow("date without leading zeros")
        << 2 << u"等于"_qs << u"2024-3-5"_qs
        << u"错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”"_qs;
    // The shape alone is not enough: ten characters with month 13 are still refused.
    QTest::newRow("ten characters but no date")
        << 2 << u"等于"_qs << u"2024-13-45"_qs
        << u"错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”"_qs;
  }
  void refusals() {
    QFETCH(int, column);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QString, message);
    FindConditions c;
    // An empty relation stands for none chosen, so nullptr is passed.
    QCOMPARE(c.add(m_cols[column], relation.isEmpty() ? nullptr : rel(relation), value, Join::None).message,
             message);
    // A refused add leaves no piece behind.
    QVERIFY(c.pieces().isEmpty());
  }

  // The dialog as a user drives it.
  void dialogTypedAsAUser() {
    // The working date is what the date picker offers, so it is fixed before the dialog opens.
    zr::db::WorkingDate = u"2026-12-11"_qs;
    TFindFormDialog dlg;
    dlg.Caption = u"档案"_qs;
    dlg.SetColumnList(kColumns);
    dlg.setShowAll(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
    int shown = 0;
    // What the user saw inside the window, checked once it has closed.
    QString title, typed;
    int similar = 0, listed = 0;
    // The handler runs once for each showing of the modal form; shown tells the first showing,
    // which builds conditions, from the second, which asks for all data.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      ++shown;
      auto &f = static_cast<TZRFindForm &>(d);
      if (shown == 1) {
        title = f.windowTitle();
        f.ComboBoxField->setCurrentIndex(1); // 页数: numeric, no 相似
        similar = f.ComboBoxRelation->findText(u"相似"_qs);
        f.ComboBoxRelation->setCurrentIndex(f.ComboBoxRelation->findText(u"大于等于"_qs));
        QTest::keyClicks(f.EditValue, u"1a2"_qs); // letters never reach a numeric value
        typed = f.EditValue->text();
        QTest::mouseClick(f.ButtonAdd, Qt::LeftButton);
        f.ComboBoxField->setCurrentIndex(0);
        f.ComboBoxRelation->setCurrentIndex(f.ComboBoxRelation->findText(u"相似"_qs));
        f.EditValue->insert(u"纪要"_qs); // Chinese arrives through the input method, not as keys
        // The second line has no joining word yet, so this click raises the single prompt checked
        // below.
        QTest::mouseClick(f.ButtonAdd, Qt::LeftButton); // no joining word chosen
        f.RadioAnd->setChecked(true);
        // With 并且 chosen the same line is accepted, leaving two lines in the list.
        QTest::mouseClick(f.ButtonAdd, Qt::LeftButton);
        listed = f.ListBox->count();
        // F3 closes the form in a way that makes Execute return true.
        QTest::keyClick(&f, Qt::Key_F3);
      } else {
        QTest::mouseClick(f.ButtonAll, Qt::LeftButton);
      }
      // The handler's return value becomes the result of the modal run.
      return d.result();
    });
    QVERIFY(dlg.Execute());
    QCOMPARE(title, u"档案查找窗口"_qs);
    QCOMPARE(similar, -1);
    QCOMPARE(typed, u"12"_qs);
    QCOMPARE(listed, 2);
    QCOMPARE(m_prompts->get().texts(), QStringList{u"必须有一个查找逻辑"_qs});
    QCOMPARE(dlg.Description(), u" 页数 大于等于 12 并且 题名 相似 纪要"_qs);
    // 12 pages or more and a name like 纪要: A1 has the pages but not the name, so only A3 remains.
    QCOMPARE(found(dlg.Conditions()), QStringList{u"A3"_qs});
    // the conditions stay for the next showing; all data clears them
    QVERIFY(dlg.Execute());
    QVERIFY(dlg.AllData());
    QVERIFY(dlg.Conditions().isEmpty());
  }

  // A date column's button opens the picker in the find dialogs' wording; F12 closes it, F3
  // takes the date.
  void datePickerOfTheFindDialog() {
    zr::db::WorkingDate = u"2026-12-11"_qs;
    TFindFormDialog dlg;
    dlg.SetColumnList(kColumns);
    TZRFindForm *f = dlg.form();
    f->show();
    f->ComboBoxField->setCurrentIndex(2); // 日期
    QStringList captions;
    // Captured by reference, so the one handler serves both clicks with different keys.
    int closeKey = Qt::Key_F12;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto &p = dynamic_cast<zr::ui::TDateForm &>(d);
      captions = {p.windowTitle(), p.button_ok->text(), p.button_close->text()};
      p.show();
      QTest::keyClick(&p, Qt::Key(closeKey));
      return p.result();
    });
    f->ButtonValue->click();
    QCOMPARE(captions, (QStringList{u"日期选择窗口"_qs, u"确认[F3]"_qs, u"关闭[F12]"_qs}));
    // Closing with F12 leaves the value untouched.
    QCOMPARE(f->EditValue->text(), QString());
    closeKey = Qt::Key_F3;
    f->ButtonValue->click();
    // Taking the date with F3 writes the working date set above.
    QCOMPARE(f->EditValue->text(), u"2026-12-11"_qs);
  }

  // Enter in the value box moves one control on, as Tab does, and never closes the window.
  void enterInTheValueMovesOnce() {
    TFindFormDialog dlg;
    dlg.SetColumnList(kColumns);
    TZRFindForm *f = dlg.form();
    f->show();
    QVERIFY(QTest::qWaitForWindowActive(f));
    f->EditValue->setFocus();
    // Tab is pressed first to learn which widget follows the value box.
    QTest::keyClick(f->EditValue, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    QVERIFY(next && next != f->EditValue);
    f->EditValue->setFocus();
    QTest::keyClick(f->EditValue, Qt::Key_Return);
    // Return must land on the same widget Tab reached.
    QCOMPARE(QApplication::focusWidget(), next);
    QVERIFY(f->isVisible());
  }

  void simpleDialog() {
    TFindSimpleFormDialog dlg;
    dlg.SetColumnList(kColumns);
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto &f = static_cast<TZRFindSimpleForm &>(d);
      f.ComboBoxField->setCurrentIndex(3);
      f.ComboBoxRelation->setCurrentIndex(f.ComboBoxRelation->findText(u"等于"_qs));
      // The value list column offers a combo box of its values instead of free text.
      f.ComboBoxValue->setCurrentIndex(f.ComboBoxValue->findText(u"公开"_qs));
      QTest::mouseClick(f.ButtonOk, Qt::LeftButton);
      return d.result();
    });
    QVERIFY(dlg.Execute());
    // Both A1 and A3 are 公开.
    QCOMPARE(found({dlg.Condition()}), (QStringList{u"A1"_qs, u"A3"_qs}));
  }

  void choosers() {
    {
      zr::ui::ModalHandlerGuard guard([](QDialog &d) {
        auto &f = static_cast<TSelectReportForm &>(d);
        QTest::mouseClick(f.ButtonOk, Qt::LeftButton); // nothing checked yet
        f.RadioButton2->setChecked(true);
        QTest::mouseClick(f.ButtonOk, Qt::LeftButton);
        return d.result();
      });
      // The second option checked gives 2.
      QCOMPARE(OperationChooser(nullptr, u"打印"_qs, u"目录"_qs, u"清单"_qs), 2);
      QCOMPARE(m_prompts->get().texts(), QStringList{u"必须选择一个选项"_qs});
    }
    {
      zr::ui::ModalHandlerGuard guard([](QDialog &d) {
        // A rejected chooser gives 0, and the sort chooser gives an empty order.
        d.reject();
        return d.result();
      });
      QCOMPARE(OperationChooser(nullptr, u"打印"_qs, u"目录"_qs, u"清单"_qs), 0);
      QVERIFY(SortChooser(nullptr, u"排序"_qs, {{u"题名"_qs, u"ARCHIVE_NAME"_qs}}).isEmpty());
    }
    {
      zr::ui::ModalHandlerGuard guard([](QDialog &d) {
        auto &f = static_cast<TSelectItemForm &>(d);
        // Button ids count from 1 here, so id 2 is the second column, DATE_FIELD1.
        f.RadioGroup->button(2)->setChecked(true);
        QTest::mouseClick(f.ButtonOk, Qt::LeftButton);
        return d.result();
      });
      QCOMPARE(SortChooser(nullptr, u"排序"_qs,
                           {{u"题名"_qs, u"ARCHIVE_NAME"_qs}, {u"日期"_qs, u"DATE_FIELD1"_qs}}),
               u" ORDER BY DATE_FIELD1"_qs);
    }
    {
      // a list's order: the first twelve sortable columns; one column is nothing to choose from
      QStringList offered;
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        auto &f = static_cast<TSelectItemForm &>(d);
        for (QAbstractButton *b : f.RadioGroup->buttons())
          offered << b->text();
        // Id 12 is the last of the twelve offered, so TEXT_FIELD12 is chosen out of fourteen
        // columns.
        f.RadioGroup->button(12)->setChecked(true);
        QTest::mouseClick(f.ButtonOk, Qt::LeftButton);
        return d.result();
      });
      QStringList captions, fields;
      for (int i = 1; i <= 14; ++i) {
        captions << u"列"_qs + QString::number(i);
        fields << u"TEXT_FIELD"_qs + QString::number(i);
      }
      QCOMPARE(ChooseListOrder(nullptr, captions, fields), u" ORDER BY TEXT_FIELD12"_qs);
      QCOMPARE(offered.size(), 12);
      QCOMPARE(offered.first(), u"按列1排序"_qs);
      offered.clear();
      // With one column nothing is shown and the order is empty.
      QVERIFY(ChooseListOrder(nullptr, captions.mid(0, 1), fields.mid(0, 1)).isEmpty());
      QVERIFY(offered.isEmpty());
    }
    TFindStatusForm status;
    // The status form is used without a modal loop; OK with no status chosen only prompts.
    QTest::mouseClick(status.ButtonOk, Qt::LeftButton);
    QCOMPARE(m_prompts->get().texts().last(), u"必须选择状态"_qs);
    status.ComboBox->setCurrentIndex(1);
    QTest::mouseClick(status.ButtonOk, Qt::LeftButton);
    QCOMPARE(status.status(), u"未归还"_qs);
  }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
