/*
 * Locks single bytes of a lock file without waiting, using LockFileEx on Windows and fcntl record
 * locks elsewhere. open must succeed first: on a closed object tryLock and heldElsewhere return
 * false and unlock does nothing. Each lock covers one byte, so different offsets act as separate
 * locks on one file.
 */
#include "platform/os/filelock.h"

#include <QtCore/QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zr::os {

#ifdef Q_OS_WIN

ByteLockFile::~ByteLockFile() {
  close();
}

bool ByteLockFile::open(const QString &path) {
  close();
  // OPEN_ALWAYS creates a missing file, and the share flags let other opens of the same file exist
  // alongside this one so they can compete for byte locks.
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  m_handle = h;
  return true;
}

bool ByteLockFile::isOpen() const {
  return m_handle != nullptr;
}

void ByteLockFile::close() {
  if (m_handle)
    CloseHandle(HANDLE(m_handle));
  m_handle = nullptr;
}

namespace {
bool lockRange(void *h, qint64 offset, bool exclusive) {
  OVERLAPPED o{};
  // Splits the 64-bit offset into the two 32-bit halves OVERLAPPED takes: offset 0x100000002 gives
  // Offset 2 and OffsetHigh 1.
  o.Offset = DWORD(quint64(offset) & 0xffffffffu);
  o.OffsetHigh = DWORD(quint64(offset) >> 32);
  return LockFileEx(HANDLE(h), LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0), 0, 1, 0,
                    &o);
}
void unlockRange(void *h, qint64 offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(quint64(offset) & 0xffffffffu);
  o.OffsetHigh = DWORD(quint64(offset) >> 32);
  UnlockFileEx(HANDLE(h), 0, 1, 0, &o);
}
} // namespace

// Windows cannot change a lock's kind in place: the shared one goes and comes back when the
// exclusive one is refused.
bool ByteLockFile::tryLock(qint64 offset, bool exclusive) {
  if (!m_handle)
    return false;
  // Releasing whatever this handle holds on the byte lets the next call take either kind; with
  // nothing held, the unlock just fails unnoticed.
  unlockRange(m_handle, offset);
  if (lockRange(m_handle, offset, exclusive))
    return true;
  if (exclusive)
    lockRange(m_handle, offset, false);
  return false;
}

void ByteLockFile::unlock(qint64 offset) {
  if (m_handle)
    unlockRange(m_handle, offset);
}

bool ByteLockFile::heldElsewhere(qint64 offset) const {
  // Probes with an exclusive lock on the byte: any refusal counts as held, and a successful probe
  // is released at once.
  if (!m_handle || !lockRange(m_handle, offset, true))
    return m_handle != nullptr;
  unlockRange(m_handle, offset);
  return false;
}

#else

namespace {
// Open-file-description locks where the system has them (Linux); elsewhere the process's
// own, which do not conflict within one process.
#ifdef F_OFD_SETLK
constexpr int kSet = F_OFD_SETLK, kGet = F_OFD_GETLK;
#else
constexpr int kSet = F_SETLK, kGet = F_GETLK;
#endif

struct flock byteAt(qint64 offset, short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = off_t(offset);
  l.l_len = 1;
  l.l_pid = 0;
  return l;
}
} // namespace

ByteLockFile::~ByteLockFile() {
  close();
}

bool ByteLockFile::open(const QString &path) {
  close();
  m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  return m_fd >= 0;
}

bool ByteLockFile::isOpen() const {
  return m_fd >= 0;
}

void ByteLockFile::close() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

bool ByteLockFile::tryLock(qint64 offset, bool exclusive) {
  if (m_fd < 0)
    return false;
  struct flock l = byteAt(offset, exclusive ? F_WRLCK : F_RDLCK);
  int rc;
  // Retries only when a signal interrupts; the set command never waits, so a conflicting lock ends
  // the loop with failure.
  do
    rc = ::fcntl(m_fd, kSet, &l);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void ByteLockFile::unlock(qint64 offset) {
  if (m_fd < 0)
    return;
  struct flock l = byteAt(offset, F_UNLCK);
  ::fcntl(m_fd, kSet, &l);
}

bool ByteLockFile::heldElsewhere(qint64 offset) const {
  if (m_fd < 0)
    return false;
  struct flock l = byteAt(offset, F_WRLCK);
  // The get command sets l_type to F_UNLCK when an exclusive lock could be placed; a failed query
  // counts as not held.
  if (::fcntl(m_fd, kGet, &l) != 0)
    return false;
  return l.l_type != F_UNLCK;
}

#endif

} // namespace zr::os
