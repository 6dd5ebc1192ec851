/*
 * A child object of the main window that lists the function windows registered with it, newest
 * first, each with an optional item in OpenWindowsMenu. It filters each listed window's events to
 * track whether it is shown and the order in which windows took the keyboard; a close that goes
 * through removes the entry in a queued call and, if the closed window was active, brings forward
 * the one active before it, overriding the main window's next activation for a second. It also
 * holds the single-instance claim, looks up browse rights and keeps the background picture path in
 * the settings store.
 */
#include "app/tzrmain.h"

#include "db/queries.h"
#include "db/sqltext.h"
#include "platform/os/settingsstore.h"
#include "platform/os/singleinstance.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/prompter.h"

#include <QtCore/QTimer>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtGui/QWindowStateChangeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <stdexcept>

namespace zr::app {

QString rightsRefusal(const QString &program) {
  return u"您没有在程序\"" % program % u"\"中的权限";
}

TZRMain::TZRMain(QMainWindow *owner) : QObject(owner), m_owner(owner) {
  // The QObject base has already made this a child of owner, so it appears in the list itself; any
  // other direct TZRMain child throws.
  for (const TZRMain *other : owner->findChildren<TZRMain *>(Qt::FindDirectChildrenOnly))
    if (other != this)
      throw std::logic_error("TZRMain");
  DataBaseName = QString::fromUtf16(zr::sql::kDatabaseName);
  // the window system may hand the keyboard to the main window after a window closed
  owner->installEventFilter(this);
}

TZRMain::~TZRMain() = default;

bool TZRMain::Install(const QString &workingMonth) {
  Q_UNUSED(workingMonth)
  m_instance = new zr::os::SingleInstance(u"ZR"_qs + QApplication::applicationName(), this);
  if (m_instance->acquire()) {
    connect(m_instance, &zr::os::SingleInstance::activationRequested, this, &TZRMain::activationRequested);
    return true;
  }
  zr::ui::ShowWarning(u"程序已经运行"_qs);
  m_instance->activateRunning();
  return false;
}

void TZRMain::ReleaseInstance() {
  if (m_instance)
    m_instance->release();
}

// Three lookups in turn: the group's COMPOSE_ID, the program's PROGRAM_ID within that group, then
// the user's BROWSE_RIGHT for both. A missing group or program warns and gives false; a missing
// right row gives false silently, and any value other than "是" is false too.
bool TZRMain::HasBrowseRight(const QString &group, const QString &program, const QString &userId) {
  const QString composeId = zr::db::QueryValue(
      DataBaseName, u"SELECT COMPOSE_ID FROM  SYS_COMPOSE_TABLE WHERE COMPOSE_NAME =" % zr::db::quote(group));
  if (composeId.isEmpty()) {
    zr::ui::ShowWarning(group + u"程序组找不到");
    return false;
  }
  const QString programId =
      zr::db::QueryValue(DataBaseName, u"SELECT PROGRAM_ID FROM  SYS_PROGRAM_TABLE WHERE PROGRAM_NAME =" %
                                           zr::db::quote(program) % u" and COMPOSE_ID =" % composeId);
  if (programId.isEmpty()) {
    zr::ui::ShowWarning(program + u"程序找不到");
    return false;
  }
  const QString browse = zr::db::QueryValue(
      DataBaseName, u"SELECT BROWSE_RIGHT FROM  SYS_RIGHT_TABLE WHERE COMPOSE_ID =" % composeId %
                        u" and PROGRAM_ID =" % programId % u" and USE_ID =" % zr::db::quote(userId));
  return browse == u"是";
}

qsizetype TZRMain::indexOf(const QObject *w) const {
  for (qsizetype i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].window == w)
      return i;
  return -1;
}

int TZRMain::ActivateIfOpen(const QString &formName) {
  for (qsizetype i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].formName != formName)
      continue;
    QWidget *w = m_entries[i].window;
    // Only the first entry with that name is looked at; if its window is gone the entry is dropped
    // and the search ends with 0.
    if (!w) {
      removeEntry(i);
      return 0;
    }
    if (w->isMinimized())
      w->showNormal();
    else
      w->show();
    w->raise();
    w->activateWindow();
    return 1;
  }
  return 0;
}

void TZRMain::RegisterWindow(const QString &formName, QWidget *window, std::function<void()> clickAction,
                             const QString &caption) {
  OpenWindowEntry e;
  e.window = window;
  e.formName = formName;
  e.shown = true;
  if (OpenWindowsMenu) {
    OpenWindowsMenu->setTitle(u"打开的窗口"_qs);
    OpenWindowsMenu->menuAction()->setVisible(true);
    e.menuItem = OpenWindowsMenu->addAction(caption);
    connect(e.menuItem, &QAction::triggered, this, [clickAction] { clickAction(); });
  }
  // Prepending keeps the newest first; registering a window twice lists it twice, and indexOf then
  // finds the newer entry.
  m_entries.prepend(e);
  window->installEventFilter(this);
  connect(window, &QObject::destroyed, this, &TZRMain::childClosed);
}

QWidget *TZRMain::newestWindow() const {
  return m_entries.isEmpty() ? nullptr : m_entries.first().window.data();
}

void TZRMain::removeEntry(qsizetype i) {
  OpenWindowEntry e = m_entries.takeAt(i);
  if (e.window)
    e.window->removeEventFilter(this);
  if (OpenWindowsMenu) {
    if (e.menuItem) {
      OpenWindowsMenu->removeAction(e.menuItem);
      delete e.menuItem;
    }
    // With no actions left the top-level entry is hidden and untitled until the next
    // RegisterWindow.
    if (OpenWindowsMenu->actions().isEmpty()) {
      OpenWindowsMenu->setTitle(QString());
      OpenWindowsMenu->menuAction()->setVisible(false);
    }
  }
}

void TZRMain::activateUnder(const QWidget *closed) {
  const OpenWindowEntry *under = nullptr;
  // Picks the alive, shown, visible window other than the closed one with the highest lastActive:
  // A at 3, B at 5 and the closed C at 7 gives B. A tie, such as two never-activated windows at 0,
  // keeps the first found, the newer one.
  for (const OpenWindowEntry &e : std::as_const(m_entries))
    if (e.window && e.window != closed && e.shown && e.window->isVisible() &&
        (!under || e.lastActive > under->lastActive))
      under = &e;
  if (!under)
    return;
  under->window->raise();
  under->window->activateWindow();
  // The window system gives the keyboard to the closed window's parent, the main window, and may
  // do it only now: the next activation of the main window goes on to this window instead.
  m_under = under->window;
  // After one second the redirect lapses, so a later click on the main window keeps the keyboard
  // there.
  QTimer::singleShot(1000, this, [this] { m_under.clear(); });
}

void TZRMain::childShown(QWidget *w) {
  if (const qsizetype i = indexOf(w); i >= 0)
    m_entries[i].shown = true;
}

void TZRMain::childHidden(QWidget *w) {
  if (const qsizetype i = indexOf(w); i >= 0)
    m_entries[i].shown = false;
}

void TZRMain::childClosed(QObject *w) {
  const qsizetype i = indexOf(w);
  if (i < 0)
    return;
  Busy = false;
  removeEntry(i);
}

bool TZRMain::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_owner) {
    // The redirect fires once: m_under is cleared before the other window is raised.
    if (event->type() == QEvent::WindowActivate && m_under && m_under->isVisible()) {
      QWidget *under = m_under;
      m_under.clear();
      under->raise();
      under->activateWindow();
    }
    return false;
  }
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w)
    return false;
  switch (event->type()) {
  case QEvent::WindowStateChange:
    // A minimized window counts as not shown, so activateUnder passes over it.
    if (w->isMinimized())
      childHidden(w);
    else
      childShown(w);
    break;
  case QEvent::Show: childShown(w); break;
  case QEvent::WindowActivate:
    if (const qsizetype i = indexOf(w); i >= 0)
      m_entries[i].lastActive = ++m_activations;
    break;
  case QEvent::Close:
    // A close that was refused leaves the window listed; one that goes through removes it at
    // once, before the window is freed.
    if (event->isAccepted()) {
      const bool wasActive = w->isActiveWindow();
      QMetaObject::invokeMethod(
          this,
          [this, wasActive, p = QPointer<QWidget>(w)] {
            // The filter sees the Close event before the window's own handler, so this queued
            // call, run after the close finished, tells a refused close by the window still being
            // visible; a window already deleted by then is skipped.
            if (p && !p->isVisible()) {
              childClosed(p);
              if (wasActive)
                activateUnder(p);
            }
          },
          Qt::QueuedConnection);
    }
    break;
  default: break;
  }
  return false;
}

QString TZRMain::ReadBackgroundImage() {
  bool ok = true;
  // A failed read warns and gives an empty path; a stored path that is not an existing file gives
  // an empty path without a warning.
  const QString path = zr::os::SettingsStore().read(ImageFile, &ok).value_or(QString());
  if (!ok) {
    zr::ui::ShowWarning(u"ZRSOFTWARE键打开或建立错误"_qs);
    return {};
  }
  return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString TZRMain::ChooseBackgroundImage(const QString &filter) {
  zr::ui::FileRequest r;
  r.owner = m_owner;
  r.kind = zr::ui::FileDialogKind::Open;
  r.filter = filter;
  const QString path = zr::ui::prompter().file(r);
  if (path.isEmpty())
    return {};
  if (!QFileInfo(path).isFile()) {
    zr::ui::ShowWarning(u"图像文件不存在"_qs);
    return {};
  }
  const QString full = QFileInfo(path).absoluteFilePath();
  zr::os::SettingsStore store;
  if (!store.write(ImageFile, full)) {
    zr::ui::ShowWarning(u"ZRSOFTWARE键打开或建立错误"_qs);
    return {};
  }
  return full;
}

void TZRMain::ClearBackgroundImage() {
  zr::os::SettingsStore store;
  bool ok = true;
  store.read(ImageFile, &ok);
  // The first read only tests that the store opens; the key is removed only when present, so
  // clearing an absent picture is not an error.
  if (!ok || (store.read(ImageFile).has_value() && !store.remove(ImageFile)))
    zr::ui::ShowWarning(u"ZRSOFTWARE键打开或建立错误"_qs);
}

} // namespace zr::app
