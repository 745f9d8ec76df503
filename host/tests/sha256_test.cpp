#include "core/evidence/sha256.hpp"

#include <gtest/gtest.h>

namespace tmr {
namespace {

// FIPS 180-2 vectors; the million letters go in uneven pieces, and each hex() starts over.
TEST(Sha256, KnownVectorsInPiecesAndAfterAFinish) {
  Sha256 hash;
  EXPECT_EQ(hash.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hash.update("abc");
  EXPECT_EQ(hash.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  hash.update("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  EXPECT_EQ(hash.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string letters(1000000, 'a');
  for (std::size_t at = 0, step = 1; at < letters.size(); at += step, step = step * 3 % 65521) {
    hash.update(std::string_view(letters).substr(at, step));
  }
  EXPECT_EQ(hash.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace tmr
