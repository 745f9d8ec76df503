#pragma once
// SHA-256 through nettle, which uses the processor's SHA instructions where it has them.

#include <nettle/sha2.h>

#include <string>
#include <string_view>

namespace tmr {

class Sha256 {
 public:
  Sha256() { sha256_init(&context_); }
  void update(std::string_view bytes) {
    sha256_update(&context_, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  // 64 lower-case hexadecimal digits; the hasher starts over afterwards.
  std::string hex();

 private:
  sha256_ctx context_;
};

}  // namespace tmr
