#pragma once
// The test program's own operator new: it notes the largest allocation and can make large ones
// fail on one thread, as an exhausted address space would, so a test can see what a server
// reserves and whether it lives through running out.

#include <atomic>
#include <cstddef>
#include <thread>

namespace tmr::testing {

extern std::atomic<std::size_t> largestAllocation;
// Allocations above this size on the thread `failingThread` throw std::bad_alloc; 0: none fail.
extern std::atomic<std::size_t> failAllocationsAbove;
extern std::atomic<std::thread::id> failingThread;

}  // namespace tmr::testing
