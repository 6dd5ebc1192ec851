// Every button of every window takes a click at its centre: the window finds that very button
// under the point (nothing lies over it, and it is where it is drawn), and a radio button or a
// check box changes by that click. The windows are opened from the main menu as a user opens
// them; each modal window that comes up on the way (choosers, find dialogs, settings windows) is
// checked while it shows and then closed unanswered. Buttons are not pressed: what they would
// open is not run.
#include "app/mainwindow.h"
#include "app/tdm.h"
#include "app/tzrmain.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

using namespace zr::app;

namespace {

QString describe(const QWidget *w) {
  if (!w)
    return u"nothing"_qs;
  QString text;
  if (const auto *b = qobject_cast<const QAbstractButton *>(w))
    text = b->text();
  return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u' ' + text;
}

// Buttons that are parts of the toolkit's own controls (tab scrollers, calendar arrows, the
// extension buttons of tool and menu bars) are not the system's.
bool toolkitPart(const QAbstractButton *b, const QWidget *window) {
  if (b->objectName().startsWith(u"qt_"))
    return true;
  for (const QWidget *p = b->parentWidget(); p && p != window; p = p->parentWidget())
    if (qobject_cast<const QTabBar *>(p) || qobject_cast<const QCalendarWidget *>(p))
      return true;
  return false;
}

} // namespace

class TestClickTargets : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp;
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompter;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  std::unique_ptr<TDM> m_dm;
  std::unique_ptr<TMainForm> m_main;
  QStringList m_misses;
  QStringList m_windows; // the windows checked, by caption
  int m_buttons = 0;

  // Clicks each enabled button of the window where the user sees it, through the window.
  void check(QWidget *w) {
    if (qobject_cast<QColorDialog *>(w) || qobject_cast<QFileDialog *>(w))
      return; // the toolkit's own dialogs
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) {
      m_misses << u"not shown: "_qs + describe(w);
      return;
    }
    QCoreApplication::sendPostedEvents(); // layouts settle as they do before the user clicks
    const QString where = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
    m_windows << where;
    const QList<QAbstractButton *> buttons = w->findChildren<QAbstractButton *>();
    for (const QPointer<QAbstractButton> b : buttons) {
      if (!b || b->window() != w || !b->isVisible() || !b->isEnabled() || toolkitPart(b, w))
        continue;
      const bool radio = qobject_cast<QRadioButton *>(b.data());
      const bool box = qobject_cast<QCheckBox *>(b.data());
      if (!radio && !box && !qobject_cast<QPushButton *>(b.data()) && !qobject_cast<QToolButton *>(b.data()))
        continue;
      ++m_buttons;
      const QString name = where + u": " + describe(b);
      const QPoint at = b->mapTo(w, b->rect().center());
      QWidget *hit = w->childAt(at);
      if (hit != b.data() && !(hit && b->isAncestorOf(hit))) {
        m_misses << name + u" lies under " + describe(hit);
        continue;
      }
      if (!radio && !box)
        continue;
      const bool was = b->isChecked();
      QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
      if (!b)
        continue;
      if (b->isChecked() != (radio || !was))
        m_misses << name + u" did not change by its click";
      else if (box)
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at); // as it was
    }
  }

private slots:
  void initTestCase() { qputenv("TMPDIR", QFile::encodeName(m_tmp.path())); }

  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    zr::sql::Database &db = m_env->installAndOpen();
    zr::db::WriteIdSetting(db, u"不自动数据备份"_qs, u"是"_qs);
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('S','管理员','pw','是','有效')"_qs);
    for (const auto &[group, program] : {std::pair{1, 1},
                                         {1, 2},
                                         {1, 3},
                                         {1, 4},
                                         {1, 5},
                                         {1, 6},
                                         {1, 7},
                                         {2, 1},
                                         {2, 2},
                                         {2, 3},
                                         {2, 4},
                                         {2, 5}})
      db.exec(u"INSERT INTO SYS_RIGHT_TABLE VALUES('S'," % QString::number(group) % u',' %
              QString::number(program) % u",'是','是','是','是','是','是','是')");
    zr::db::CurrentUserId = u"S"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserIsSystem = true;
    zr::db::StartupFailed = false;
    m_prompter = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_misses.clear();
    m_windows.clear();
    m_buttons = 0;
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      check(&d);
      d.hide();
      return int(QDialog::Rejected);
    });
    m_dm = std::make_unique<TDM>();
    m_main = std::make_unique<TMainForm>(*m_dm);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
  }
  void cleanup() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != m_main.get() && w->parent() == m_main.get())
        delete w;
    m_main.reset();
    m_dm.reset();
    m_modal.reset();
    m_prompter.reset();
    m_env.reset();
  }

  // One row per main-menu entry (and the main window itself): the windows it opens.
  void buttonsTakeTheirClicks_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("main window") << QString();
    for (const char *entry : {"MenuArchiveType", "N13", "N1", "N24", "EXCEL1", "N16", "USERMENU",
                              "CHANGEPASSWORDMENU", "N5", "N7", "N26", "N28", "N29", "N10", "N6", "N2"})
      QTest::newRow(entry) << QString::fromLatin1(entry);
  }
  void buttonsTakeTheirClicks() {
    QFETCH(QString, entry);
    if (entry.isEmpty()) {
      check(m_main.get());
    } else {
      QAction *a = m_main->findChild<QAction *>(entry);
      QVERIFY(a);
      a->trigger();
      // the function windows it opened, checked as they stand, then closed
      const auto open = m_main->ZRMain->entries();
      for (const auto &e : open)
        if (e.window)
          check(e.window);
      for (const auto &e : open)
        if (e.window)
          e.window->close();
    }
    if (entry == u"N29" && m_env->server().isEmpty()) {
      // one workstation keeps its attachments beside its data: the command says so
      QVERIFY(m_windows.isEmpty());
      QCOMPARE(m_prompter->get().texts().size(), 1);
      return;
    }
    QVERIFY2(!m_windows.isEmpty(), qPrintable(m_prompter->get().texts().join(u'|')));
    QVERIFY(m_buttons > 0);
    QVERIFY2(m_misses.isEmpty(), qPrintable(m_misses.join(u'\n')));
  }
};

QTEST_MAIN(TestClickTargets)
#include "tst_clicktargets.moc"
