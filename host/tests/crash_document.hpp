#pragma once
// The series of documents the crash writer saves: each one different in content and length, and
// each one recognisable from its own text.

#include <string>

namespace tmr::testing {

inline std::string crashDocument(long index) {
  std::string padding(static_cast<std::size_t>((index * 7919) % 262144), 'a' + index % 26);
  return "{\n \"index\": " + std::to_string(index) + ",\n \"padding\": \"" + padding + "\"\n}";
}

}  // namespace tmr::testing
