// The program as the tests start it: the same start-up, with every message written to the file
// named by the first argument instead of a window.
#include "app/startup.h"
#include "tests/support/promptlog.h"

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  const QString log = QString::fromLocal8Bit(argv[1]);
  return zr::app::runProgram(argc, argv,
                             [&] { zr::ui::setPrompter(std::make_unique<zr::test::LogPrompter>(log)); });
}
