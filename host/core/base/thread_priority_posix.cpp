#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/base/thread_priority.hpp"

namespace tmr {

// On Linux the nice value belongs to each thread, named by its thread id.
void lowerThisThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace tmr
