// In a file of its own, so that no caller sees the replacement inlined.
#include "allocations.hpp"

#include <cstdlib>
#include <new>

namespace tmr::testing {

std::atomic<std::size_t> largestAllocation = 0;
std::atomic<std::size_t> failAllocationsAbove = 0;
std::atomic<std::thread::id> failingThread;

}  // namespace tmr::testing

void* operator new(std::size_t size) {
  using namespace tmr::testing;
  std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
  while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
  }
  const std::size_t limit = failAllocationsAbove.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit && std::this_thread::get_id() == failingThread.load()) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
