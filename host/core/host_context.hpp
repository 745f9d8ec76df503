#pragma once
// What the message handler and the host actions work with, fixed by the start-up for the run.

#include <filesystem>
#include <optional>
#include <string_view>

#include "background.hpp"
#include "local_time.hpp"
#include "platform.hpp"

namespace tmr {

struct HostContext {
  fs::path dataFolder;
  View& view;
  Services& services;
  Clock clock;
  std::string_view bridgeBody;
  // Long work off the window thread; without it (in tests) the work runs where it is asked for.
  BackgroundJob* background = nullptr;
};

}  // namespace tmr
