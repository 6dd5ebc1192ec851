#pragma once
// The lock every program running on a database holds, shared, for as long as it runs; work that
// must have the data to itself (a restore, a repair, deleting everything) holds it exclusively.
// On a server it is an advisory lock of the program's connection, so a program that dies loses
// it with its connection; on the embedded file it is a lock on a file in the data directory,
// which goes with the process. Each shared holder also holds a mark of its own, so that a row
// naming it can be told live or dead from the locks themselves rather than from the row.
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

namespace zr::os {
class ByteLockFile;
}

namespace zr::sql {

class Backend;
class Database;

// The file of an embedded data directory that its programs lock (never copied with the data).
inline constexpr char16_t kSessionLockFile[] = u".zr-sessions";

class SessionLock {
public:
  ~SessionLock();
  SessionLock(const SessionLock &) = delete;
  SessionLock &operator=(const SessionLock &) = delete;

  // Takes the lock on db's data without waiting; nullptr when another holder's lock is in the
  // way. Throws EngineError when it cannot be asked for at all (no lock file can be made).
  static std::unique_ptr<SessionLock> tryTake(Database &db, bool exclusive);
  // The embedded data directory's lock by its folder, for work that runs with its connections
  // closed (a restore, a repair).
  static std::unique_ptr<SessionLock> tryTakeFile(const QString &directory, bool exclusive);

  // A shared lock becomes exclusive without being let go; false, still shared, while others hold
  // it. backToShared undoes it.
  bool tryExclusive();
  void backToShared();
  bool exclusive() const { return m_exclusive; }
  // Whether the lock is on this database (this connection on a server, this folder on the file);
  // on a directory: its folder's, or a server's held through an open connection to it.
  bool isOn(const Database &db) const;
  bool isOnDirectory(const QString &directory) const;

  // The connection that held the lock was lost, and its locks with it: nothing to let go.
  void forget() {
    m_db = nullptr;
    m_backend = nullptr;
  }

  // What names a shared holder while its lock lives: kept in the row of its session.
  QString holder() const { return m_holder; }

  // Which of the holders still hold their locks on db's data (this process's too).
  static QSet<QString> liveHolders(Database &db, const QStringList &holders);
  static QSet<QString> liveHoldersFile(const QString &directory, const QStringList &holders);

private:
  SessionLock() = default;
  void release() noexcept;

  // the server's
  Database *m_db = nullptr;
  Backend *m_backend = nullptr;
  // the file's
  std::unique_ptr<zr::os::ByteLockFile> m_file;
  QString m_directory;
  bool m_exclusive = false;
  bool m_shared = false; // taken shared (it may hold the exclusive lock on top for a while)
  qint64 m_mark = 0;
  QString m_holder;
};

} // namespace zr::sql
