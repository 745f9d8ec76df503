// A later start as the tests see it: exits 0 when it became the running copy, 1 when another copy
// runs (which has then been asked to show its window). With "hold" it stays the running copy for
// a minute, as an open app would.
#include <windows.h>

#include <cstring>

#include "win32/single_instance.hpp"

int main(int argc, char** argv) {
  auto running = tmr::SingleInstance::claim();
  if (running && argc > 1 && std::strcmp(argv[1], "hold") == 0) Sleep(60000);
  return running ? 0 : 1;
}
