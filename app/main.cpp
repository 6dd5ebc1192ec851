#include "app/startup.h"

int main(int argc, char **argv) {
  return zr::app::runProgram(argc, argv);
}
