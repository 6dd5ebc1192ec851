#include "platform/os/singleinstance.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zr::os {

namespace {
constexpr char kActivate[] = "activate\n";

// A directory (not a link) of this user that nobody else may enter: another user can neither
// take the name nor answer in place of the running program.
bool isPrivateDirectory(const QString &path) {
#ifdef Q_OS_UNIX
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
  return QFileInfo(path).isDir();
#endif
}

bool makePrivateDirectory(const QString &path) {
#ifdef Q_OS_UNIX
  if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
    return false;
#else
  QDir().mkpath(path);
#endif
  return isPrivateDirectory(path);
}

QString userSuffix() {
#ifdef Q_OS_UNIX
  return QString::number(::geteuid());
#else
  return qEnvironmentVariable("USERNAME");
#endif
}
} // namespace

QString userRuntimeDirectory() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && isPrivateDirectory(runtime))
    return runtime;
  // the temporary folder is shared by every user of the machine: a directory per user in it
  const QString temp = QDir::tempPath() + u"/zr-runtime-" + userSuffix();
  if (makePrivateDirectory(temp))
    return temp;
  // someone else holds that name: the user's own cache folder is not shared
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty() && QDir().mkpath(cache) && makePrivateDirectory(cache + u"/zr-runtime"))
    return cache + u"/zr-runtime";
  return {};
}

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent) {
  // Socket and lock names must be plain ASCII; the title is Chinese.
  m_key = u"zr-"_qs + QString::fromLatin1(
                          QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  m_dir = userRuntimeDirectory();
  if (m_dir.isEmpty())
    m_dir = QDir::tempPath(); // better one program per machine than none guarded
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const {
  return m_dir + u'/' + m_key + u".lock";
}

QString SingleInstance::serverName() const {
  return m_dir + u'/' + m_key + u".socket";
}

void SingleInstance::release() {
  if (m_server) {
    m_server->close();
    delete m_server;
    m_server = nullptr;
  }
  m_lock.reset(); // unlocks and removes the file
}

bool SingleInstance::acquire() {
  if (m_lock)
    return true;
  auto lock = std::make_unique<QLockFile>(lockPath());
  lock->setStaleLockTime(0); // a lock is stale only when its process is gone, never by age
  if (!lock->tryLock(0))
    return false;
  m_lock = std::move(lock);
  // A socket file left by a crashed run would stop listen(); we hold the lock, so it is ours.
  QLocalServer::removeServer(serverName());
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (s->readAll().startsWith(kActivate))
          emit activationRequested();
        s->disconnectFromServer();
      });
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  m_server->listen(serverName());
  return true;
}

bool SingleInstance::activateRunning(int timeoutMs) const {
  QLocalSocket s;
  s.connectToServer(serverName());
  if (!s.waitForConnected(timeoutMs))
    return false;
  s.write(kActivate);
  const bool ok = s.waitForBytesWritten(timeoutMs);
  s.waitForDisconnected(timeoutMs);
  return ok;
}

} // namespace zr::os
