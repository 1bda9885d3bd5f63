#include <quillory/framework/text.h>

namespace quillory::framework {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int d = hex_digit(s[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// At `at`: the length of a well-formed UTF-8 sequence (`whole` true), or of the
// maximal part of an ill-formed one that a decoder replaces with one U+FFFD.
std::size_t utf8_run(std::string_view s, std::size_t at, bool& whole) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned b0 = byte(at);
  whole = true;
  if (b0 < 0x80) return 1;
  std::size_t need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (need == 0) {
    whole = false;
    return 1;
  }
  unsigned low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
  unsigned high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
  std::size_t n = 1;
  while (n < need) {
    unsigned b = byte(at + n);
    bool ok = n == 1 ? (b >= low && b <= high) : (b & 0xC0) == 0x80;
    if (!ok) break;
    ++n;
  }
  whole = n == need;
  return n;
}

bool is_encoded_surrogate(std::string_view s, std::size_t at) {
  if (at + 3 > s.size()) return false;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  return b(0) == 0xED && b(1) >= 0xA0 && b(1) <= 0xBF && (b(2) & 0xC0) == 0x80;
}

}  // namespace

std::string well_formed_json(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      int unit = escaped_unit(s, i);
      if (unit < 0) {  // another escape: kept as it is, with the character it escapes
        out.append(s.substr(i, 2));
        i += 2;
        continue;
      }
      if (is_high(unit) && is_low(escaped_unit(s, i + 6))) {
        out.append(s.substr(i, 12));
        i += 12;
      } else if (is_high(unit) || is_low(unit)) {
        out.append("\\ufffd");
        i += 6;
      } else {
        out.append(s.substr(i, 6));
        i += 6;
      }
      continue;
    }
    bool whole = false;
    std::size_t n = utf8_run(s, i, whole);
    if (!whole) {
      // A surrogate encoded on its own (ED A0..BF 80..BF) stands for one UTF-16
      // code unit: one replacement, as for its escaped form. Otherwise each
      // maximal ill-formed part is replaced, as a UTF-8 decoder does.
      out.append(kReplacement);
      i += is_encoded_surrogate(s, i) ? 3 : n;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace quillory::framework
