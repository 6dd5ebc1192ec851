/*
 * Tests the shared user-interface helpers: message and question boxes, typed answers, file-dialog
 * start folders, stored settings, date picking, the error-list save form, the progress window,
 * file copying and the switch to Chinese dates and texts. init gives each test a fresh TestEnv and
 * a ScriptedPrompterGuard, and cleanup drops them in reverse order. While the guard lives, the
 * helpers record every prompt (text, caption, icon, buttons, file request) in prompts() and take
 * the answers queued with queueAnswer or queueFile. Tests of the real boxes build a QtPrompter and
 * answer through a zero-delay timer, or through a ModalHandlerGuard callback for PickDate.
 */
#include "platform/os/files.h"
#include "platform/os/gbk.h"
#include "platform/ui/common.h"
#include "platform/ui/locale.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tdateform.h"
#include "platform/ui/terrormsgform.h"
#include "platform/ui/tzrthread.h"
#include "tests/support/testenv.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QAbstractFileIconProvider>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

using namespace zr::ui;

class TestCommonUi : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Owns the scripted prompter for one test; prompts() dereferences it, so it is only valid
  // between init and cleanup.
  std::unique_ptr<ScriptedPrompterGuard> m_prompter;
  ScriptedPrompter &prompts() { return m_prompter->get(); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_prompter = std::make_unique<ScriptedPrompterGuard>();
  }
  void cleanup() {
    // Dropped before the environment, the reverse of the order init built them in.
    m_prompter.reset();
    m_env.reset();
  }

  void messageBoxes() {
    // Queued answers are taken in order: No for the first Confirm, Yes for the second.
    prompts().queueAnswer(Answer::No);
    QVERIFY(!Confirm(u"删除吗"_qs));
    prompts().queueAnswer(Answer::Yes);
    QVERIFY(Confirm(u"删除吗"_qs));
    ShowError(u"e"_qs);
    ShowWarning(u"w"_qs);
    QWidget owner;
    ShowWarningFor(&owner, u"wf"_qs);
    ShowErrorFor(&owner, u"ef"_qs);
    const auto &e = prompts().entries();
    QCOMPARE(e.size(), 6);
    // Confirm appends " ?" to its text and asks under the information caption with a question icon
    // and Yes/No buttons.
    QCOMPARE(e[0].text, u"删除吗 ?"_qs);
    QCOMPARE(e[0].caption, u"提示信息"_qs);
    QCOMPARE(e[0].icon, Icon::Question);
    QCOMPARE(e[0].buttons, Buttons::YesNo);
    // Expected captions and icons of entries 2 to 5, in call order: ShowError, ShowWarning,
    // ShowWarningFor, ShowErrorFor; each of these four offers OK alone.
    const struct {
      const char16_t *caption;
      Icon icon;
    } rest[] = {{u"错误信息", Icon::Error},
                {u"提示信息", Icon::Warning},
                {u"提示信息", Icon::Warning},
                {u"错误信息", Icon::Error}};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(e[i + 2].caption, QString::fromUtf16(rest[i].caption));
      QCOMPARE(e[i + 2].icon, rest[i].icon);
      QCOMPARE(e[i + 2].buttons, Buttons::Ok);
    }
  }

  // A success shows the information icon under the information caption.
  void informationIcon() {
    ShowInformation(u"口令改变成功"_qs);
    QCOMPARE(prompts().entries().size(), 1);
    QCOMPARE(prompts().entries().first().caption, u"提示信息"_qs);
    QCOMPARE(prompts().entries().first().icon, Icon::Information);
  }

  // A box with a short text is still as wide as its whole caption and the title bar's buttons.
  void messageBoxWideEnoughForItsCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text") << u"提示信息"_qs << u"是"_qs;
    QTest::newRow("long caption") << u"档案资料录入编辑窗口的提示信息"_qs << u"数据删除完成"_qs;
  }
  void messageBoxWideEnoughForItsCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QMessageBox box;
    QtPrompter::prepareMessageBox(box, {nullptr, caption, text, Icon::Information, Buttons::Ok, true});
    // Activating the layout first makes sizeHint reflect the prepared icon, text and button before
    // the width is checked.
    box.layout()->activate();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(caption);
    // The title is measured in the bold application font, and 120 pixels are added for the title
    // bar's icon and buttons; a caption 64 pixels wide needs a box at least 184 wide.
    QVERIFY2(box.sizeHint().width() >= title + 120, qPrintable(QString::number(box.sizeHint().width())));
    QCOMPARE(box.windowTitle(), caption);
    QCOMPARE(box.icon(), QMessageBox::Information);
    QCOMPARE(box.buttons().size(), 1);
    QCOMPARE(box.buttons().first()->text(), u"确定"_qs);
  }

  // File dialogs start in the user's documents folder, then where the same purpose last ended;
  // a proposed name goes into that folder, a folder the caller names stands.
  void fileDialogFolders() {
    const QString home = m_env->root() + u"/home";
    QDir().mkpath(home + u"/Documents");
    QDir().mkpath(home + u"/图片");
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME point into the test root so the documents folder resolves inside
    // it; the scope guard puts the old values back however the test ends.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + u"/.config"));
    const auto restore = qScopeGuard([&] {
      qputenv("HOME", oldHome);
      qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    FileRequest pictures{nullptr, FileDialogKind::Open, {}, {}, u"BMP JPG|*.BMP;*.JPG"_qs, {}};
    // The fourth field is the request's directory; here it holds only a proposed file name, which
    // startFolder joins to the start folder.
    FileRequest workbook{nullptr, FileDialogKind::Save, {}, u"档案资料.xlsx"_qs, u"Excel|*.xlsx"_qs, {}};
    QCOMPARE(QtPrompter::startFolder(pictures), home + u"/Documents");
    QCOMPARE(QtPrompter::startFolder(workbook), home + u"/Documents/档案资料.xlsx");
    // rememberFolder takes a chosen file path and keeps its folder, so pictures now starts in 图片.
    QtPrompter::rememberFolder(pictures, home + u"/图片/扫描.jpg");
    QCOMPARE(QtPrompter::startFolder(pictures), home + u"/图片");
    QCOMPARE(QtPrompter::startFolder(workbook), home + u"/Documents/档案资料.xlsx"); // another purpose
    FileRequest named = workbook;
    named.purpose = u"export"_qs;
    QtPrompter::rememberFolder(named, home + u"/out.xlsx");
    // With purpose "export", remembering home/out.xlsx makes the start home, and the proposed name
    // is appended: home/档案资料.xlsx.
    QCOMPARE(QtPrompter::startFolder(named), home + u"/档案资料.xlsx");
    FileRequest given{nullptr, FileDialogKind::Directory, {}, home + u"/图片"_qs, {}, {}};
    QCOMPARE(QtPrompter::startFolder(given), home + u"/图片");

    // Qt's own dialog, started there, large enough; the folder chooser makes a folder by name
    QFileDialog open;
    // This dialog opens in 图片 because of the folder remembered for pictures above.
    QtPrompter::prepareFileDialog(open, pictures);
    QVERIFY(open.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(open.directory().absolutePath(), home + u"/图片");
    const QSize screen = open.screen()->availableGeometry().size();
    // The width is at least 900 or nine tenths of the available screen width, whichever is
    // smaller, less one pixel for rounding; an 800-pixel screen needs 719.
    QVERIFY(open.width() >= qMin(900, screen.width() * 9 / 10) - 1);
    // Only the Directory kind gets the new-folder button.
    QVERIFY(!open.findChild<QPushButton *>(u"button_newFolder"_qs));
    QFileDialog folder;
    QtPrompter::prepareFileDialog(folder, given);
    auto *make = folder.findChild<QPushButton *>(u"button_newFolder"_qs);
    QVERIFY(make);
    QCOMPARE(make->text(), u"新建文件夹"_qs);
    const QStringList before = QDir(home + u"/图片").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folder.show();
    make->click();
    // QTRY_COMPARE polls, so the new folder may appear after click returns.
    QTRY_COMPARE(QDir(home + u"/图片").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                 before.size() + 1);
  }

  // The real boxes: a question whose yes cannot be undone has 否 as its default, so Enter says
  // no; an ordinary question keeps 是. A typed answer comes back as typed, nothing when cancelled.
  void qtPrompterDefaultsAndTypedAnswer_data() {
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<int>("answer");
    QTest::newRow("default no") << true << int(Answer::No);
    QTest::newRow("default yes") << false << int(Answer::Yes);
  }
  void qtPrompterDefaultsAndTypedAnswer() {
    QFETCH(bool, defaultNo);
    QFETCH(int, answer);
    QtPrompter real;
    QString defaultText;
    // message blocks in the box's own event loop; the zero-delay timer fires inside it, records
    // which button is the default and presses Return, which activates that default.
    QTimer::singleShot(0, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box)
        return;
      for (QAbstractButton *b : box->buttons())
        if (auto *p = qobject_cast<QPushButton *>(b); p && p->isDefault())
          defaultText = p->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    MessageRequest r{nullptr, u"提示信息"_qs, u"删除吗 ?"_qs, Icon::Question, Buttons::YesNo, true};
    r.defaultNo = defaultNo;
    QCOMPARE(int(real.message(r)), answer);
    QCOMPARE(defaultText, defaultNo ? u"否"_qs : u"是"_qs);

    // One pass accepts and one cancels; each pass arms a new timer before askText blocks.
    for (const bool cancel : {false, true}) {
      QTimer::singleShot(0, [&] {
        auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!input)
          return;
        input->setTextValue(u"某市档案馆"_qs);
        // On reject the typed text is discarded, so askText returns an empty optional despite the
        // value set.
        cancel ? input->reject() : input->accept();
      });
      const std::optional<QString> typed = real.askText({nullptr, u"提示信息"_qs, u"请输入单位名称"_qs});
      QCOMPARE(typed.has_value(), !cancel);
      if (!cancel)
        QCOMPARE(*typed, u"某市档案馆"_qs);
    }
  }

  void capitalAmountWarnsOutOfRange() {
    // A fourteen-digit amount is out of range: the result is "整" alone and one warning is
    // recorded.
    QCOMPARE(CapitalAmount(u"12345678901234"_qs), u"整"_qs);
    QCOMPARE(prompts().texts(), QStringList{u"所处理数据超出范围!"_qs});
    QCOMPARE(CapitalAmount(u"20"_qs), u"贰拾元整"_qs);
    // texts() accumulates over the test, so a size of one proves the in-range amount warned
    // nothing.
    QCOMPARE(prompts().texts().size(), 1);
  }

  void settings() {
    QVERIFY(WriteSetting(u"ZRArchivesImes"_qs, u"五笔"_qs));
    QCOMPARE(ReadSetting(u"ZRArchivesImes"_qs), u"五笔"_qs);
    QCOMPARE(ReadSetting(u"Missing"_qs), QString());
    QVERIFY(WriteSetting(u"ZRArchivesColor"_qs, u"12615680"_qs));
    // ReadIntSetting returns the stored text only when it reads as an integer; "blue" comes back
    // empty.
    QCOMPARE(ReadIntSetting(u"ZRArchivesColor"_qs), u"12615680"_qs);
    QVERIFY(WriteSetting(u"ZRArchivesColor"_qs, u"blue"_qs));
    QCOMPARE(ReadIntSetting(u"ZRArchivesColor"_qs), QString());
    QVERIFY(prompts().texts().isEmpty());
  }

  // A store that cannot be opened: the warning, and nothing read.
  void settingsStoreUnreadable() {
    const QString path = m_env->root() + u"/settings/ZRSOFTWARE.ini";
    // With a directory at the settings file's path, the read returns empty and the write returns
    // false, and each one warns once, giving two entries.
    QDir().mkpath(path); // a directory where the file should be
    QCOMPARE(ReadSetting(u"ZRArchivesImes"_qs), QString());
    QVERIFY(!WriteSetting(u"ZRArchivesImes"_qs, u"x"_qs));
    QCOMPARE(prompts().texts(), (QStringList{u"注册表打开错误"_qs, u"注册表打开错误"_qs}));
  }

  // PickDate opens on the given date (a time of day cut off), or on the default; OK returns
  // YYYY-MM-DD, the year step keeps 29 February valid, close returns nothing.
  void pickDate_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("result");
    QTest::newRow("date and time") << u"2010-01-02 12:30"_qs << u"2024-03-05"_qs << u"2010-01-02"_qs
                                   << u"button_ok"_qs << u"2010-01-02"_qs;
    QTest::newRow("empty uses default")
        << QString() << u"2024-03-05"_qs << u"2024-03-05"_qs << u"button_ok"_qs << u"2024-03-05"_qs;
    QTest::newRow("next month") << u"2024-01-31"_qs << QString() << u"2024-01-31"_qs << u"NextMonthBtn"_qs
                                << u"2024-02-29"_qs;
    QTest::newRow("leap day, next year")
        << u"2024-02-29"_qs << QString() << u"2024-02-29"_qs << u"SpeedButton2"_qs << u"2025-02-28"_qs;
    QTest::newRow("previous year") << u"2024-03-05"_qs << QString() << u"2024-03-05"_qs << u"SpeedButton1"_qs
                                   << u"2023-03-05"_qs;
    QTest::newRow("cancelled") << u"2024-03-05"_qs << QString() << u"2024-03-05"_qs << u"button_close"_qs
                               << QString();
  }
  void pickDate() {
    QFETCH(QString, current);
    QFETCH(QString, fallback);
    QFETCH(QString, shown);
    QFETCH(QString, button);
    QFETCH(QString, result);
    QString title;
    // The callback receives the TDateForm that PickDate opens, and the code it returns is taken as
    // the dialog's result.
    ModalHandlerGuard guard([&](QDialog &d) {
      auto &f = static_cast<TDateForm &>(d);
      f.show();
      // Read right after show and before any click, so the title holds the date the picker opened
      // on.
      title = f.TitleLabel->text();
      auto *b = f.findChild<QPushButton *>(button);
      QTest::mouseClick(b, Qt::LeftButton);
      // Navigation buttons leave the dialog open; F3 then closes it with the date now shown, as
      // the next-month row's 2024-01-31 becoming 2024-02-29 shows.
      if (b != f.button_ok && b != f.button_close)
        QTest::keyClick(&f, Qt::Key_F3);
      return f.result();
    });
    QCOMPARE(PickDate(current, fallback), result);
    QCOMPARE(title, shown);
    QCOMPARE(prompts().texts(), QStringList{});
  }

  // An invalid current date leaves the calendar where it was, without a message.
  void pickDateInvalid() {
    QDate opened;
    ModalHandlerGuard guard([&](QDialog &d) {
      // Month 13 is invalid, and the fallback 2020-01-01 is not used either, so the picker stays
      // on today.
      opened = static_cast<TDateForm &>(d).date();
      return int(QDialog::Rejected);
    });
    QCOMPARE(PickDate(u"2024-13-01"_qs, u"2020-01-01"_qs), QString());
    QCOMPARE(opened, QDate::currentDate());
    QVERIFY(prompts().texts().isEmpty());
  }

  void errorMsgFormSaves() {
    TErrorMsgForm f;
    // The name given here becomes the directory field of the save request checked below.
    f.setFileName(u"导入错误"_qs);
    f.addLine(u"第3行: 档案编号重复"_qs);
    f.addLine(u"第9行: 日期错误"_qs);
    QVERIFY(f.Memo1->isReadOnly());
    const QString path = m_env->root() + u"/out.txt";
    // The queued path is the answer to the save dialog that Button_Save asks for.
    prompts().queueFile(path);
    QTest::mouseClick(f.Button_Save, Qt::LeftButton);
    QCOMPARE(prompts().fileRequests().size(), 1);
    QCOMPARE(prompts().fileRequests()[0].filter, u"txt|*.txt"_qs);
    QCOMPARE(prompts().fileRequests()[0].directory, u"导入错误"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is written in GBK, each added line ending in a newline.
    QCOMPARE(zr::gbk::decode(file.readAll()), u"第3行: 档案编号重复\n第9行: 日期错误\n"_qs);
  }

  // The progress window: shown by Start with its caption and bars, the stop button seen by
  // Stopped, gone after Stop, and a new Start clears the stop.
  void progressWindow() {
    TZRThread t;
    t.Caption = u"正在建立报表数据......"_qs;
    t.Kind = TOptionKind::Delete;
    // Set before Start; SetPosition later moves the first bar within this maximum.
    t.SetMax(5);
    t.Start();
    QVERIFY(t.Active());
    TThreadForm *w = t.form();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), u"正在建立报表数据......"_qs);
    // 158 pixels without Tall, 194 with it, as the second Start shows.
    QCOMPARE(w->height(), 158);
    QVERIFY(w->ProgressBar1->isVisibleTo(w));
    QVERIFY(!w->ProgressBar2->isVisibleTo(w));
    QVERIFY(w->Animate1->running());
    QCOMPARE(w->Animate1->kind(), TOptionKind::Delete);
    t.SetPosition(3);
    QCOMPARE(w->ProgressBar1->maximum(), 5);
    QCOMPARE(w->ProgressBar1->value(), 3);
    QVERIFY(!t.Stopped());
    QTest::mouseClick(w->button_close, Qt::LeftButton);
    // The stop button only sets the flag Stopped reports; the window stays until Stop.
    QVERIFY(t.Stopped());
    QTest::keyClick(w, Qt::Key_Escape); // does not take the window away
    QVERIFY(w->isVisible());
    t.Stop();
    QVERIFY(!t.Active());
    QVERIFY(!w->isVisible());
    t.Tall = true;
    t.Caption.clear();
    // The same form is reused; an empty caption gives the default title 提示窗口, and Start clears the
    // earlier stop.
    t.Start();
    QVERIFY(!t.Stopped());
    QCOMPARE(w->height(), 194);
    QCOMPARE(w->windowTitle(), u"提示窗口"_qs);
    t.Stop();
  }

  void copyFiles() {
    const QString root = m_env->root();
    auto write = [](const QString &p, const QByteArray &b) {
      QDir().mkpath(QFileInfo(p).absolutePath());
      QFile f(p);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(b);
    };
    auto read = [](const QString &p) {
      QFile f(p);
      // A missing file reads as "<missing>", so a failed comparison shows the absence rather than
      // an empty value.
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write(root + u"/src/a.txt", "a");
    write(root + u"/src/sub/b.txt", "b");
    write(root + u"/src/c.dat", "c");
    write(root + u"/one/a.txt", "old");
    // A file over an existing one, without asking.
    QVERIFY(zr::os::CopyFiles(root + u"/src/a.txt", root + u"/one/a.txt"));
    QCOMPARE(read(root + u"/one/a.txt"), QByteArray("a"));
    // A tree to a new place, target folders made.
    QVERIFY(zr::os::CopyFiles(root + u"/src", root + u"/deep/copy"));
    QCOMPARE(read(root + u"/deep/copy/sub/b.txt"), QByteArray("b"));
    // A wildcard into a folder.
    QVERIFY(zr::os::CopyFiles(root + u"/src/*.txt", root + u"/wild"));
    QCOMPARE(read(root + u"/wild/a.txt"), QByteArray("a"));
    // The wildcard takes the .txt files and leaves c.dat behind.
    QVERIFY(!QFile::exists(root + u"/wild/c.dat"));
    // Nothing to copy is a failure.
    QVERIFY(!zr::os::CopyFiles(root + u"/nothing", root + u"/x"));
    QVERIFY(zr::os::IsDirectory(root + u"/deep/copy"));
    QVERIFY(!zr::os::IsDirectory(root + u"/src/a.txt"));
    // The temporary folder ends in a separator, so a file name can be appended directly.
    QVERIFY(zr::os::TempDirectory().endsWith(QDir::separator()));
  }

  // Dates in the file chooser follow the system's time locale: a C or English one becomes
  // Chinese before the application starts; a locale the user chose stays.
  void chineseDates_data() {
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8");
    QTest::newRow("C") << QByteArray() << QByteArray("C.UTF-8") << QByteArray() << QByteArray("zh_CN.UTF-8");
    QTest::newRow("English") << QByteArray() << QByteArray("en_US.UTF-8") << QByteArray()
                             << QByteArray("zh_CN.UTF-8");
    QTest::newRow("Chinese") << QByteArray() << QByteArray("zh_CN.UTF-8") << QByteArray() << QByteArray();
    QTest::newRow("own time locale") << QByteArray() << QByteArray("en_US.UTF-8") << QByteArray("de_DE.UTF-8")
                                     << QByteArray("de_DE.UTF-8");
    QTest::newRow("LC_ALL") << QByteArray("C") << QByteArray() << QByteArray() << QByteArray();
  }
  void chineseDates() {
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, after);
    // The three variables are saved; the guard unsets any that were absent and restores the
    // others.
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG"), qgetenv("LC_TIME")};
    const auto restore = qScopeGuard([&] {
      const char *names[] = {"LC_ALL", "LANG", "LC_TIME"};
      for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    });
    // An empty value in a row means the variable is unset.
    auto set = [](const char *name, const QByteArray &v) { v.isEmpty() ? qunsetenv(name) : qputenv(name, v); };
    set("LC_ALL", lcAll);
    set("LANG", lang);
    set("LC_TIME", lcTime);
    // PreferChineseDates returns true only when it sets LC_TIME; in the English row LANG is en_US
    // and LC_TIME is unset, so LC_TIME becomes zh_CN.UTF-8, while LC_ALL, a Chinese LANG or an
    // LC_TIME already set leave it as it was.
    QCOMPARE(PreferChineseDates(), after == "zh_CN.UTF-8");
    QCOMPARE(qgetenv("LC_TIME"), after);
  }

  // (last: it changes the application's locale) Qt's own texts in Chinese: a folder's type in the
  // file chooser, month and day names, the file chooser's own buttons.
  void chineseLocale() {
    const QLocale before;
    const QLocale::Language system = QLocale::system().language();
    // The default locale is saved first so the guard can restore it for any later code in the
    // process.
    const bool set = UseChineseLocale(*qApp);
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // UseChineseLocale reports a change only when the system language is C or English, yet the
    // default is Chinese either way afterwards.
    QCOMPARE(set, system == QLocale::C || system == QLocale::English);
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().dayName(7, QLocale::ShortFormat), u"周日"_qs);
    QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), u"12月"_qs);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), u"周一"_qs);
    QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(m_env->root())), u"文件夹"_qs);
    // The file dialog's own button text comes back translated, so Qt's Chinese translations are
    // installed.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), u"打开(&O)"_qs);
  }
};

// QTEST_MAIN rather than the GUI-less form, since these tests create widgets and dialogs.
QTEST_MAIN(TestCommonUi)
#include "tst_commonui.moc"
