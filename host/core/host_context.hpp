#pragma once
// What the message handler and the host actions work with, fixed by the start-up for the run.

#include <filesystem>
#include <string_view>

#include "local_time.hpp"
#include "platform.hpp"

namespace tmr {

struct HostContext {
  fs::path dataFolder;
  View& view;
  Services& services;
  Clock clock;
  std::string_view bridgeBody;
};

}  // namespace tmr
