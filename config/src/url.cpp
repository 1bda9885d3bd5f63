// Absolute-address parsing after the WHATWG URL Standard: the subset the
// shell needs (no base address, no state override). Hosts of special schemes
// go through UTS #46 with the standard's flags; IPv4 and IPv6 hosts are
// parsed and re-serialised in canonical form.
#include <quillory/config/origin.h>
#include <quillory/config/url.h>

#include <unicode/uidna.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace quillory::config {
namespace {

// ---------------------------------------------------------------- encode sets

constexpr bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// Each set extends a smaller one. The C0 control set holds bytes below 0x20 and above 0x7E, so
// every byte of a non-ASCII UTF-8 sequence is encoded by every set. The fragment set adds space,
// double quote, angle brackets and backtick.
constexpr bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
constexpr bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
// Queries of special schemes also encode the single quote, so "?a'b" becomes "?a%27b" for http but
// stays as typed for other schemes.
constexpr bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
constexpr bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
// The range from '[' to '^' covers [, \, ] and ^.
constexpr bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

// A 256-entry membership table built from one of the predicates above.
struct EncodeSet {
  // Indexed by byte value, so each lookup is a single array read.
  bool member[256];
};
// constexpr, so each table is filled at compile time. kSet keeps one table per predicate, shared
// by every percent_encode_into call with that predicate.
template <bool (*InSet)(unsigned char)>
constexpr EncodeSet make_set() {
  EncodeSet set{};
  for (int c = 0; c < 256; ++c) set.member[c] = InSet(static_cast<unsigned char>(c));
  return set;
}
template <bool (*InSet)(unsigned char)>
inline constexpr EncodeSet kSet = make_set<InSet>();

// Appends rather than assigns, so callers build fields in place. Bytes in the set become % plus
// two upper-case hex digits: a space under the path set becomes "%20", and byte 0xC3 becomes
// "%C3". Other bytes pass through, including an existing "%".
template <bool (*InSet)(unsigned char)>
void percent_encode_into(std::string& out, std::string_view in) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const EncodeSet& set = kSet<InSet>;
  for (unsigned char c : in) {
    if (set.member[c]) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Returns -1 for anything but a hex digit, so callers use it both to validate and to convert.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
// Domains also reject every control byte, "%" and DEL. The check runs after mapping, so "%25",
// which decodes to "%", fails here.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Empty text means success. parse_host returns an empty string on failure, so callers must check
// text rather than the returned host.
struct Failure {
  std::string text;
};

// ---------------------------------------------------------------- IPv4

// Parses one IPv4 part; empty result on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  // A "0x" prefix selects base 16, and a leading zero followed by more digits selects base 8;
  // every digit must be below the base. So "010" is 8, "0x" alone is 0, "0" is 0, and "09" fails.
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    base = 8;
  }
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
    // The cap exceeds 2^32, the largest limit parse_ipv4 allows, so a capped value is still
    // rejected there, and value * base cannot overflow 64 bits.
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // saturate: already too big
  }
  return value;
}

// The host's labels between dots, empty ones included ("a..b." gives four).
std::vector<std::string_view> split_on_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// One trailing empty label is ignored: "example.1." checks "1" and returns true, while
// "example.com" returns false. "0x" alone counts as a number, since the hex loop has nothing to
// reject.
bool ends_in_a_number(std::string_view host) {
  std::vector<std::string_view> parts = split_on_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (std::size_t i = 2; i < last.size(); ++i)
      if (hex_value(last[i]) < 0) return false;
    return true;
  }
  return false;
}

// Takes up to four parts. All but the last must fit in a byte, and the last fills the remaining
// bytes.
std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_on_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = parse_ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) out += '.';
  }
  return out;
}

// ---------------------------------------------------------------- IPv6

std::optional<std::string> parse_ipv6(std::string_view in) {
  // address holds the eight 16-bit pieces. compress is the piece index where "::" stood, or -1.
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  // A leading colon is valid only as "::"; ":1" fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    int value = 0, length = 0;
    // Reads at most four hex digits per piece. With "12345", the fifth digit is neither '.' nor
    // ':', so the input fails.
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          // A leading zero followed by more digits, as in "01", fails.
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A colon that ends the input, as in "1:", fails.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end. For "1::2", the code reads 1 into piece 0 and 2
    // into piece 2 with compress 2, so one swap moves 2 to piece 7 and leaves zeros between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  // Serialise: compress the first longest run of two or more zero pieces.
  int best_start = -1, best_len = 1;
  // best_len starts at 1, so only runs of two or more zeros qualify, and the strict comparison
  // keeps the first of equal runs.
  for (int i = 0; i < 8;) {
    if (address[i] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) { best_start = i; best_len = j - i; }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best_start == i) {
      // Writes a single ":" when not first, because the previous piece already wrote its trailing
      // colon; the run's zeros are then skipped. The pieces 1,0,0,0,0,0,0,2 give "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    // to_chars in base 16 writes lower-case digits without leading zeros, so 0x00AB prints as
    // "ab".
    auto r = std::to_chars(buf, buf + sizeof buf, address[i], 16);
    out.append(buf, r.ptr);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------- domains

const UIDNA* uts46() {
  // Opened once on first use. A failed open is cached as null, after which every non-plain domain
  // fails.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &status);
    return U_FAILURE(status) ? nullptr : p;
  }();
  return idna;
}

// Domain to ASCII with CheckHyphens and VerifyDnsLength off, as the URL
// Standard asks. Plain ASCII names without punycode labels only need lower
// casing, so they skip ICU.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // A domain counts as plain when it is all ASCII and no label begins with "xn--" (with "x" and
  // "n" in either case). Plain names are only lower-cased, and parse_host catches any forbidden
  // characters afterwards.
  bool plain = true;
  for (std::size_t i = 0; i < domain.size() && plain; ++i) {
    unsigned char c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) plain = false;
    else if ((i == 0 || domain[i - 1] == '.') && i + 3 < domain.size() && to_lower(domain[i]) == 'x' &&
             to_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-')
      plain = false;
  }
  if (plain) {
    std::string out(domain);
    for (char& c : out) c = to_lower(c);
    return out;
  }
  const UIDNA* idna = uts46();
  if (!idna) return std::nullopt;
  // The first guess is four bytes per input byte plus 64. On overflow, the returned length sizes
  // the second attempt.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), '\0');
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(), n, &info,
                               &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // These length and hyphen errors are tolerated; any other UTS #46 error rejects the domain.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (info.errors & ~kIgnored) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The host parser. Special schemes get domains and IPv4; others opaque hosts.
std::string parse_host(std::string_view input, bool special, Failure& fail) {
  // A bracketed host must be an IPv6 address and is stored re-serialised with its brackets, so
  // "[0:0::1]" becomes "[::1]".
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') { fail.text = "invalid IPv6 address"; return {}; }
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) { fail.text = "invalid IPv6 address"; return {}; }
    return *v6;
  }
  // Non-special schemes get an opaque host: a forbidden character fails, and everything else is
  // kept, with control and non-ASCII bytes percent-encoded.
  if (!special) {
    for (unsigned char c : input)
      if (is_forbidden_host_code_point(c)) { fail.text = "invalid domain character"; return {}; }
    std::string out;
    percent_encode_into<in_c0_control_set>(out, input);
    return out;
  }
  std::optional<std::string> ascii;
  // Percent escapes are decoded before mapping, so "%41" becomes "a" after lower-casing.
  if (input.find('%') == std::string_view::npos) ascii = domain_to_ascii(input);
  else ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) { fail.text = "invalid international domain name"; return {}; }
  if (ascii->empty()) { fail.text = "empty host"; return {}; }
  for (unsigned char c : *ascii)
    if (is_forbidden_domain_code_point(c)) { fail.text = "invalid domain character"; return {}; }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) { fail.text = "invalid IPv4 address"; return {}; }
    return *v4;
  }
  return std::move(*ascii);
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// Accepts "..", ".%2e", "%2e." and "%2e%2e", with each %2e in either case.
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 && s[0] == '.' && (s.substr(1) == "%2e" || s.substr(1) == "%2E")) return true;
  if (s.size() == 4 && s[3] == '.' && (s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E")) return true;
  if (s.size() == 6) {
    auto a = s.substr(0, 3), b = s.substr(3);
    return (a == "%2e" || a == "%2E") && (b == "%2e" || b == "%2E");
  }
  return false;
}

// Appends a hierarchical path to `out` ("/a/b"), resolving "." and "..".
void parse_path(std::string_view in, bool special, std::string& out) {
  // Back-slashes separate segments only for special schemes.
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  // Drops the last segment with its slash. On an empty path it does nothing, so ".." cannot climb
  // above the root.
  auto pop = [&] {
    if (auto last = out.rfind('/'); last != std::string::npos) out.erase(last);
  };
  std::size_t i = 0;
  // One leading separator is consumed. An empty non-special input leaves the path empty, while an
  // empty special one runs the loop once and yields "/".
  if (i < in.size() && is_sep(in[i])) ++i;
  else if (!special && in.empty()) return;
  for (;;) {
    std::size_t j = i;
    while (j < in.size() && !is_sep(in[j])) ++j;
    std::string_view buffer = in.substr(i, j - i);
    bool at_end = j >= in.size();
    // A dot segment at the end still leaves a trailing slash: "/a/b/.." pops to "/a" and ends as
    // "/a/", and "/a/." gives "/a/".
    if (is_double_dot(buffer)) {
      pop();
      if (at_end) out += '/';
    } else if (is_single_dot(buffer)) {
      if (at_end) out += '/';
    } else {
      out += '/';
      percent_encode_into<in_path_set>(out, buffer);
    }
    if (at_end) break;
    i = j + 1;
  }
}

// Strips every byte up to 0x20, space included, from both ends only; inner tabs and line breaks
// are removed by parse_url.
std::string_view trim_c0_and_space(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

UrlParseResult fail_with(std::string text) { return {std::nullopt, std::move(text)}; }

}  // namespace

// A "%" not followed by two hex digits is copied literally, so "%4G" and a trailing "%" stay as
// they are.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Other schemes, file included, have no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// Userinfo appears only when a username or password is set, with ":" only when the password is
// non-empty.
std::string Url::href() const {
  std::string out = scheme;
  out += ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without a host, a path starting "//" would be read back as an authority by parse_url, so
    // "/." is inserted: scheme "a" with path "//x" prints as "a:/.//x".
    out += "/.";
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  // Tuple origins for the special network schemes and for the program's own
  // scheme, whose pages form one origin; opaque otherwise.
  bool tuple = (is_special() && scheme != "file") || scheme == kOwnScheme;
  if (!tuple || !host) return "null";
  // Appended piece by piece into one buffer: no temporaries that overlap.
  std::string out;
  // The 6 covers the colon and up to five port digits.
  out.reserve(scheme.size() + 3 + host->size() + 6);
  out.append(scheme).append("://").append(*host);
  if (port) out.append(":").append(std::to_string(*port));
  return out;
}

// Parses an absolute address into a Url, or returns the failure text with no Url.
UrlParseResult parse_url(std::string_view raw) {
  // Tabs and line breaks are removed anywhere; most addresses have none.
  std::string cleaned;
  std::string_view in = trim_c0_and_space(raw);
  bool has_breaks = false;
  for (char c : in) has_breaks |= (c == '\t' || c == '\n' || c == '\r');
  if (has_breaks) {
    cleaned.reserve(in.size());
    for (char c : in)
      if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    in = cleaned;
  }

  // Scheme.
  std::size_t colon = 0;
  // The scheme must start with a letter and end at a colon, so "1a:x" and "example.com" both fail.
  if (in.empty() || !is_ascii_alpha(in[0])) return fail_with("relative URL without a base");
  while (colon < in.size() &&
         (is_ascii_alpha(in[colon]) || is_ascii_digit(in[colon]) || in[colon] == '+' || in[colon] == '-' ||
          in[colon] == '.'))
    ++colon;
  if (colon >= in.size() || in[colon] != ':') return fail_with("relative URL without a base");

  Url url;
  url.scheme.reserve(colon);
  for (std::size_t i = 0; i < colon; ++i) url.scheme += to_lower(in[i]);
  const bool special = is_special_scheme(url.scheme);
  std::string_view rest = in.substr(colon + 1);

  // Fragment and query are cut off first; neither may hold the other's mark
  // before it ("#" ends the query).
  std::string_view fragment_part, query_part;
  bool has_fragment = false, has_query = false;
  // The fragment is cut at the first "#", and the query at the first "?" before it, so "a:b#c?d"
  // has no query and the fragment "c?d".
  if (auto h = rest.find('#'); h != std::string_view::npos) {
    fragment_part = rest.substr(h + 1);
    has_fragment = true;
    rest = rest.substr(0, h);
  }
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  std::string_view hier = rest;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query_part = rest.substr(q + 1);
    has_query = true;
    hier = rest.substr(0, q);
  }

  Failure fail;
  url.path.reserve(hier.size() + 1);
  std::string_view path_part;
  bool has_authority = false;
  std::string_view authority;

  if (url.scheme == "file") {
    if (hier.size() >= 2 && is_slash(hier[0]) && is_slash(hier[1])) {
      std::string_view after = hier.substr(2);
      std::size_t end = 0;
      while (end < after.size() && !is_slash(after[end])) ++end;
      std::string_view host = after.substr(0, end);
      bool drive = host.size() == 2 && is_ascii_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
      if (drive) {
        url.host = "";
        path_part = after;
      } else {
        url.host = host.empty() ? std::string() : parse_host(host, true, fail);
        if (!fail.text.empty()) return fail_with(fail.text);
        if (*url.host == "localhost") url.host = "";
        path_part = after.substr(end);
      }
    } else {
      url.host = "";
      path_part = hier;
    }
    parse_path(path_part, true, url.path);
  } else if (special) {
    // Any run of slashes and back-slashes introduces the authority.
    std::size_t i = 0;
    while (i < hier.size() && is_slash(hier[i])) ++i;
    std::size_t end = i;
    while (end < hier.size() && !is_slash(hier[end])) ++end;
    authority = hier.substr(i, end - i);
    path_part = hier.substr(end);
    has_authority = true;
  } else if (hier.size() >= 2 && hier[0] == '/' && hier[1] == '/') {
    std::size_t end = 2;
    while (end < hier.size() && hier[end] != '/') ++end;
    authority = hier.substr(2, end - 2);
    path_part = hier.substr(end);
    has_authority = true;
  } else if (!hier.empty() && hier[0] == '/') {
    parse_path(hier, false, url.path);
  } else {
    // Anything else is an opaque path, kept as typed except for control and non-ASCII bytes:
    // "mailto:a@b" has path "a@b".
    url.opaque_path = true;
    percent_encode_into<in_c0_control_set>(url.path, hier);
  }

  if (has_authority) {
    std::string_view host_port = authority;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      host_port = authority.substr(at + 1);
      std::string_view user = userinfo, pass;
      if (auto c = userinfo.find(':'); c != std::string_view::npos) {
        user = userinfo.substr(0, c);
        pass = userinfo.substr(c + 1);
      }
      percent_encode_into<in_userinfo_set>(url.username, user);
      percent_encode_into<in_userinfo_set>(url.password, pass);
      if (host_port.empty()) return fail_with("empty host");
    }
    // The port follows the last ":" outside brackets.
    std::string_view host_text = host_port, port_text;
    bool has_port = false;
    bool in_brackets = false;
    // Brackets hide IPv6 colons: in "[::1]:8080", the first colon outside them starts the port.
    for (std::size_t i = 0; i < host_port.size(); ++i) {
      if (host_port[i] == '[') in_brackets = true;
      else if (host_port[i] == ']') in_brackets = false;
      else if (host_port[i] == ':' && !in_brackets) {
        host_text = host_port.substr(0, i);
        port_text = host_port.substr(i + 1);
        has_port = true;
        break;
      }
    }
    if (host_text.empty()) {
      if (special || has_port || !url.username.empty() || !url.password.empty())
        return fail_with("empty host");
      url.host = "";
    } else {
      url.host = parse_host(host_text, special, fail);
      if (!fail.text.empty()) return fail_with(fail.text);
    }
    if (has_port && !port_text.empty()) {
      std::uint32_t value = 0;
      for (char c : port_text) {
        if (!is_ascii_digit(c)) return fail_with("invalid port number");
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return fail_with("invalid port number");
      }
      auto def = default_port(url.scheme);
      if (!def || *def != value) url.port = static_cast<std::uint16_t>(value);
    }
    if (special || !path_part.empty()) parse_path(path_part, special, url.path);
  }

  if (has_query) {
    url.query.emplace();
    if (special) percent_encode_into<in_special_query_set>(*url.query, query_part);
    else percent_encode_into<in_query_set>(*url.query, query_part);
  }
  if (has_fragment) {
    url.fragment.emplace();
    percent_encode_into<in_fragment_set>(*url.fragment, fragment_part);
  }
  return {std::move(url), {}};
}

// An address with a stored port does not match.
bool is_own_origin(const Url& url) {
  return url.scheme == kOwnScheme && url.host && *url.host == kOwnHost && !url.port;
}

// Addresses that fail to parse never count as the program's own origin.
bool is_own_origin(std::string_view address) {
  auto parsed = parse_url(address);
  return parsed.url && is_own_origin(*parsed.url);
}

}  // namespace quillory::config
