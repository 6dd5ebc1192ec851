#pragma once
// Another program on the same data: a process of its own that opens the data directory, logs on
// as user 9 at "PC-9" and waits until it is killed (SIGKILL: no logoff, as a crash or a power cut).
#include "db/sessions.h"
#include "platform/sql/database.h"

#include <QtCore/QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace zr::test {

// A second program on the same data: a process of its own that logs on and waits to be killed.
class OtherProgram {
public:
  OtherProgram(const QString &dir, const QString &name) {
    int ready[2];
    if (::pipe(ready) != 0)
      qFatal("pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      char ok = 0;
      try {
        zr::sql::Database db;
        db.open(dir);
        auto s = zr::db::logon(db, u"9"_qs, name, u"PC-9"_qs);
        ok = 1;
        if (::write(ready[1], &ok, 1) != 1)
          ::_exit(1);
        for (;;)
          ::pause();
      } catch (...) {
        if (::write(ready[1], &ok, 1) != 1)
          ::_exit(1);
      }
      ::_exit(1);
    }
    ::close(ready[1]);
    char ok = 0;
    m_on = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~OtherProgram() { kill(); }
  bool on() const { return m_on; }
  void kill() {
    if (m_pid <= 0)
      return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
  bool m_on = false;
};

} // namespace zr::test
