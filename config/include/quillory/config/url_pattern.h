#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <quillory/config/url.h>

namespace quillory::config {

// A URL pattern written in constructor-string form ("https://*.example.org/*"),
// compiled once and matched against parsed addresses.
//
// Supported in each component: literal text, "*" (any run of characters,
// dots and slashes included), named segment groups ":name" (one host label or
// one path segment) and "\" escapes. Refused at compile time: regular-expression
// groups "(...)", group braces "{...}", modifiers, an escaped "?" (an address has
// a "?" only in its query, where it needs no escape) and a data: pattern written
// out in full without the comma that every data: address holds.
//
// Compile rules:
//  - a pattern that names a host but no port accepts only the default port;
//  - a missing or empty query or fragment becomes "*";
//  - a missing or empty path, or "/", becomes "*";
//  - missing user name or password become "*".
class UrlPattern {
 public:
  struct Compiled;

  // Throws std::invalid_argument with a message naming the pattern.
  explicit UrlPattern(std::string_view source);
  ~UrlPattern();
  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  UrlPattern(const UrlPattern&) = delete;
  UrlPattern& operator=(const UrlPattern&) = delete;

  bool matches(const Url& url) const;
  // An address that does not parse matches nothing.
  bool matches(std::string_view address) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace quillory::config
