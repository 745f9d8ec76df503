#pragma once
// Work done one piece after another, in the order it was added, on a thread of its own: the saves,
// so writing ten megabytes twice does not hold up the window. Each piece reports back by posting
// tasks to the view.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tmr {

class WorkQueue {
 public:
  WorkQueue() : thread_([this] { drain(); }) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue() { finish(); }

  void add(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    wake_.notify_one();
  }

  // Does what was added, then ends the thread; nothing added afterwards runs.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool finishing_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace tmr
