// The embedded-file lookup on any requested address. The table is the test
// fixture's, built by the real embedder with its perfect hash. A key is found
// exactly when it is stored; the file server answers every request with one of
// the stored files (falling back to the home page), never with anything else.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <quillory/config/asset_table.h>

#include "check.h"

namespace quillory::testing {
quillory::config::AssetTable fixture_asset_table();
}

namespace {

struct Fixture {
  quillory::config::AssetTable table = quillory::testing::fixture_asset_table();
  std::map<std::string, std::string, std::less<>> bodies;  // key -> decoded body
  std::set<std::string> served;  // each key's body as the file server sends it (pages made valid UTF-8)
  Fixture() {
    for (std::string_view key : table.keys()) {
      bodies.emplace(key, table.get(key).value());
      served.insert(table.respond("quillory://localhost" + std::string(key)).body);
    }
  }
};

std::string encode_every_byte(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// A path that reaches the lookup exactly as written: no dot segments (which the
// address parser resolves), no backslash, no empty segment at the end.
bool plain_path(std::string_view path) {
  if (path.empty() || path.back() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The lookup itself: found exactly when stored.
  const bool stored = fixture.bodies.find(input) != fixture.bodies.end();
  FUZZ_CHECK(fixture.table.compressed(input).has_value() == stored, input, stored ? "stored" : "absent");

  // The file server on the input as an address.
  const auto response = fixture.table.respond(input);
  FUZZ_CHECK(response.status == 200, input, std::to_string(response.status));
  FUZZ_CHECK(fixture.served.contains(response.body), input, response.body.substr(0, 80));

  // The input as a path of the own origin, every byte percent-encoded: a stored
  // key comes back as itself.
  if (plain_path(input) && input.front() != '/') {
    const std::string key = "/" + std::string(input);
    if (auto it = fixture.bodies.find(key); it != fixture.bodies.end()) {
      const auto direct = fixture.table.respond("quillory://localhost/" + encode_every_byte(input));
      const auto plain = fixture.table.respond("quillory://localhost" + key);
      FUZZ_CHECK(direct.body == plain.body, key, direct.body.substr(0, 80));
      if (!key.ends_with(".html")) FUZZ_CHECK(direct.body == it->second, key, direct.body.substr(0, 80));
    }
  }
  return 0;
}
