#pragma once

#include <string>
#include <string_view>

namespace quillory::config {

// A glob over labels: "*" matches any run, "?" one character, "[abc]" /
// "[a-z]" / "[!a]" one character of a class; "\" escapes the next character.
// Matching is case-sensitive and covers the whole label.
class Glob {
 public:
  // Throws std::invalid_argument for an unterminated class or a trailing "\".
  explicit Glob(std::string pattern);
  bool matches(std::string_view label) const;
  const std::string& source() const { return pattern_; }

 private:
  std::string pattern_;
};

}  // namespace quillory::config
