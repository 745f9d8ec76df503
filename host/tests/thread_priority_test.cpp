#include "core/base/thread_priority.hpp"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tmr {
namespace {

int priorityOfThisThread() {
#ifdef _WIN32
  return GetThreadPriority(GetCurrentThread());
#else
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#endif
}

// Only the save thread yields: the window's thread, and so the process, keep their priority.
TEST(ThreadPriority, LowersTheCallingThreadAlone) {
  const int before = priorityOfThisThread();
  int lowered = before;
  std::thread([&] {
    lowerThisThreadPriority();
    lowered = priorityOfThisThread();
  }).join();
#ifdef _WIN32
  EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
#else
  EXPECT_EQ(lowered, before + 10);
#endif
  EXPECT_EQ(priorityOfThisThread(), before);
}

}  // namespace
}  // namespace tmr
