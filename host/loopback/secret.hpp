#pragma once
// Secrets of the loopback server: random tokens from the system's generator, compared in time
// that does not depend on where they differ.

#include <optional>
#include <string>
#include <string_view>

namespace tmr {

// 32 random bytes as 64 lower-case hex digits; nothing when the system gives no random bytes.
std::optional<std::string> randomToken();

// Equal texts; the time taken depends on the lengths only.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace tmr
