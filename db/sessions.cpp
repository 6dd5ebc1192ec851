/*
 * Keeps the record of logged-on programs in the session table and ties each row to a lock held
 * through the SQL layer's SessionLock. logon takes the shared lock, sweeps rows whose holders no
 * longer hold their lock, writes its own row and registers the Session in a process-wide list that
 * of(), ExclusiveUse::release() and the destructor consult. After a server reconnect the
 * connection calls takeAgain, which retakes the lock and renames the row to the new holder.
 * tryExclusive upgrades the caller's own session lock when there is one, or takes a lock of the
 * hold's own, and on refusal gathers the live sessions other than the caller's.
 */
#include "db/sessions.h"

#include "db/installer.h"
#include "platform/sql/database.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/pgtransfer.h"
#include "platform/sql/sessionlock.h"

#include <QtCore/QStringBuilder>
#include <QtCore/QSysInfo>
#include <algorithm>
#include <utility>

namespace zr::db {
namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The Session objects alive in this process: added by logon once its row is written, removed first
// thing in ~Session; the pointers are not owned.
QList<Session *> &sessions() {
  static QList<Session *> s;
  return s;
}

QString table() {
  return QString::fromUtf16(kSessionTable);
}

QList<SessionInfo> readRows(zr::sql::Database &db) {
  QList<SessionInfo> out;
  // Ordering by logon time, then by holder, gives the earliest-first list with a fixed order among
  // equal times.
  zr::sql::Query q(db, u"SELECT SESSION_HOLDER, USE_ID, USE_NAME, WORKSTATION, LOGON_TIME FROM " % table() %
                           u" ORDER BY LOGON_TIME, SESSION_HOLDER");
  while (q.next())
    out << SessionInfo{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                       q.value(3).toString(), q.value(4).toString()};
  return out;
}

// The live ones of the rows; the others are deleted (best effort: a reader that cannot write
// still gets the live list).
QList<SessionInfo> liveOnly(zr::sql::Database &db, const QList<SessionInfo> &rows,
                            const QSet<QString> &live) {
  QList<SessionInfo> out;
  for (const SessionInfo &s : rows) {
    if (live.contains(s.holder)) {
      out << s;
      continue;
    }
    // A failed delete is swallowed: the row stays, and it is dropped again on every later read
    // because its holder is still not live.
    try {
      zr::sql::Query d(db, u"DELETE FROM " % table() % u" WHERE SESSION_HOLDER = :H");
      d.bind(QStringLiteral("H"), s.holder);
      d.exec();
    } catch (...) {
    }
  }
  return out;
}

QStringList holdersOf(const QList<SessionInfo> &rows) {
  QStringList h;
  for (const SessionInfo &s : rows)
    h << s.holder;
  return h;
}

// Rows are matched by holder name; with own null the list comes back unchanged.
QList<SessionInfo> without(QList<SessionInfo> list, const Session *own) {
  if (own)
    list.removeIf([&](const SessionInfo &s) { return s.holder == own->info().holder; });
  return list;
}

} // namespace

QString workstationName() {
  return QSysInfo::machineHostName();
}

QString SessionInfo::describe() const {
  return userName % u" (" % workstation % u", " % since.left(16) % u')';
}

Session::~Session() {
  // Unregistering first means an ExclusiveUse still pointing here no longer finds this session in
  // the list, so its release() leaves the lock alone.
  sessions().removeAll(this);
  if (m_db->isOpen())
    m_db->setAfterReconnect({});
  try {
    // The row is deleted by holder name only when the connection is open and the table exists.
    if (m_db->isOpen() && m_db->catalog().table(table())) {
      zr::sql::Query d(*m_db, u"DELETE FROM " % table() % u" WHERE SESSION_HOLDER = :H");
      d.bind(QStringLiteral("H"), m_info.holder);
      d.exec();
    }
  } catch (...) {
    // the row is swept as a dead one's once the lock below is gone
  }
  // The lock goes after the row, so as long as the row exists its holder still holds the lock.
  m_lock.reset();
}

void Session::takeAgain() {
  m_lock->forget();
  try {
    auto lock = zr::sql::SessionLock::tryTake(*m_db, false);
    if (!lock)
      return; // exclusive work began meanwhile: this program shows as gone until it logs on again
    // The row still names the old holder, so the old name is kept to find it.
    const QString old = m_info.holder;
    m_lock = std::move(lock);
    m_info.holder = m_lock->holder();
    zr::sql::Query u(*m_db, u"UPDATE " % table() % u" SET SESSION_HOLDER = :N WHERE SESSION_HOLDER = :O");
    u.bind(QStringLiteral("N"), m_info.holder);
    u.bind(QStringLiteral("O"), old);
    // Zero rows updated means a sweeper deleted the row while the lock was gone; it is written
    // again with the original user, workstation and logon time.
    if (u.exec() == 0) { // swept as a dead one's meanwhile
      zr::sql::Query q(
          *m_db,
          u"INSERT INTO " % table() %
              u"(SESSION_HOLDER, USE_ID, USE_NAME, WORKSTATION, LOGON_TIME) VALUES(:H, :U, :N, :W, :T)");
      q.bind(QStringLiteral("H"), m_info.holder);
      q.bind(QStringLiteral("U"), m_info.userId);
      q.bind(QStringLiteral("N"), m_info.userName);
      q.bind(QStringLiteral("W"), m_info.workstation);
      q.bind(QStringLiteral("T"), m_info.since);
      q.exec();
    }
  } catch (const std::exception &) {
    // the server went again: the next action connects again, and this runs then
  }
}

// Matches by the Database object's address, so a session is found only through the connection it
// logged on with.
Session *Session::of(const zr::sql::Database &db) {
  for (Session *s : sessions())
    if (s->m_db == &db)
      return s;
  return nullptr;
}

std::unique_ptr<Session> logon(zr::sql::Database &db, const QString &userId, const QString &userName,
                               const QString &workstation, const QDateTime &now) {
  // A database without the session table gets it from upgradeSchema before anything reads or
  // writes it.
  if (!db.catalog().table(table()))
    upgradeSchema(db);
  std::unique_ptr<Session> s(new Session);
  s->m_db = &db;
  s->m_lock = zr::sql::SessionLock::tryTake(db, false);
  // tryTake with false asks for the shared lock; null here means exclusive work holds it.
  if (!s->m_lock)
    throw SessionRefused{QStringLiteral("系统正在进行数据恢复、修复或删除等维护工作,请稍后再登录")};
  // The row's holder is the lock's own name, so liveness checks can map the row to its lock; since
  // keeps seconds, which describe() cuts off by keeping its first 16 characters.
  s->m_info = SessionInfo{s->m_lock->holder(), userId, userName, workstation, now.toString(kTimeFormat)};
  // The sweep runs while this program already holds its lock but before its row is written, so the
  // new row is never among those judged.
  onlineSessions(db); // sweeps what dead programs left
  // and what a restore onto the server cut short left there: none runs while this holds its lock
  if (db.dialect() == zr::sql::Dialect::Postgres)
    zr::sql::sweepServerRestores(zr::sql::serverConninfo(db.directory()));
  zr::sql::Query q(
      db, u"INSERT INTO " % table() %
              u"(SESSION_HOLDER, USE_ID, USE_NAME, WORKSTATION, LOGON_TIME) VALUES(:H, :U, :N, :W, :T)");
  q.bind(QStringLiteral("H"), s->m_info.holder);
  q.bind(QStringLiteral("U"), userId);
  q.bind(QStringLiteral("N"), userName);
  q.bind(QStringLiteral("W"), workstation);
  q.bind(QStringLiteral("T"), s->m_info.since);
  q.exec();
  // Registered only after the insert succeeded; if the insert throws, the unique_ptr destroys the
  // session, and its destructor deletes any row by holder and drops the lock.
  sessions() << s.get();
  db.setIdentity(userName % u" (" % workstation % u')');
  db.setAfterReconnect([session = s.get()] { session->takeAgain(); });
  return s;
}

QList<SessionInfo> onlineSessions(zr::sql::Database &db) {
  if (!db.catalog().table(table()))
    return {};
  const QList<SessionInfo> rows = readRows(db);
  if (rows.isEmpty())
    return {};
  // One liveHolders call judges all holders at once, then the dead rows are deleted on the way.
  return liveOnly(db, rows, zr::sql::SessionLock::liveHolders(db, holdersOf(rows)));
}

ExclusiveUse::ExclusiveUse(ExclusiveUse &&o) noexcept
    : m_granted(std::exchange(o.m_granted, false)), m_upgraded(std::exchange(o.m_upgraded, nullptr)),
      m_db(std::move(o.m_db)), m_lock(std::move(o.m_lock)), m_others(std::move(o.m_others)) {}

ExclusiveUse &ExclusiveUse::operator=(ExclusiveUse &&o) noexcept {
  if (this != &o) {
    // A hold this object already has is let go before the other's is taken over, rather than being
    // lost.
    release();
    m_granted = std::exchange(o.m_granted, false);
    m_upgraded = std::exchange(o.m_upgraded, nullptr);
    m_db = std::move(o.m_db);
    m_lock = std::move(o.m_lock);
    m_others = std::move(o.m_others);
  }
  return *this;
}

ExclusiveUse::~ExclusiveUse() {
  release();
}

void ExclusiveUse::release() noexcept {
  // The session may have logged off while the hold lasted; only a session still in the list is
  // brought back to shared.
  if (m_upgraded && sessions().contains(m_upgraded)) {
    try {
      m_upgraded->lock().backToShared();
    } catch (...) {
    }
  }
  m_upgraded = nullptr;
  // m_lock is dropped before m_db, the connection a server lock lives on.
  m_lock.reset();
  m_db.reset();
  m_granted = false;
}

QString ExclusiveUse::refusal() const {
  if (m_granted)
    return {};
  // No names means the lock is held by work rather than by logged-on sessions, or the sessions
  // could not be read.
  if (m_others.isEmpty())
    return QStringLiteral("其他程序正在进行数据恢复、修复或删除等维护工作,请稍后再进行此操作");
  QStringList lines;
  for (const SessionInfo &s : m_others)
    lines << s.describe();
  return u"以下用户正在使用系统, 请他们退出后再进行此操作:\n" % lines.join(u'\n');
}

ExclusiveUse tryExclusive(zr::sql::Database &db) {
  ExclusiveUse u;
  Session *own = Session::of(db);
  if (own) {
    // If the session already held it exclusively, m_upgraded stays null, so this hold's release
    // does not drop the outer hold back to shared.
    const bool already = own->lock().exclusive();
    u.m_granted = own->lock().tryExclusive();
    if (u.m_granted && !already)
      u.m_upgraded = own;
  } else {
    // With no session on db, a separate exclusive lock is taken through the same connection.
    u.m_lock = zr::sql::SessionLock::tryTake(db, true);
    u.m_granted = u.m_lock != nullptr;
  }
  if (!u.m_granted)
    u.m_others = without(onlineSessions(db), own);
  return u;
}

ExclusiveUse tryExclusive(const QString &directory, const Session *own) {
  ExclusiveUse u;
  if (own && own->lock().isOnDirectory(directory)) {
    // The const_cast serves only the lookup; mine stays null when own is no live session, so
    // release() will not touch it.
    Session *mine = sessions().contains(const_cast<Session *>(own)) ? const_cast<Session *>(own) : nullptr;
    const bool already = own->lock().exclusive();
    u.m_granted = own->lock().tryExclusive();
    if (u.m_granted && !already)
      u.m_upgraded = mine;
  } else if (!zr::sql::serverConninfo(directory).isEmpty()) {
    // the server's lock lives on a connection: one of the hold's own, kept while it holds
    auto db = std::make_shared<zr::sql::Database>();
    db->open(directory);
    u.m_lock = zr::sql::SessionLock::tryTake(*db, true);
    u.m_granted = u.m_lock != nullptr;
    if (!u.m_granted)
      u.m_others = without(onlineSessions(*db), own);
    // The connection moves into the hold even on refusal, after the lock was tried through it.
    u.m_db = std::move(db);
    return u;
  } else {
    // Here the caller's session is not on this directory, so no row is taken out for it.
    own = nullptr;
    u.m_lock = zr::sql::SessionLock::tryTakeFile(directory, true);
    u.m_granted = u.m_lock != nullptr;
  }
  if (!u.m_granted) {
    // who is on, read from a connection of its own: the caller's are closed
    try {
      zr::sql::Database db;
      db.open(directory);
      // For SQLite the liveness of rows comes from the directory's file lock, not from the
      // connection.
      if (db.dialect() == zr::sql::Dialect::Sqlite && db.catalog().table(table())) {
        const QList<SessionInfo> rows = readRows(db);
        u.m_others = without(
            liveOnly(db, rows, zr::sql::SessionLock::liveHoldersFile(directory, holdersOf(rows))), own);
      } else if (db.dialect() == zr::sql::Dialect::Postgres) {
        u.m_others = without(onlineSessions(db), own);
      }
    } catch (...) {
      // a database that does not open (the one a repair is for) cannot say who: the refusal
      // still stands
    }
  }
  return u;
}

} // namespace zr::db
