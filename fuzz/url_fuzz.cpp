// The address parser on any text: it never throws, and what it accepts
// serialises to an address that parses back to the same record and the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <quillory/config/url.h>

#include "check.h"

using quillory::config::parse_url;
using quillory::config::percent_decode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = percent_decode(input);
  FUZZ_CHECK(decoded.size() <= input.size(), input, decoded);

  const auto first = parse_url(input);
  FUZZ_CHECK(first.url.has_value() != !first.error.empty(), input, first.error);
  const bool own = quillory::config::is_own_origin(input);
  if (!first.url) {
    FUZZ_CHECK(!own, input, "own origin");
    return 0;
  }
  const auto& url = *first.url;
  FUZZ_CHECK(own == quillory::config::is_own_origin(url), input, url.href());

  const std::string href = url.href();
  for (char c : href) {
    const auto b = static_cast<unsigned char>(c);
    // The serialiser percent-encodes controls and every non-ASCII byte (an opaque path may keep spaces).
    FUZZ_CHECK(b >= 0x20 && b < 0x7f, input, href);
  }
  FUZZ_CHECK(!url.scheme.empty(), input, href);
  FUZZ_CHECK(href.starts_with(url.scheme + ":"), input, href);
  if (url.port) FUZZ_CHECK(url.port != quillory::config::default_port(url.scheme), input, href);
  (void)url.origin();

  const auto second = parse_url(href);
  FUZZ_CHECK(second.url.has_value(), href, second.error);
  FUZZ_CHECK(second.url->href() == href, href, second.url->href());
  FUZZ_CHECK(*second.url == url, input, href);
  FUZZ_CHECK(second.url->origin() == url.origin(), url.origin(), second.url->origin());
  return 0;
}
