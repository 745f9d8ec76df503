// The Windows executable: one running copy per session, then the host's start-up.
#include <windows.h>

#include <cstdio>

#include "core/startup/startup.hpp"
#include "embedded.hpp"
#include "win32/embedding.hpp"
#include "win32/single_instance.hpp"
#include "win32/win32_services.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::unique_ptr<tmr::SingleInstance> instance = tmr::SingleInstance::claim();
  if (!instance) return 0;  // the running copy has been asked to show its window

  // The window thread is a single-threaded COM apartment for the view and the shell's dialogs.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fputs("tamarino: the window thread is not a single-threaded COM apartment\n", stderr);
  }
  tmr::Win32Services services;
  std::unique_ptr<tmr::Embedding> embedding = tmr::windowsEmbedding(*instance, services);
  namespace embedded = tmr::embedded;
  return tmr::runHost(*embedding, services, {embedded::page(), embedded::bridgeBody()},
                      tmr::localNow);
}
