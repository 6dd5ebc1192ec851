#pragma once
// Runs work in a child process and kills it (SIGKILL) after it has reported killAfter steps.
// The work gets a step callback to call after each unit; held makes the child wait inside that
// call until the parent lets it go on, so the kill lands at a known unit; otherwise the child
// runs on freely until the kill. Returns the steps the parent saw (killAfter unless the child
// ended first). The child must open its own connections: nothing open in the parent is shared.
#include <functional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace zr::test {

inline int runAndKill(const std::function<void(const std::function<bool()> &step)> &work, int killAfter,
                      bool held) {
  int done[2], ack[2];
  if (::pipe(done) != 0 || ::pipe(ack) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    ::close(done[0]);
    ::close(ack[1]);
    work([&] {
      char b = 1;
      if (::write(done[1], &b, 1) != 1)
        return false;
      return !held || ::read(ack[0], &b, 1) == 1;
    });
    ::_exit(0);
  }
  ::close(done[1]);
  ::close(ack[0]);
  char b = 1;
  int seen = 0;
  while (seen < killAfter && ::read(done[0], &b, 1) == 1) {
    ++seen;
    if (held && seen < killAfter && ::write(ack[1], &b, 1) != 1)
      break;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(done[0]);
  ::close(ack[1]);
  return seen;
}

} // namespace zr::test
