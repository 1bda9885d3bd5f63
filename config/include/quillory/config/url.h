#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillory::config {

// An absolute address, parsed the way the WHATWG URL Standard parses one
// without a base. Components are stored in their serialised (percent-encoded)
// form.
struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<std::string> host;  // serialised host: domain, IPv4 or "[IPv6]"
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;      // serialised path ("/a/b", or an opaque path)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  bool opaque_path = false;  // e.g. "mailto:x", "javascript:..."

  // The URL serialiser's output.
  std::string href() const;
  // The ASCII serialisation of the origin; "null" for an opaque origin.
  std::string origin() const;
  // True for http, https, ws, wss, ftp and file.
  bool is_special() const;

  friend bool operator==(const Url&, const Url&) = default;
};

struct UrlParseResult {
  std::optional<Url> url;
  std::string error;  // set when url is empty
};

// Parses an absolute address. Never throws. Error texts include
// "relative URL without a base", "empty host", "invalid port number",
// "invalid domain character", "invalid IPv4 address", "invalid IPv6 address".
UrlParseResult parse_url(std::string_view input);

// Replaces each "%" followed by two hex digits with the byte they give; any
// other "%" is kept as it is. No UTF-8 check is made on the result.
std::string percent_decode(std::string_view in);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// True when the parsed address belongs to the program's own origin
// (scheme, host and port compared, never a text prefix).
bool is_own_origin(const Url& url);
// Same test on an unparsed address; an address that does not parse is not own.
bool is_own_origin(std::string_view address);

}  // namespace quillory::config
