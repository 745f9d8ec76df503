#pragma once
// One piece of long work at a time off the window thread (a full backup or its restore), so the
// window stays responsive. The work reports back by posting tasks to the view.

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tmr {

class BackgroundJob {
 public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  ~BackgroundJob() { stop(); }

  // Starts the work on its own thread; false, and nothing started, while earlier work runs.
  bool start(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
      work(stop);
      std::lock_guard done(mutex_);
      running_ = false;
    });
    return true;
  }

  // Asks running work to stop and waits for it: the work undoes what it wrote.
  void stop() {
    std::jthread thread;
    {
      std::lock_guard lock(mutex_);
      thread = std::move(thread_);
    }
    if (thread.joinable()) {
      thread.request_stop();
      thread.join();
    }
  }

 private:
  std::mutex mutex_;
  bool running_ = false;
  std::jthread thread_;
};

}  // namespace tmr
