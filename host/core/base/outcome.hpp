#pragma once
// Failures travel as values: an Outcome is empty on success and carries the error text otherwise.

#include <optional>
#include <string>

namespace tmr {

struct Error {
  std::string text;
};

using Outcome = std::optional<Error>;

}  // namespace tmr
