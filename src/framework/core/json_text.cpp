#include <quillory/framework/json_text.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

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

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads JSON text with an explicit stack of open containers; each string is
// decoded once, straight into the value that holds it.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  std::optional<nlohmann::json> read() {
    if (s_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark before the text
    struct Open {
      nlohmann::json value;
      std::string key;  // of the member being read, in an object
    };
    std::vector<Open> open;
    nlohmann::json value;
    skip_space();
    for (;;) {
      // A value starts here: a container opens, or a whole scalar is read.
      const char c = peek();
      if (c == '{' || c == '[') {
        ++at_;
        open.push_back({c == '{' ? nlohmann::json::object() : nlohmann::json::array(), {}});
        skip_space();
        if (peek() == (c == '{' ? '}' : ']')) {
          ++at_;
          value = std::move(open.back().value);
          open.pop_back();
        } else {
          if (c == '{' && !read_key(open.back().key)) return std::nullopt;
          continue;
        }
      } else if (!read_scalar(value)) {
        return std::nullopt;
      }
      // The value is whole: it goes into the container it belongs to, and each
      // container that ends here goes into its own.
      for (;;) {
        skip_space();
        if (open.empty()) {
          // Only space may follow; a NUL ends the text, as it does for the JSON library.
          if (at_ != s_.size() && s_[at_] != '\0') return std::nullopt;
          return value;
        }
        Open& top = open.back();
        const bool object = top.value.is_object();
        if (object) {
          top.value[std::move(top.key)] = std::move(value);
          top.key.clear();
        } else {
          top.value.push_back(std::move(value));
        }
        if (peek() == ',') {
          ++at_;
          skip_space();
          if (object && !read_key(top.key)) return std::nullopt;
          break;
        }
        if (peek() != (object ? '}' : ']')) return std::nullopt;
        ++at_;
        value = std::move(top.value);
        open.pop_back();
      }
    }
  }

 private:
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }

  void skip_space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }

  // A member's name, then the ":" and the space before its value.
  bool read_key(std::string& key) {
    if (!read_string(key)) return false;
    skip_space();
    if (peek() != ':') return false;
    ++at_;
    skip_space();
    return true;
  }

  bool read_scalar(nlohmann::json& value) {
    const char c = peek();
    if (c == '"') {
      std::string text;
      if (!read_string(text)) return false;
      value = std::move(text);
      return true;
    }
    for (auto [word, literal] : {std::pair<std::string_view, nlohmann::json>{"true", true},
                                 {"false", false}, {"null", nullptr}}) {
      if (s_.substr(at_, word.size()) == word) {
        at_ += word.size();
        value = literal;
        return true;
      }
    }
    return read_number(value);
  }

  // The grammar is checked here and the number read in place, to the value the
  // library's own reader gives: an integer without fraction or exponent is
  // unsigned, or signed when negative, while it fits; anything else is floating
  // point. Only a floating-point number out of range (an infinity or a zero the
  // text does not spell) goes to the library, whose reader gives those.
  bool read_number(nlohmann::json& value) {
    const std::size_t start = at_;
    bool integral = true;
    auto digits = [&] {
      std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++at_;
      integral = false;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      integral = false;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return false;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + at_;
    if (integral && *first == '-') {
      std::int64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) {
        value = n;
        return true;
      }
    } else if (integral) {
      std::uint64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) {
        value = n;
        return true;
      }
    }
    double d = 0;
    if (std::from_chars(first, last, d).ec == std::errc()) {
      value = d;
      return true;
    }
    value = nlohmann::json::parse(s_.substr(start, at_ - start), nullptr, false);
    return !value.is_discarded();
  }

  bool read_string(std::string& out) {
    if (peek() != '"') return false;
    ++at_;
    // Room for the text as it stands: decoding only shortens it, unless a page
    // sent bytes that are not UTF-8.
    std::size_t end = at_;
    while (end < s_.size() && s_[end] != '"') end += s_[end] == '\\' ? 2 : 1;
    out.reserve(std::min(end, s_.size()) - at_);
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        bool whole = false;
        const std::size_t n = utf8_run(s_, at_, whole);
        if (whole) {
          out.append(s_.substr(at_, n));
          at_ += n;
        } else {  // replaced as well_formed_json replaces it
          out.append(kReplacement);
          at_ += is_encoded_surrogate(s_, at_) ? 3 : n;
        }
        continue;
      }
      const char e = at_ + 1 < s_.size() ? s_[at_ + 1] : '\0';
      constexpr std::string_view kEscapes = "\"\\/bfnrt", kMeanings = "\"\\/\b\f\n\r\t";
      if (auto k = kEscapes.find(e); e != '\0' && k != std::string_view::npos) {
        out += kMeanings[k];
        at_ += 2;
        continue;
      }
      const int unit = escaped_unit(s_, at_);
      if (unit < 0) return false;
      const int low = escaped_unit(s_, at_ + 6);
      if (is_high(unit) && is_low(low)) {
        append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                             (static_cast<std::uint32_t>(low) - 0xDC00));
        at_ += 12;
      } else if (is_high(unit) || is_low(unit)) {
        out.append(kReplacement);
        at_ += 6;
      } else {
        append_utf8(out, static_cast<std::uint32_t>(unit));
        at_ += 6;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<nlohmann::json> read_json(std::string_view json_text) { return Reader(json_text).read(); }

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      constexpr std::string_view kShort = "\b\t\n\f\r", kLetters = "btnfr";
      if (auto k = kShort.find(static_cast<char>(c)); k != std::string_view::npos) {
        out += '\\';
        out += kLetters[k];
      } else {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    } else if (c >= 0x80) {
      bool whole = false;
      const std::size_t n = utf8_run(text, i, whole);
      out.append(whole ? text.substr(i, n) : kReplacement);
      i += n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

bool json_nested_deeper_than(std::string_view json_text, std::size_t levels) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > levels) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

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
