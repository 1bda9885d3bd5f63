// The log's quoting and cutting on any text. A quoted text is one line of
// printable ASCII or whole UTF-8 characters between double quotes, with no
// control character, no bare quote and no invalid byte; cutting keeps a prefix
// of whole characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <quillory/log/text.h>

#include "check.h"

namespace {

// Length of the well-formed UTF-8 sequence at `i` (shortest form, no surrogates, at most U+10FFFF); 0 when invalid.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t c = 0;
  if ((b & 0xE0) == 0xC0) len = 2, c = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) len = 3, c = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) len = 4, c = b & 0x07;
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = quillory::log::debug_quote(input);

  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"', input, quoted);
  const std::string_view inner = std::string_view(quoted).substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < inner.size();) {
    const auto b = static_cast<unsigned char>(inner[i]);
    FUZZ_CHECK(b >= 0x20 && b != 0x7f, input, quoted);
    if (b == '\\') {
      // Every backslash starts an escape; the escaped character is one of a known few.
      FUZZ_CHECK(i + 1 < inner.size(), input, quoted);
      const char next = inner[i + 1];
      FUZZ_CHECK(std::string_view("\"\\nrt0u").find(next) != std::string_view::npos, input, quoted);
      i += 2;
      continue;
    }
    FUZZ_CHECK(b != '"', input, quoted);
    const std::size_t len = utf8_length(inner, i);
    FUZZ_CHECK(len != 0, input, quoted);
    i += len;
  }

  const std::size_t count = quillory::log::char_count(input);
  FUZZ_CHECK(count <= input.size() && (input.empty() || count > 0), input, std::to_string(count));
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{60}, std::size_t{160}, count}) {
    const std::string_view cut = quillory::log::first_chars(input, n);
    FUZZ_CHECK(input.starts_with(cut), input, cut);
    FUZZ_CHECK(quillory::log::char_count(cut) == std::min(n, count), input, cut);
    // Cutting then quoting gives the start of the whole quoted text.
    const std::string part = quillory::log::debug_quote(cut);
    FUZZ_CHECK(quoted.starts_with(std::string_view(part).substr(0, part.size() - 1)), quoted, part);
  }
  return 0;
}
