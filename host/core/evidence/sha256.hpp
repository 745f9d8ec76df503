#pragma once
// SHA-256 behind one small interface: nettle on Linux (sha256_nettle.cpp), which uses the
// processor's SHA instructions where it has them, and Windows CNG (sha256_bcrypt.cpp).

#include <memory>
#include <string>
#include <string_view>

namespace tmr {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; the hasher starts over afterwards.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest's 32 bytes as 64 lower-case hexadecimal digits.
std::string hexDigits(const unsigned char* digest, std::size_t size);

}  // namespace tmr
