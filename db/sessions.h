#pragma once
// Who is logged on, and work that needs everyone else off. Every logged-on program holds the
// programs' lock of its data shared (see platform/sql/sessionlock.h) and a row in SYS_SESSION_TABLE
// naming the user, the workstation and since when. A row counts only while its holder still holds
// its lock: a program that died leaves a row that is ignored and swept. Work that must have the
// data alone takes the lock exclusively and, refused, says who is on. The windows, the tests and
// zradmin all come here.
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

namespace zr::sql {
class Database;
class SessionLock;
} // namespace zr::sql

namespace zr::db {

inline constexpr char16_t kSessionTable[] = u"SYS_SESSION_TABLE";

struct SessionInfo {
  QString holder; // the lock holder's name (see SessionLock::holder)
  QString userId, userName, workstation;
  QString since; // "yyyy-MM-dd hh:mm:ss"
  // "张三 (PC-2, 2026-12-13 09:12)"
  QString describe() const;
};

// Why a logon or exclusive work was refused.
struct SessionRefused {
  QString message;
};

// A logged-on program. Its destruction logs off: the row goes, then the lock.
class Session {
public:
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  const SessionInfo &info() const { return m_info; }
  zr::sql::Database &database() const { return *m_db; }
  zr::sql::SessionLock &lock() const { return *m_lock; }
  // The session logged on through this connection, or nullptr.
  static Session *of(const zr::sql::Database &db);

private:
  // After the server connection was made again: the locks again, and the row names them.
  void takeAgain();
  friend std::unique_ptr<Session> logon(zr::sql::Database &, const QString &, const QString &,
                                        const QString &, const QDateTime &);
  Session() = default;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::sql::SessionLock> m_lock;
  SessionInfo m_info;
};

// The name logons and sessions record for this machine.
QString workstationName();

// Logs on through the connection: takes the shared lock, sweeps the rows of dead sessions and
// writes this one's (the table is made first in a database from before it). Throws
// SessionRefused while work that needs everyone off runs; the engine's errors pass on.
std::unique_ptr<Session> logon(zr::sql::Database &db, const QString &userId, const QString &userName,
                               const QString &workstation,
                               const QDateTime &now = QDateTime::currentDateTime());

// The live sessions, earliest first; the rows of dead ones are deleted on the way.
QList<SessionInfo> onlineSessions(zr::sql::Database &db);

// The exclusive hold for the time of one piece of work; let go (back to shared for the caller's
// own session) when it ends.
class ExclusiveUse {
public:
  ExclusiveUse() = default;
  ExclusiveUse(ExclusiveUse &&other) noexcept;
  ExclusiveUse &operator=(ExclusiveUse &&other) noexcept;
  ~ExclusiveUse();

  bool granted() const { return m_granted; }
  explicit operator bool() const { return m_granted; }
  // Who is on when refused (the caller's own session never among them).
  const QList<SessionInfo> &others() const { return m_others; }
  // The message of a refusal: the sessions by name, or that other work holds the data.
  QString refusal() const;

private:
  friend ExclusiveUse tryExclusive(zr::sql::Database &db);
  friend ExclusiveUse tryExclusive(const QString &directory, const Session *own);
  void release() noexcept;
  bool m_granted = false;
  Session *m_upgraded = nullptr;                // the own session whose lock was made exclusive
  // a connection of its own that holds m_lock, for a server directory whose program connections are closed
  std::shared_ptr<zr::sql::Database> m_db;
  std::unique_ptr<zr::sql::SessionLock> m_lock; // a lock of its own (no session of the caller's)
  QList<SessionInfo> m_others;
};

// Takes the exclusive lock of db's data: the session logged on through db (if any) holds it on top
// of its shared one, so the program's own session never stands in its way.
ExclusiveUse tryExclusive(zr::sql::Database &db);
// The same for a data directory whose connections are closed (a restore, a repair): the file's
// lock, or a server's through a connection of the hold's own; own: the caller's session on it, or
// nullptr.
ExclusiveUse tryExclusive(const QString &directory, const Session *own);

} // namespace zr::db
