/*
 * Drives the text and combo controls with real key, mouse and focus events and checks what each
 * control keeps, shows and reports. Typed characters are filtered by edit type, control keys pass
 * through, drop-down lists take only their entries, and data-bound string fields refuse whatever
 * goes past the column's byte width, counting GBK bytes. Prompts go to the ScriptedPrompterGuard
 * made in init(), so a test can assert the exact messages. Tests that need data open their own
 * database from the fresh TestEnv.
 */
#include "controls/zredits.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace zr::controls;

namespace {
// Types text key by key; characters without a key of their own arrive as an input method sends them.
void typeText(QWidget *w, const QString &text) {
  for (QChar c : text) {
    // Characters below 0x80 have a key QTest can map from a char; any other character is sent with
    // Key_unknown and only its text, the way an input method commits it.
    if (c.unicode() < 0x80)
      QTest::keyClick(w, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}
} // namespace

class TestEdits : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

private slots:
  // No database is opened here; tests that need one call installAndOpen() or withCategory()
  // themselves.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
  }
  // Returns the opened database holding exactly the one category '201', so a dataset over the
  // table opens on that known row.
  zr::sql::Database &withCategory() {
    zr::sql::Database &db = m_env->installAndOpen();
    // the fixture's own categories replace the four a new database holds
    db.exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    db.exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
            u"VALUES('201','文书档案',1,'G001')"_qs);
    return db;
  }
  void cleanup() {
    m_prompts.reset();
    m_env.reset();
  }

  void typedCharacters_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The enum is stored as int because the column is declared int; typedCharacters() casts it
    // back.
    auto row = [](const char *name, TEditTypes t, const QString &start, bool sel, const QString &typed,
                  const QString &shown) { QTest::newRow(name) << int(t) << start << sel << typed << shown; };
    // In "-12-3" the second minus is dropped and everything else is kept, giving "-123".
    row("integer refuses a second minus", TEditTypes::etInteger, {}, false, u"-12-3"_qs, u"-123"_qs);
    row("integer refuses letters and space", TEditTypes::etInteger, {}, false, u"1a 2"_qs, u"12"_qs);
    // With the whole text selected, even a letter the integer filter would refuse replaces it.
    row("integer: whole text selected is replaced by anything", TEditTypes::etInteger, u"-45"_qs, true,
        u"x"_qs, u"x"_qs);
    // After "1.5" a second '.' and a later ',' are both refused, because the number already has
    // its decimal mark.
    row("float takes one decimal mark", TEditTypes::etFloat, {}, false, u"1.5.2,"_qs, u"1.52"_qs);
    row("float comma enters the decimal separator", TEditTypes::etFloat, {}, false, u"3,25"_qs, u"3.25"_qs);
    row("date takes digits and separators", TEditTypes::etDate, {}, false, u"2024/3-5x"_qs, u"2024/3-5"_qs);
    row("time takes digits and colon", TEditTypes::etTime, {}, false, u"12:3a0"_qs, u"12:30"_qs);
    row("string takes everything", TEditTypes::etString, {}, false, u"a-b.c"_qs, u"a-b.c"_qs);
  }
  void typedCharacters() {
    QFETCH(int, type);
    QFETCH(QString, start);
    QFETCH(bool, selectAll);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The C locale makes '.' the decimal separator, so the float rows do not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale::c());
    QWidget w;
    auto *e = new TZREdit(&w);
    e->EditType = TEditTypes(type);
    e->setText(start);
    w.show();
    e->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Either the whole text is selected or the cursor sits at the end with nothing selected, since
    // end(false) moves without selecting.
    if (selectAll)
      e->selectAll();
    else
      e->end(false);
    QTest::keyClicks(e, typed);
    QCOMPARE(e->text(), shown);
  }

  // On Linux Delete and Esc arrive with a control character as their text ("\x7f", "\x1b"):
  // the typed-character filter must leave them to the edit and to its window.
  void controlKeysPassTheFilter_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("combo");
    // Two hosts times the four filtered types give eight rows; etString is left out.
    for (bool combo : {false, true})
      for (auto t : {TEditTypes::etInteger, TEditTypes::etFloat, TEditTypes::etDate, TEditTypes::etTime})
        QTest::addRow("%s type %d", combo ? "combo" : "edit", int(t)) << int(t) << combo;
  }
  void controlKeysPassTheFilter() {
    QFETCH(int, type);
    QFETCH(bool, combo);
    QDialog d;
    auto *lay = new QVBoxLayout(&d);
    // The line edit that gets the keys: the TZREdit itself or the combo's own line edit.
    QLineEdit *e;
    if (combo) {
      auto *c = new TZRComboBox(&d);
      c->EditType = TEditTypes(type);
      e = c->lineEdit();
      lay->addWidget(c);
    } else {
      auto *t = new TZREdit(&d);
      t->EditType = TEditTypes(type);
      e = t;
      lay->addWidget(t);
    }
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    e->setText(u"123"_qs);
    e->setFocus();
    e->setCursorPosition(0);
    // With the cursor at position 0, Delete removes the '1'.
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
    QCOMPARE(e->text(), u"23"_qs);
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Escape, QString(QChar(0x1b)), Qt::NoModifier);
    QVERIFY(!d.isVisible()); // the dialog saw Esc and closed
  }

  // A drop-down list takes only its values: typed text picks the entry it begins, or nothing.
  void dropDownListTakesOnlyItsValues_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    const int list = int(TComboBoxStyle::csDropDownList), free = int(TComboBoxStyle::csDropDown);
    // Unknown text leaves the current entry, the first one added.
    QTest::newRow("list, unknown text") << list << u"无效"_qs << u"有效"_qs;
    // "停" begins "停用", so that entry is picked.
    QTest::newRow("list, first character of an entry") << list << u"停"_qs << u"停用"_qs;
    QTest::newRow("free text box keeps taking text") << free << u"无效"_qs << u"无效"_qs;
  }
  void dropDownListTakesOnlyItsValues() {
    QFETCH(int, style);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QDialog d;
    auto *c = new TZRComboBox(&d);
    (new QVBoxLayout(&d))->addWidget(c);
    c->setComboStyle(TComboBoxStyle(style));
    c->addItems({u"有效"_qs, u"停用"_qs});
    QCOMPARE(int(c->ComboStyle()), style);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    c->setFocus();
    // A drop-down list may have no line edit, so the text is selected only when one exists.
    if (c->lineEdit())
      c->lineEdit()->selectAll();
    for (const QChar ch : typed) // typed characters as an input method delivers them
      QTest::sendKeyEvent(QTest::Click, c, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QCOMPARE(c->currentText(), shown);
  }

  // The minus and ten digits make eleven characters, so the last three digits of "-1234567890123"
  // are refused.
  void integerWithMinusIsLimitedToElevenCharacters() {
    TZREdit e;
    e.EditType = TEditTypes::etInteger;
    QTest::keyClicks(&e, u"-1234567890123"_qs);
    QCOMPARE(e.text(), u"-1234567890"_qs);
  }

  void focusColoursOnEnteringAndLeaving() {
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *a = new TZREdit(&w);
    auto *b = new TZREdit(&w);
    lay->addWidget(a);
    lay->addWidget(b);
    // An explicit white base lets the test check that leaving restores this palette and not a
    // default one.
    QPalette p = a->palette();
    p.setColor(QPalette::Base, Qt::white);
    a->setPalette(p);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // b takes the focus first, so the click on a is a real focus change.
    b->setFocus();
    QTRY_VERIFY(b->hasFocus());
    QTest::mouseClick(a, Qt::LeftButton);
    QTRY_VERIFY(a->hasFocus());
    QCOMPARE(a->palette().color(QPalette::Base), a->focus.ColorOnFocus);
    QTest::keyClick(a, Qt::Key_Tab);
    QTRY_VERIFY(b->hasFocus());
    QCOMPARE(a->palette().color(QPalette::Base), QColor(Qt::white));
  }

  // The input method name carries from one text field to the next; the integer field between them
  // shows none and does not wipe the remembered name, which b receives after leaving it.
  void textFieldsShareTheInputMethodMemory() {
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *a = new TZREdit(&w);
    auto *num = new TZREdit(&w);
    num->EditType = TEditTypes::etInteger;
    auto *b = new TZREdit(&w);
    for (auto *e : {a, num, b})
      lay->addWidget(e);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    a->setFocus();
    QTRY_VERIFY(a->hasFocus());
    a->setProperty("ImeName", u"拼音"_qs); // the user switches input method
    QTest::keyClick(a, Qt::Key_Tab);
    QTRY_VERIFY(num->hasFocus());
    QCOMPARE(num->property("ImeName").toString(), QString());
    QTest::keyClick(num, Qt::Key_Tab);
    QTRY_VERIFY(b->hasFocus());
    QCOMPARE(b->property("ImeName").toString(), u"拼音"_qs);
  }

  // Alt+Down acts like a click on the button and is consumed; with a button width of 0 the button
  // is hidden and Alt+Down does nothing.
  void comboEditButtonByAltDownAndClick() {
    TZRComboEdit e;
    int clicks = 0;
    e.OnButtonClick = [&] { ++clicks; };
    e.resize(120, 21);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QTest::keyClick(&e, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(clicks, 1);
    QCOMPARE(e.text(), QString()); // the key is consumed
    QTest::mouseClick(e.button(), Qt::LeftButton);
    QCOMPARE(clicks, 2);
    // The button lies inside the widget's width.
    QVERIFY(e.button()->geometry().right() < e.width());
    e.setButtonWidth(0);
    QTest::keyClick(&e, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(clicks, 2);
    QVERIFY(!e.button()->isVisible());
  }

  // A string field of 20 GBK bytes: the 21st byte is refused as it is typed, a Chinese
  // character counting two.
  void gbkByteLimitOfAStringField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // 21 ASCII bytes: the 21st is refused.
    QTest::newRow("ascii") << u"123456789012345678901"_qs << u"12345678901234567890"_qs;
    // Eleven Chinese characters make 22 bytes, so only ten are kept.
    QTest::newRow("chinese") << u"一二三四五六七八九十百"_qs << u"一二三四五六七八九十"_qs;
    // One ASCII byte plus nine Chinese characters is 19 bytes; the tenth would make 21, so it is
    // refused.
    QTest::newRow("mixed odd") << u"1一二三四五六七八九十"_qs << u"1一二三四五六七八九"_qs;
  }
  void gbkByteLimitOfAStringField() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    zr::sql::Database &db = m_env->installAndOpen();
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs); // ARCHIVE_TYPE_NAME holds 20 bytes
    ds.open();
    TZRDBEdit e;
    e.setDataSource(&ds, u"ARCHIVE_TYPE_NAME"_qs);
    // Binding also sets the DataField and Tag properties.
    QCOMPARE(e.property("DataField").toString(), u"ARCHIVE_TYPE_NAME"_qs);
    QVERIFY(e.property("Tag").isValid());
    // append() starts a new row, so the typed text goes into that row's field.
    ds.append();
    typeText(&e, typed);
    QCOMPARE(e.text(), kept);
  }

  // Text put in at once that is wider than the field keeps what fits, and the clerk is told
  // what was left out; one that fits, or a key typed past the width, says nothing.
  void pastedTextLongerThanTheField_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("selectFrom"); // -1: the cursor at the end, nothing selected
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("cut");
    QTest::newRow("into an empty box")
        << QString() << -1 << 0 << u"一二三四五六七八九十百千"_qs << u"一二三四五六七八九十"_qs << u"百千"_qs;
    // Nineteen bytes leave room for one more byte: "一" needs two, and the cut stops there, so the
    // "t" after it is left out too.
    QTest::newRow("one byte left for a Chinese character")
        << u"abcdefghijklmnopqrs"_qs << -1 << 0 << u"一t"_qs << u"abcdefghijklmnopqrs"_qs << u"一t"_qs;
    // "会议纪要" is 8 bytes, so 12 more fit at position 2: "第一次第二次" goes in and "第三次" is reported.
    QTest::newRow("in the middle") << u"会议纪要"_qs << 2 << 0 << u"第一次第二次第三次"_qs
                                   << u"会议第一次第二次纪要"_qs << u"第三次"_qs;
    // The selected "甲乙丙丁" is replaced, and the 8 bytes of "会议纪要" leave room for 12 digits, so "34"
    // is cut.
    QTest::newRow("over a selection")
        << u"会议纪要甲乙丙丁"_qs << 4 << 4 << u"12345678901234"_qs << u"会议纪要123456789012"_qs << u"34"_qs;
    // 4 + 4 bytes fit, so nothing is said.
    QTest::newRow("fits") << u"会议"_qs << -1 << 0 << u"纪要"_qs << u"会议纪要"_qs << QString();
  }
  void pastedTextLongerThanTheField() {
    QFETCH(QString, shown);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, cut);
    zr::sql::Database &db = m_env->installAndOpen();
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs); // ARCHIVE_TYPE_NAME holds 20 bytes
    ds.open();
    TZRDBEdit e;
    e.setDataSource(&ds, u"ARCHIVE_TYPE_NAME"_qs);
    ds.append();
    e.setText(shown);
    // A length of 0 puts the cursor at selectFrom with nothing selected.
    if (selectFrom >= 0)
      e.setSelection(selectFrom, selectLength);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.text(), kept);
    // Pending events run before the prompts are read, in case the message comes through the event
    // loop.
    QCoreApplication::processEvents();
    const QStringList said = m_prompts->get().texts();
    if (cut.isEmpty()) {
      QCOMPARE(said, QStringList());
    } else {
      QCOMPARE(said,
               QStringList{u"输入的文字超过了宽度(20个字节,一个汉字占两个字节),没有输入的部分是: "_qs + cut});
    }
    // a key typed past the width is refused as before, without a word
    m_prompts->get().clear();
    // Ten Chinese characters are exactly 20 bytes, so 'A' would be the 21st.
    e.setText(u"一二三四五六七八九十"_qs);
    QTest::keyClick(&e, Qt::Key_A);
    QCOMPARE(e.text(), u"一二三四五六七八九十"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts->get().texts(), QStringList());
  }

  // A bound edit writes its text into the field when the focus leaves it. Text the field refuses
  // keeps the focus, is selected, and is reported as wrong data.
  void dataBoundEditWritesBackAndKeepsFocusOnFailure() {
    zr::sql::Database &db = withCategory();
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"_qs);
    ds.open();
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *name = new TZRDBEdit(&w);
    auto *order = new TZRDBEdit(&w);
    lay->addWidget(name);
    lay->addWidget(order);
    name->setDataSource(&ds, u"ARCHIVE_TYPE_NAME"_qs);
    order->setDataSource(&ds, u"ORDER_ID"_qs);
    // Binding alone fills the edit from the current row, before it is shown.
    QVERIFY(!name->text().isEmpty()); // shows the first row
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The dataset must be in edit state for leaving the edit to write the field.
    ds.edit();
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    name->selectAll();
    typeText(name, u"新类别"_qs);
    QTest::keyClick(name, Qt::Key_Tab);
    QTRY_VERIFY(order->hasFocus());
    QCOMPARE(ds.fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->asString(), u"新类别"_qs);
    // a number field refuses a letter as it is typed, and a bad text pasted in on leaving
    order->selectAll();
    QTest::keyClicks(order, u"1x2"_qs);
    QCOMPARE(order->text(), u"12"_qs);
    // setText() skips the key filter, so this bad text is met only by the check on leaving.
    order->setText(u"1-2-3"_qs);
    QTest::keyClick(order, Qt::Key_Tab);
    // Tab does not move on: the refused text holds the focus.
    QTRY_VERIFY(order->hasFocus());
    QCOMPARE(order->selectedText(), u"1-2-3"_qs);
    QVERIFY(m_prompts->get().texts().last().endsWith(u"是错误的数据"));
  }

  // A wrong date saved with F8 is refused once: the warning's box takes the keyboard from the
  // edit, and that focus change does not refuse the same text again.
  void refusedTextWarnsOnce() {
    // Imitates a real message box: the first message takes the focus from the focused control, as
    // a deactivated window would. If the edit refused again on that focus loss, said would get a
    // second entry.
    struct BoxLike final : zr::ui::Prompter {
      QStringList said;
      bool shown = false;
      zr::ui::Answer message(const zr::ui::MessageRequest &r) override {
        said << r.text;
        // the first box deactivates the window under it, and the focused control loses the
        // focus; a box over that box takes it from no control
        if (QWidget *f = QApplication::focusWidget(); f && !std::exchange(shown, true)) {
          QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
          QCoreApplication::sendEvent(f, &out);
        }
        return zr::ui::Answer::Ok;
      }
      // No file request is made here; an empty path is returned.
      QString file(const zr::ui::FileRequest &) override { return {}; }
    };
    zr::sql::Database &db = withCategory();
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"_qs);
    ds.open();
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *date = new TZRDBEdit(&w);
    lay->addWidget(date);
    date->setDataSource(&ds, u"CREATE_DATE"_qs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ds.edit();
    date->setFocus();
    QTRY_VERIFY(date->hasFocus());
    // February has no 30th, so the text cannot be stored as a date.
    date->setText(u"2024-02-30"_qs);
    auto *box = new BoxLike;
    // setPrompter() hands back the prompter it replaces, and that one is put back below.
    auto previous = zr::ui::setPrompter(std::unique_ptr<zr::ui::Prompter>(box));
    const bool committed = commitEditors(&w); // what "保存[F8]" does first
    // The messages are copied before the old prompter is restored, because restoring hands back
    // BoxLike and the discarded result may destroy it, leaving box dangling.
    const QStringList said = box->said;
    zr::ui::setPrompter(std::move(previous));
    QVERIFY(!committed);
    QCOMPARE(said.size(), 1);
    QVERIFY(said.first().endsWith(u"是错误的数据"));
    QVERIFY(date->hasFocus());
  }

  void dataBoundComboEditSelectAndFieldFilter() {
    zr::sql::Database &db = withCategory();
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    ds.open();
    TZRDBComboEdit e;
    e.setDataSource(&ds, u"ORDER_ID"_qs);
    // The bound combo edit starts read-only; the test makes it editable before typing.
    QVERIFY(e.isReadOnly());
    int selects = 0;
    // OnSelect receives the sender and a handled flag; setting handled claims the Return key.
    e.OnSelect = [&](QObject *, bool &handled) {
      ++selects;
      handled = true;
    };
    e.setReadOnly(false);
    ds.edit();
    e.selectAll();
    // ORDER_ID is a number field, so the 'a' is refused and "7" stays.
    QTest::keyClicks(&e, u"7a"_qs);
    QCOMPARE(e.text(), u"7"_qs);
    QTest::keyClick(&e, Qt::Key_Return);
    QCOMPARE(selects, 1);
  }
};

QTEST_MAIN(TestEdits)
#include "tst_edits.moc"
