/*
 * Provides UTF-8 helpers for log records. char_count, first_chars and debug_quote walk their input
 * with next_char, which decodes one scalar value and advances by its length in bytes, or by one
 * byte with U+FFFD for anything not well-formed. debug_quote classifies each value with ICU's
 * general category and Grapheme_Extend property. address_for_log strips an address to its scheme,
 * host and path, then cuts it by scalar values using the other helpers.
 */
#include <quillory/log/text.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace quillory::log {

namespace {
// Decodes one scalar value at `i`; an invalid or ill-formed sequence gives one byte as U+FFFD.
std::size_t next_char(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length: 0xxxxxxx gives one, 110xxxxx two, 1110xxxx three and 11110xxx
  // four. A continuation byte or a byte of 0xF8 and above gives 0, which is invalid.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence that runs past the end of the text is replaced too. Only the lead byte is consumed,
  // so decoding resumes at the next byte.
  if (len == 0 || i + len > s.size()) {
    out = 0xFFFD;
    return 1;
  }
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      out = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either:
  // passed on as they are, they would put invalid text in the log.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: C0 AF decodes to 0x2F, below the 0x80 minimum for two bytes, so only C0 is consumed,
  // as U+FFFD. AF then fails as a lone continuation byte, and char_count counts two values.
  if (c < kShortest[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    out = 0xFFFD;
    return 1;
  }
  out = c;
  return len;
}

bool printable(char32_t c) {
  // The plain space is kept as it is. Other space separators, such as the no-break space, reach
  // the false branch below and get escaped.
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}
}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  char32_t c;
  for (std::size_t i = 0; i < text.size(); i += next_char(text, i, c)) ++n;
  return n;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  char32_t c;
  // The loop stops after n values or at the end of the text, so the cut always falls on a boundary
  // that next_char produced.
  for (std::size_t k = 0; k < n && i < text.size(); ++k) i += next_char(text, i, c);
  return text.substr(0, i);
}

std::string address_for_log(std::string_view url) {
  auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  std::size_t colon = url.find(':');
  // A scheme needs at least one character before the colon, must not start with a digit, and may
  // hold only letters, digits, '+', '-' and '.'.
  bool has_scheme = colon != std::string_view::npos && colon > 0 && !(url[0] >= '0' && url[0] <= '9') &&
                    std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char);
  std::string scheme;
  if (has_scheme) {
    // The scheme is lowered in ASCII, so DATA: and Data: are recognised as well.
    for (char c : url.substr(0, colon)) scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (scheme == "data" || scheme == "blob") return fmt::format("{}: ({} chars)", scheme, char_count(url));
  }
  std::string_view rest = has_scheme ? url.substr(colon + 1) : url;
  std::string kept = has_scheme ? scheme + ":" : "";
  if (rest.starts_with("//")) {
    // The authority ends where the path, query or fragment begins; a user name
    // and password end at its last "@".
    std::size_t end = rest.find_first_of("/\\?#", 2);
    std::string_view authority = rest.substr(2, end == std::string_view::npos ? end : end - 2);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    kept += "//";
    kept += authority;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  // When neither ? nor # occurs, find returns npos, and min keeps all of rest.
  kept += rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  if (std::string_view cut = first_chars(kept, kMaxLoggedAddressChars); cut.size() < kept.size())
    return fmt::format("{}… ({} chars)", cut, char_count(url));
  return kept;
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  char32_t c;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = next_char(text, i, c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (!printable(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else if (c == 0xFFFD && !(len == 3)) {
          out += "\\u{fffd}";  // an invalid byte
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace quillory::log
