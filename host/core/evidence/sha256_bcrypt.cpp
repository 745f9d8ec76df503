#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include "core/evidence/sha256.hpp"

namespace tmr {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  void start() { BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0); }
  void finish(unsigned char* digest, ULONG size) {
    BCryptFinishHash(hash, digest, size, 0);
    BCryptDestroyHash(hash);
    hash = nullptr;
  }
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  state_->start();
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  while (!bytes.empty()) {  // at most 4 GiB a call
    ULONG n = static_cast<ULONG>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    bytes.remove_prefix(n);
  }
}

std::string Sha256::hex() {
  unsigned char digest[32]{};
  state_->finish(digest, sizeof digest);
  state_->start();
  return hexDigits(digest, sizeof digest);
}

}  // namespace tmr
