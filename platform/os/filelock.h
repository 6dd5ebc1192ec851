#pragma once
// Byte locks on a file that belong to the open file, not to the process: two opens in one
// process lock against each other as two programs do, and a lock goes when its file is closed or
// its process dies. What several programs on one data directory agree on without a server.
#include <QtCore/QString>

namespace zr::os {

class ByteLockFile {
public:
  ByteLockFile() = default;
  ~ByteLockFile();
  ByteLockFile(const ByteLockFile &) = delete;
  ByteLockFile &operator=(const ByteLockFile &) = delete;

  // Opens (creating when missing) the lock file; false when it cannot.
  bool open(const QString &path);
  bool isOpen() const;
  void close();

  // Locks one byte without waiting: shared locks go together, an exclusive one goes alone. A byte
  // this open already holds changes its kind; a refused change keeps the kind it had.
  bool tryLock(qint64 offset, bool exclusive);
  void unlock(qint64 offset);
  // Whether another open (this process's or another's) holds a lock on the byte.
  bool heldElsewhere(qint64 offset) const;

private:
#ifdef Q_OS_WIN
  void *m_handle = nullptr;
#else
  int m_fd = -1;
#endif
};

} // namespace zr::os
