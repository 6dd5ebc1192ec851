/*
 * Hands a path to the platform's document opener and maps the answer to a ShellOpenResult:
 * ShellExecute on Windows, open on macOS, otherwise xdg-open and then gio. When an opener has been
 * installed through setShellOpener, ShellOpen calls it instead of any of these, so it decides what
 * every later call does.
 */
#include "platform/os/shellopen.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace zr::os {
namespace {

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// The desktop's opener answers at once when it hands the file over or finds no program; one that
// runs the program in its own process (xdg-open without a desktop session) is left running.
constexpr int kOpenerAnswerMs = 3000;

// The process deletes itself once it finishes, so an opener still running after the wait stays
// alive; one that never started gets no finished signal, hence the explicit delete.
ShellOpenResult runOpener(const QString &program, const QStringList &args) {
  auto *p = new QProcess;
  p->setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  p->start(program, args);
  if (!p->waitForStarted()) {
    const QString why = p->errorString();
    delete p;
    return {ShellOpenResult::NoProgram, why};
  }
  // Still running after the wait counts as opened: the opener is taken to run the program itself.
  if (!p->waitForFinished(kOpenerAnswerMs))
    return ShellOpenResult::Opened;
  const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
  // Channels are merged, so the reason holds whatever the opener printed on either stream.
  const QString why = QString::fromLocal8Bit(p->readAll()).trimmed();
  if (ok)
    return ShellOpenResult::Opened;
  return {ShellOpenResult::NoProgram, why};
}
#endif

ShellOpenResult desktopOpen(const QString &path) {
#if defined(Q_OS_WIN)
  const auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                    nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a value above 32 on success and an error code otherwise.
  if (r > 32)
    return ShellOpenResult::Opened;
  if (r == SE_ERR_NOASSOC || r == SE_ERR_ASSOCINCOMPLETE)
    return ShellOpenResult::NoProgram;
  return ShellOpenResult::Failed;
#elif defined(Q_OS_MACOS)
  // The bool from startDetached converts to Opened or Failed; NoProgram is never reported here.
  return QProcess::startDetached(QStringLiteral("open"), {path});
#else
  if (const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !xdg.isEmpty())
    return runOpener(xdg, {path});
  if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
    return runOpener(gio, {QStringLiteral("open"), path});
  return {ShellOpenResult::NoProgram, QStringLiteral("no desktop opener (xdg-open, gio) installed")};
#endif
}

// A function-local static, created on first use and empty until setShellOpener installs something.
ShellOpener &current() {
  static ShellOpener opener;
  return opener;
}

} // namespace

ShellOpenResult ShellOpen(const QString &path) {
  // An empty std::function tests false, so the desktop's own opener runs.
  return current() ? current()(path) : desktopOpen(path);
}

ShellOpener setShellOpener(ShellOpener opener) {
  ShellOpener previous = std::move(current());
  current() = std::move(opener);
  return previous;
}

} // namespace zr::os
