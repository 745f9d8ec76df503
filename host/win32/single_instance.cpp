#include "single_instance.hpp"

#include <windows.h>

#include <thread>

namespace tmr {

struct SingleInstance::Handles {
  HANDLE running = nullptr;  // the mutex, owned by the running copy
  HANDLE show = nullptr;     // auto-reset: one wake-up for each later start
  HANDLE stop = nullptr;
  std::thread waiter;

  ~Handles() {
    if (waiter.joinable()) {
      SetEvent(stop);
      waiter.join();
    }
    for (HANDLE h : {running, show, stop}) {
      if (h) CloseHandle(h);
    }
  }
};

std::unique_ptr<SingleInstance> SingleInstance::claim(std::wstring_view name) {
  const std::wstring base = L"Local\\" + std::wstring(name);
  auto handles = std::make_unique<Handles>();
  // The event first: a start that finds the mutex can then always reach the running copy.
  handles->show = CreateEventW(nullptr, FALSE, FALSE, (base + L".Show").c_str());
  handles->running = CreateMutexW(nullptr, FALSE, (base + L".Running").c_str());
  const DWORD error = GetLastError();
  if (handles->running && error == ERROR_ALREADY_EXISTS) {
    // The running copy takes the foreground from this start, which the user just gave it.
    AllowSetForegroundWindow(ASFW_ANY);
    if (handles->show) SetEvent(handles->show);
    return nullptr;
  }
  // Without the objects (another user's, or none at all) two copies may run; better than none.
  handles->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(handles)));
}

SingleInstance::SingleInstance(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onShowRequest(std::function<void()> show) {
  if (!handles_->show || !handles_->stop || handles_->waiter.joinable()) return;
  handles_->waiter = std::thread([h = handles_.get(), show = std::move(show)] {
    const HANDLE waitFor[] = {h->stop, h->show};
    while (WaitForMultipleObjects(2, waitFor, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) show();
  });
}

}  // namespace tmr
