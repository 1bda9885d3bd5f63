/*
 * Tests parse_url, the URL origin and is_own_origin. Each parse case is checked on its serialised
 * href and host, then parsed again from that href to show that serialising is stable; failing
 * cases must give the listed error text. The origin test covers network and own-scheme addresses,
 * and the own-origin test shows that the check compares parsed scheme, host and port rather than
 * text prefixes.
 */
#include <quillory/config/url.h>

#include <gtest/gtest.h>

namespace qc = quillory::config;

namespace {

struct ParseCase {
  const char* input;
  const char* href;  // expected serialisation; nullptr when parsing fails
  const char* host_or_error;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ParsesOrFails) {
  const ParseCase& c = GetParam();
  qc::UrlParseResult r = qc::parse_url(c.input);
  if (c.href) {
    ASSERT_TRUE(r.url) << c.input << " -> " << r.error;
    EXPECT_EQ(r.url->href(), c.href);
    EXPECT_EQ(r.url->host.value_or("<none>"), c.host_or_error);
    // Serialising and parsing again is stable.
    auto again = qc::parse_url(r.url->href());
    ASSERT_TRUE(again.url);
    EXPECT_EQ(again.url->href(), c.href);
  } else {
    // gtest builds the streamed message only when the check fails, which is when r.url holds a
    // value.
    EXPECT_FALSE(r.url) << c.input << " parsed as " << r.url->href();
    EXPECT_EQ(r.error, c.host_or_error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseTest,
    testing::Values(
        // Hosts: case, trailing-domain tricks, user info.
        ParseCase{"HTTPS://WWW.Example.COM/Path", "https://www.example.com/Path", "www.example.com"},
        ParseCase{"https://x.gov.uk.evil.com/", "https://x.gov.uk.evil.com/", "x.gov.uk.evil.com"},
        ParseCase{"https://gov.uk@evil.com/", "https://gov.uk@evil.com/", "evil.com"},
        ParseCase{"https://a:b@c.gov.uk:443/p", "https://a:b@c.gov.uk/p", "c.gov.uk"},
        ParseCase{"https://us er@h/", "https://us%20er@h/", "h"},
        ParseCase{"http://a@b@c/", "http://a%40b@c/", "c"},
        ParseCase{"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        ParseCase{"https://EXA%4dPLE.com/", "https://example.com/", "example.com"},
        ParseCase{"https:\\\\evil.com\\a\\b", "https://evil.com/a/b", "evil.com"},
        ParseCase{"https:evil.com", "https://evil.com/", "evil.com"},
        ParseCase{"  \thttps://ex\nample.com/ \x01", "https://example.com/", "example.com"},
        // Ports: default elided, others kept.
        ParseCase{"http://h:80/", "http://h/", "h"},
        ParseCase{"https://h:443", "https://h/", "h"},
        ParseCase{"http://h:4100/x", "http://h:4100/x", "h"},
        ParseCase{"https://h:80/", "https://h:80/", "h"},
        ParseCase{"http://h:0080/", "http://h/", "h"},
        ParseCase{"http://h:/", "http://h/", "h"},
        ParseCase{"ws://h:80/", "ws://h/", "h"},
        // IPv4 in its many spellings, IPv6 compressed.
        ParseCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", "127.0.0.1"},
        ParseCase{"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
        ParseCase{"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
        ParseCase{"http://0300.0250.1.1./", "http://192.168.1.1/", "192.168.1.1"},
        ParseCase{"http://[0:0:0:0:0:0:0:1]:4100/", "http://[::1]:4100/", "[::1]"},
        ParseCase{"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]"},
        ParseCase{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]"},
        // Paths: dot segments, encoding; query and fragment.
        ParseCase{"https://h/a/./b/../c", "https://h/a/c", "h"},
        ParseCase{"https://h/a/%2e%2E/b/..", "https://h/", "h"},
        ParseCase{"https://h/a/b/%2e", "https://h/a/b/", "h"},
        ParseCase{"https://h/../../x", "https://h/x", "h"},
        ParseCase{"https://h/a b/{c}?q=1 2&'x'#f g`", "https://h/a%20b/%7Bc%7D?q=1%202&%27x%27#f%20g%60", "h"},
        ParseCase{"https://h/caf\xC3\xA9", "https://h/caf%C3%A9", "h"},
        ParseCase{"https://h?#", "https://h/?#", "h"},
        // Non-special schemes, including the program's own.
        ParseCase{"quillory://localhost/index.html", "quillory://localhost/index.html", "localhost"},
        ParseCase{"QUILLORY://LocalHost", "quillory://LocalHost", "LocalHost"},
        ParseCase{"quillory://localhost:81/", "quillory://localhost:81/", "localhost"},
        ParseCase{"mailto:a@b.c", "mailto:a@b.c", "<none>"},
        ParseCase{"javascript:alert(1)", "javascript:alert(1)", "<none>"},
        ParseCase{"file:///C:/x/../y", "file:///C:/y", ""},
        ParseCase{"file://localhost/etc", "file:///etc", ""},
        // Failures and their texts.
        ParseCase{"example.com/page", nullptr, "relative URL without a base"},
        ParseCase{"", nullptr, "relative URL without a base"},
        ParseCase{"/index.html", nullptr, "relative URL without a base"},
        ParseCase{"1http://h/", nullptr, "relative URL without a base"},
        ParseCase{"https:///path", "https://path/", "path"},  // slashes before the host are skipped
        ParseCase{"https://", nullptr, "empty host"},
        ParseCase{"https://?q", nullptr, "empty host"},
        ParseCase{"https://user@/", nullptr, "empty host"},
        ParseCase{"http://:80/", nullptr, "empty host"},
        ParseCase{"http://h:65536/", nullptr, "invalid port number"},
        ParseCase{"http://h:8o/", nullptr, "invalid port number"},
        ParseCase{"http://h:-1/", nullptr, "invalid port number"},
        ParseCase{"https://exa mple.com/", nullptr, "invalid domain character"},
        ParseCase{"https://a<b/", nullptr, "invalid domain character"},
        ParseCase{"https://a%25b/", nullptr, "invalid domain character"},
        ParseCase{"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
        ParseCase{"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
        ParseCase{"http://foo.09/", nullptr, "invalid IPv4 address"},
        ParseCase{"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
        ParseCase{"http://[1:2/", nullptr, "invalid IPv6 address"},
        ParseCase{"http://[::1.2.3]/", nullptr, "invalid IPv6 address"},
        ParseCase{"https://xn--a.com/", nullptr, "invalid international domain name"},
        ParseCase{"quillory://a b/", nullptr, "invalid domain character"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return "case" + std::to_string(info.index); });

TEST(UrlOrigin, TupleForNetworkSchemesAndOwnScheme) {
  struct {
    const char* input;
    const char* origin;
  } cases[] = {
      {"https://User:pw@X.gov.uk:443/a?b#c", "https://x.gov.uk"},
      {"http://h:4100/", "http://h:4100"},
      {"quillory://localhost/index.html", "quillory://localhost"},
      {"file:///etc/passwd", "null"},
      {"mailto:x@y", "null"},
  };
  for (const auto& c : cases) {
    auto r = qc::parse_url(c.input);
    ASSERT_TRUE(r.url) << c.input;
    EXPECT_EQ(r.url->origin(), c.origin) << c.input;
  }
}

TEST(UrlOwnOrigin, ComparesParsedSchemeHostAndPort) {
  struct {
    const char* address;
    bool own;
  } cases[] = {
      {"quillory://localhost/", true},
      {"quillory://localhost", true},
      {"QUILLORY://localhost/index.html?x#y", true},
      {"quillory://localhost.evil.com/", false},  // shares the text prefix only
      {"quillory://localhostx/", false},
      {"quillory://localhost:8080/", false},
      {"quillory://evil.com/localhost/", false},
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"quillory:localhost", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qc::is_own_origin(c.address), c.own) << c.address;
}

}  // namespace
