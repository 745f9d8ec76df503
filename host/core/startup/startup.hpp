#pragma once
// The start-up and run of the host: folders, the one-time copy, the page file, the window and the
// bridge, then the window's loop.

#include <string_view>

#include "core/base/local_time.hpp"
#include "core/base/platform.hpp"

namespace tmr {

inline constexpr std::string_view kAppTitle = "タマリノ";

struct Resources {
  std::string_view page;        // the page file, byte for byte
  std::string_view bridgeBody;  // the bridge script after its document prefix
};

// Returns the process's exit status.
int runHost(Embedding& embedding, Services& services, const Resources& resources,
            const Clock& clock);

}  // namespace tmr
