#include "platform/os/shellopen.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace zr::os {
namespace {

bool desktopOpen(const QString &path) {
#if defined(Q_OS_WIN)
  const auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                    nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
#elif defined(Q_OS_MACOS)
  return QProcess::startDetached(QStringLiteral("open"), {path});
#else
  return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
#endif
}

ShellOpener &current() {
  static ShellOpener opener;
  return opener;
}

} // namespace

bool ShellOpen(const QString &path) {
  return current() ? current()(path) : desktopOpen(path);
}

ShellOpener setShellOpener(ShellOpener opener) {
  ShellOpener previous = std::move(current());
  current() = std::move(opener);
  return previous;
}

} // namespace zr::os
