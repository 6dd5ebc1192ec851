#include "app/startup.h"
#include "platform/os/version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  // Answered before any window system is needed, so that scripts and package checks can ask.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zrarchive %s\n", zr::os::programVersion().toUtf8().constData());
    return 0;
  }
  return zr::app::runProgram(argc, argv);
}
