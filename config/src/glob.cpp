// Label globs for the grants' window and web-view patterns.
#include <quillory/config/glob.h>

#include <stdexcept>

namespace quillory::config {
namespace {

// Checks the pattern once at construction so that matching can index past "\" and "[" without
// bounds checks. A "]" directly after "[" or "[!" is a member of the class, not its end, so "[]]"
// is valid.
void validate(std::string_view p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) throw std::invalid_argument("glob `" + std::string(p) + "` ends with an escape");
      ++i;
    } else if (p[i] == '[') {
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '!') ++j;
      if (j < p.size() && p[j] == ']') ++j;
      while (j < p.size() && p[j] != ']') ++j;
      if (j >= p.size()) throw std::invalid_argument("glob `" + std::string(p) + "` has an unclosed class");
      i = j;
    }
  }
}

// Matches one class starting at p[i] == '['; sets `next` to the index after it.
bool class_matches(std::string_view p, std::size_t i, char c, std::size_t& next) {
  std::size_t j = i + 1;
  bool negate = false;
  if (p[j] == '!') {
    negate = true;
    ++j;
  }
  bool found = false;
  bool first = true;
  // The first member is read before any "]" test, as validate allows. A "-" just before the
  // closing "]" is a literal, not a range.
  while (first || p[j] != ']') {
    first = false;
    char lo = p[j];
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      if (c >= lo && c <= p[j + 2]) found = true;
      j += 3;
    } else {
      if (c == lo) found = true;
      ++j;
    }
  }
  next = j + 1;
  return found != negate;
}

// Backtracks to the last "*" only. For "a*c" against "abc", "b" fails against "c", so the star
// takes "b" and "c" then matches.
bool match(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0;
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_s = si;
      continue;
    }
    if (pi < p.size()) {
      std::size_t next = pi + 1;
      bool ok = false;
      if (p[pi] == '?') ok = true;
      else if (p[pi] == '[') ok = class_matches(p, pi, s[si], next);
      else if (p[pi] == '\\') { ok = p[pi + 1] == s[si]; next = pi + 2; }
      else ok = p[pi] == s[si];
      if (ok) {
        pi = next;
        ++si;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

Glob::Glob(std::string pattern) : pattern_(std::move(pattern)) { validate(pattern_); }

bool Glob::matches(std::string_view label) const { return match(pattern_, label); }

}  // namespace quillory::config
