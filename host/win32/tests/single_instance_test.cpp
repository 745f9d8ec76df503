#include "win32/single_instance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "child_process.hpp"

namespace tmr {
namespace {

int probe() {
  testing::ChildProcess second(testing::besideTests("single_instance_probe"), {});
  return second.started() ? second.wait() : -1;
}

TEST(SingleInstance, ALaterStartEndsAndAsksTheRunningCopyToShowItsWindow) {
  ASSERT_EQ(probe(), 0) << "no copy runs yet";
  std::unique_ptr<SingleInstance> running = SingleInstance::claim();
  ASSERT_TRUE(running);

  // A start that comes before the window is ready is not lost.
  EXPECT_EQ(probe(), 1);
  std::promise<void> shown;
  int shows = 0;
  running->onShowRequest([&] {
    if (++shows == 2) shown.set_value();
  });
  EXPECT_EQ(probe(), 1);
  EXPECT_EQ(shown.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  running.reset();
  EXPECT_EQ(probe(), 0) << "after the running copy ends, the next start runs";
}

}  // namespace
}  // namespace tmr
