#include <windows.h>

#include "core/base/thread_priority.hpp"

namespace tmr {

// Below normal, not background mode: that would also lower the priority of the writes themselves.
void lowerThisThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace tmr
