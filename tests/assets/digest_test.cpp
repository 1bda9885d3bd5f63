/*
 * Checks the SHA-256, Base64 and script-hash helpers in quillory::tools against fixed expected
 * strings, covering empty input, inputs at the 56- and 64-byte block boundaries, a million-byte
 * input, and each Base64 padding length.
 */
#include <gtest/gtest.h>

#include <string>

#include "digest.h"

namespace {

// Renders the 32-byte digest as 64 lowercase hex characters, high nibble first: a byte 0x3c
// becomes "3c" through kDigits[3] then kDigits[12].
std::string hex(const std::array<std::uint8_t, 32>& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits in the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Exactly one block of 64 bytes.
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Streaming the input's size rather than the input keeps the million-byte case readable when a
  // digest differs.
  for (const Case& c : cases) EXPECT_EQ(hex(quillory::tools::sha256(c.input)), c.digest) << c.input.size();
}

TEST(Base64, PaddingByLength) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (auto [in, out] : cases) EXPECT_EQ(quillory::tools::base64(in), out) << in;
}

TEST(ScriptHash, QuotedSha256InBase64) {
  EXPECT_EQ(quillory::tools::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

}  // namespace
