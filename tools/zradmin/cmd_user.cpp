/*
 * Lists users, re-enables one, or reads and stores a new password for one. The number of arguments
 * is checked per subcommand, and the user number is checked against the full user list. A password
 * must first pass readNewPassword's own checks and then passwordRefusal before storePassword is
 * called. Terminal echo is switched off only while a hidden line is read.
 */
#include "db/errortext.h"
#include "platform/sql/database.h"
#include "tools/zradmin/commands.h"
#include "users/accounts.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zr::admin {
namespace {

int usage(QTextStream &err) {
  err << "usage: zradmin user list|passwd|enable [--data DIR] [NUMBER]; see zradmin help\n";
  return 2;
}

// One line of standard input without its line end; nothing at the end of the input.
std::optional<QString> readLine() {
  std::string line;
  if (!std::getline(std::cin, line))
    return std::nullopt;
  // A trailing carriage return from a CR LF line end is dropped.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

// A line typed at the terminal without showing it.
std::optional<QString> readHidden(const QString &prompt, QTextStream &err) {
  err << prompt;
  err.flush();
  termios old{};
  // When standard input is not a terminal, tcgetattr fails and the line is read as it is, with
  // echo untouched.
  const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
  if (terminal) {
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards input typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  auto line = readLine();
  // The old settings are put back whether or not a line was read, so echo is not left off.
  if (terminal)
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // With echo off the typed Enter shows no line break, so one is written after the input.
  err << '\n';
  err.flush();
  return line;
}

// The new password: typed twice at a terminal, else the first line of standard input. The
// refusal in the system's words, or empty with the password in password.
QString readNewPassword(QString &password, QTextStream &err) {
  if (isatty(STDIN_FILENO)) {
    const auto first = readHidden(QStringLiteral("新口令: "), err);
    // The confirmation is only asked for when the first line was read.
    const auto second = first ? readHidden(QStringLiteral("确认新口令: "), err) : std::nullopt;
    // Both entries are compared after trimming, so an entry of blanks only counts as none. The
    // empty check comes before the mismatch check.
    if (!first || first->trimmed().isEmpty())
      return QStringLiteral("必须输入新口令");
    if (!second || second->trimmed() != first->trimmed())
      return QStringLiteral("新口令与确认的新口令不一致");
    password = first->trimmed();
    return {};
  }
  const auto line = readLine();
  if (!line || line->trimmed().isEmpty())
    return QStringLiteral("必须输入新口令");
  password = line->trimmed();
  return {};
}

} // namespace

int cmdUser(const QStringList &args, QTextStream &out, QTextStream &err) {
  if (args.isEmpty())
    return usage(err);
  const QString sub = args.first();
  QStringList rest = args.mid(1);
  const QString dir = takeDataOption(rest);
  // wanted is the count of arguments left after --data: none for list, one user number for passwd
  // and enable, and -1 for any other subcommand. For example, "user passwd --data D 12" leaves
  // rest as ["12"].
  const qsizetype wanted = sub == u"list" ? 0 : (sub == u"passwd" || sub == u"enable") ? 1 : -1;
  if (wanted < 0 || rest.size() != wanted)
    return usage(err);
  try {
    zr::sql::Database db;
    openData(db, dir);
    if (sub == u"list") {
      for (const zr::users::UserLine &u : zr::users::listUsers(db))
        out << u.id << '\t' << u.name << '\t' << (u.system ? QStringLiteral("是") : QStringLiteral("否"))
            << '\t' << u.state << '\t' << u.lastLogon << '\n';
      return 0;
    }
    const QString id = rest.first();
    const auto known = zr::users::listUsers(db);
    // The number must match a listed user's id exactly.
    if (std::none_of(known.begin(), known.end(), [&](const zr::users::UserLine &u) { return u.id == id; })) {
      err << QStringLiteral("没有用户编号为") << id << QStringLiteral("的用户") << '\n';
      return 1;
    }
    if (sub == u"enable") {
      zr::users::enableUser(db, id, QDateTime::currentDateTime());
      return 0;
    }
    QString password;
    QString refusal = readNewPassword(password, err);
    // The system's password rules are only consulted once the typed input itself was accepted.
    if (refusal.isEmpty())
      refusal = zr::users::passwordRefusal(db, password);
    if (!refusal.isEmpty()) {
      err << refusal << '\n';
      return 1;
    }
    zr::users::storePassword(db, id, password, true);
    return 0;
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const std::exception &e) {
    err << QString::fromUtf8(e.what()) << '\n';
  }
  return 1;
}

} // namespace zr::admin
