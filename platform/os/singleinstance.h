#pragma once
// One running program per user: a lock file claims the name, and a local socket under the same
// name lets a second start ask the running one to come forward. Both live in the user's runtime
// directory, so two people logged on to one machine each run their own program.
#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <memory>

class QLocalServer;

namespace zr::os {

// The user's own directory for lock files and sockets: XDG_RUNTIME_DIR when it is a directory of
// this user closed to others; otherwise a directory of this user's under the temporary folder,
// made closed to others; otherwise one under the user's cache folder. Empty when none can be had.
QString userRuntimeDirectory();

class SingleInstance : public QObject {
  Q_OBJECT
public:
  // name: any text (the application title); it is hashed into file and socket names.
  explicit SingleInstance(const QString &name, QObject *parent = nullptr);
  ~SingleInstance() override;

  // True when this process now owns the name. A stale lock of a crashed run is taken over.
  bool acquire();
  // Gives the name up (the program is about to start itself again).
  void release();
  // Asks the owner to come forward; false when no owner answered.
  bool activateRunning(int timeoutMs = 2000) const;

  QString lockPath() const;
  QString serverName() const;

signals:
  // A later start asked this one to come forward.
  void activationRequested();

private:
  QString m_key;
  QString m_dir;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer *m_server = nullptr;
};

} // namespace zr::os
