// URL patterns against addresses. The input is "pattern\naddress"; without a
// line break the whole input is an address tried against the form window's
// grant patterns, whose matches must lie inside what each pattern names.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <quillory/config/url.h>
#include <quillory/config/url_pattern.h>

#include "check.h"

using quillory::config::parse_url;
using quillory::config::Url;
using quillory::config::UrlPattern;

namespace {

// The same verdict for the text, its parsed record and the record's serialisation.
bool consistent_match(const UrlPattern& pattern, std::string_view address) {
  const bool by_text = pattern.matches(address);
  const auto parsed = parse_url(address);
  if (!parsed.url) {
    FUZZ_CHECK(!by_text, pattern.source(), address);
    return false;
  }
  FUZZ_CHECK(by_text == pattern.matches(*parsed.url), pattern.source(), address);
  FUZZ_CHECK(by_text == pattern.matches(std::string_view(parsed.url->href())), pattern.source(), parsed.url->href());
  return by_text;
}

bool host_under(const Url& url, std::string_view domain) {
  if (!url.host) return false;
  const std::string& host = *url.host;
  return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

void grant_patterns(std::string_view address) {
  static const UrlPattern gov("https://*.gov.uk/*");
  static const UrlPattern any_http("http://*/*");
  static const UrlPattern sandbox("http://*:4100/*");
  const auto parsed = parse_url(address);

  if (consistent_match(gov, address)) {
    const Url& url = *parsed.url;
    FUZZ_CHECK(url.scheme == "https" && !url.port && host_under(url, "gov.uk"), address, url.href());
  }
  if (consistent_match(any_http, address)) {
    const Url& url = *parsed.url;
    FUZZ_CHECK(url.scheme == "http" && !url.port && url.host, address, url.href());
  }
  if (consistent_match(sandbox, address)) {
    const Url& url = *parsed.url;
    FUZZ_CHECK(url.scheme == "http" && url.port == 4100 && url.host, address, url.href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\n');
  if (cut == std::string_view::npos) {
    grant_patterns(input);
    return 0;
  }
  const std::string_view source = input.substr(0, cut);
  const std::string_view address = input.substr(cut + 1);
  try {
    const UrlPattern pattern(source);
    consistent_match(pattern, address);
  } catch (const std::invalid_argument&) {
    // A pattern that does not compile is refused with this error, and only with it.
  }
  return 0;
}
