#include "platform/sql/sessionlock.h"

#include "platform/os/filelock.h"
#include "platform/sql/database.h"
#include "platform/sql/pgbackend.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringBuilder>

namespace zr::sql {
namespace {

// Advisory lock keys (two int4): the programs' lock, and the class of the holders' marks.
constexpr int kLockClass = 0x5A52, kLockId = 1, kMarkClass = 0x5A53;
// The byte of the lock file that is the programs' lock; marks lie above it.
constexpr qint64 kLockByte = 0;
constexpr qint64 kMarkRange = qint64(1) << 40;
constexpr int kMarkTries = 16;

QString directoryOf(const QString &dir) {
  return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QString lockFilePath(const QString &directory) {
  return directoryOf(directory) + u'/' + QString::fromUtf16(kSessionLockFile);
}

QList<QByteArrayList> onServer(Database &db, const QByteArray &sql) {
  return serverRows(db.backend(), sql).value_or(QList<QByteArrayList>());
}

bool truth(const QList<QByteArrayList> &rows) {
  return !rows.isEmpty() && !rows.first().isEmpty() && rows.first().first() == "t";
}

QByteArray key() {
  return QByteArray::number(kLockClass) + ',' + QByteArray::number(kLockId);
}

bool isServer(Database &db) {
  return db.isOpen() && db.dialect() == Dialect::Postgres;
}

} // namespace

SessionLock::~SessionLock() {
  release();
}

void SessionLock::release() noexcept {
  if (m_file) {
    m_file.reset(); // closing the file lets go of every byte it held
    return;
  }
  // A connection closed since has taken its locks with it.
  if (!m_db || !m_db->isOpen() || m_db->backend() != m_backend)
    return;
  try {
    if (m_exclusive)
      onServer(*m_db, "SELECT pg_advisory_unlock(" + key() + ")");
    if (m_shared)
      onServer(*m_db, "SELECT pg_advisory_unlock_shared(" + key() + ")");
    if (m_mark)
      onServer(*m_db, "SELECT pg_advisory_unlock(" + QByteArray::number(kMarkClass) + ',' +
                          QByteArray::number(m_mark) + ')');
  } catch (...) {
  }
}

std::unique_ptr<SessionLock> SessionLock::tryTake(Database &db, bool exclusive) {
  if (!isServer(db))
    return tryTakeFile(db.directory(), exclusive);
  std::unique_ptr<SessionLock> l(new SessionLock);
  l->m_db = &db;
  l->m_backend = db.backend();
  l->m_exclusive = exclusive;
  l->m_shared = !exclusive;
  const QByteArray take =
      QByteArray(exclusive ? "SELECT pg_try_advisory_lock(" : "SELECT pg_try_advisory_lock_shared(") + key() +
      ')';
  if (!truth(onServer(db, take))) {
    l->m_db = nullptr; // nothing to let go
    return nullptr;
  }
  if (exclusive)
    return l;
  for (int i = 0; i < kMarkTries && !l->m_mark; ++i) {
    const qint64 mark = 1 + QRandomGenerator::system()->bounded(0x7ffffffe);
    if (truth(onServer(db, "SELECT pg_try_advisory_lock(" + QByteArray::number(kMarkClass) + ',' +
                               QByteArray::number(mark) + ')')))
      l->m_mark = mark;
  }
  if (!l->m_mark)
    return nullptr; // the destructor lets the shared lock go
  const QList<QByteArrayList> pid = onServer(db, "SELECT pg_backend_pid()");
  l->m_holder = u'P' % QString::fromLatin1(pid.value(0).value(0)) % u'.' % QString::number(l->m_mark);
  return l;
}

std::unique_ptr<SessionLock> SessionLock::tryTakeFile(const QString &directory, bool exclusive) {
  std::unique_ptr<SessionLock> l(new SessionLock);
  l->m_directory = directoryOf(directory);
  l->m_exclusive = exclusive;
  l->m_file = std::make_unique<zr::os::ByteLockFile>();
  if (!l->m_file->open(lockFilePath(directory)))
    throw EngineError(records::openFailure(u"不能打开锁文件: " % lockFilePath(directory)));
  if (!l->m_file->tryLock(kLockByte, exclusive))
    return nullptr;
  if (exclusive)
    return l;
  for (int i = 0; i < kMarkTries && !l->m_mark; ++i) {
    const qint64 mark = 1 + QRandomGenerator::system()->bounded(kMarkRange - 1);
    if (l->m_file->tryLock(mark, true))
      l->m_mark = mark;
  }
  if (!l->m_mark)
    return nullptr;
  l->m_holder = u'F' % QString::number(l->m_mark);
  return l;
}

bool SessionLock::tryExclusive() {
  if (m_exclusive)
    return true;
  if (m_file) {
    m_exclusive = m_file->tryLock(kLockByte, true);
    return m_exclusive;
  }
  if (!m_db || !m_db->isOpen() || m_db->backend() != m_backend)
    return false;
  // The server does not set a session's own locks against each other: the exclusive hold comes
  // on top of this one's shared hold, granted when no one else holds either.
  m_exclusive = truth(onServer(*m_db, "SELECT pg_try_advisory_lock(" + key() + ")"));
  return m_exclusive;
}

void SessionLock::backToShared() {
  if (!m_exclusive)
    return;
  m_exclusive = false;
  if (m_file) {
    m_file->tryLock(kLockByte, false); // giving up a kind never waits
    return;
  }
  if (m_db && m_db->isOpen() && m_db->backend() == m_backend)
    onServer(*m_db, "SELECT pg_advisory_unlock(" + key() + ")");
}

bool SessionLock::isOn(const Database &db) const {
  if (m_file)
    return db.dialect() != Dialect::Postgres && isOnDirectory(db.directory());
  return m_db == &db && db.backend() == m_backend;
}

bool SessionLock::isOnDirectory(const QString &directory) const {
  if (m_file)
    return m_directory == directoryOf(directory);
  // a server's: while the connection that holds it is open on that directory
  return m_db && m_db->isOpen() && m_db->backend() == m_backend &&
         directoryOf(m_db->directory()) == directoryOf(directory);
}

QSet<QString> SessionLock::liveHolders(Database &db, const QStringList &holders) {
  if (!isServer(db))
    return liveHoldersFile(db.directory(), holders);
  QSet<QString> held;
  const QList<QByteArrayList> rows = onServer(
      db, "SELECT pid, objid FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
          "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND classid = " +
              QByteArray::number(kMarkClass) + " AND objsubid = 2");
  for (const QByteArrayList &r : rows)
    held << u'P' % QString::fromLatin1(r.value(0)) % u'.' % QString::fromLatin1(r.value(1));
  QSet<QString> out;
  for (const QString &h : holders)
    if (held.contains(h))
      out << h;
  return out;
}

QSet<QString> SessionLock::liveHoldersFile(const QString &directory, const QStringList &holders) {
  QSet<QString> out;
  const QString path = lockFilePath(directory);
  if (!QFileInfo::exists(path))
    return out; // no program has locked it since the directory was made or restored
  zr::os::ByteLockFile f;
  if (!f.open(path))
    return out;
  for (const QString &h : holders) {
    bool ok = false;
    const qint64 mark = h.startsWith(u'F') ? h.mid(1).toLongLong(&ok) : 0;
    if (ok && mark > 0 && f.heldElsewhere(mark))
      out << h;
  }
  return out;
}

} // namespace zr::sql
