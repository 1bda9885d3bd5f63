#include <quillory/config/glob.h>
#include <quillory/config/url_pattern.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qc = quillory::config;

namespace {

struct MatchCase {
  const char* pattern;
  const char* address;
  bool matches;
};

class PatternMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatchTest, Matches) {
  const MatchCase& c = GetParam();
  qc::UrlPattern pattern(c.pattern);
  EXPECT_EQ(pattern.matches(std::string_view(c.address)), c.matches) << c.pattern << " vs " << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    CompileRules, PatternMatchTest,
    testing::Values(
        // "*" in the host crosses dots but needs the dot before the domain.
        MatchCase{"https://*.gov.uk/*", "https://www.gov.uk/", true},
        MatchCase{"https://*.gov.uk/*", "https://a.b.c.gov.uk/x/y?z#w", true},
        MatchCase{"https://*.gov.uk/*", "https://gov.uk/", false},
        MatchCase{"https://*.gov.uk/*", "https://.gov.uk/", false},
        MatchCase{"https://*.gov.uk/*", "https:.gov.uk/**https:x", false},
        MatchCase{"https://*.gov.uk/*", "https://a..gov.uk/", false},
        MatchCase{"https://*.gov.uk/*", "https://..gov.uk/", false},
        MatchCase{"https://:sub.gov.uk/*", "https://.gov.uk/", false},
        MatchCase{"http://*/*", "http://a..b/", false},
        MatchCase{"https://*.gov.uk/*", "https://evilgov.uk/", false},
        MatchCase{"https://*.gov.uk/*", "https://x.gov.uk.evil.com/", false},
        MatchCase{"https://*.gov.uk/*", "https://gov.uk@evil.com/", false},
        MatchCase{"https://*.gov.uk/*", "https://evil.com/?.gov.uk", false},
        MatchCase{"https://*.gov.uk/*", "https://WWW.GOV.UK/", true},
        MatchCase{"https://*.gov.uk/*", "http://www.gov.uk/", false},
        // A host without a port admits only the default port, written or not.
        MatchCase{"https://*.gov.uk/*", "https://www.gov.uk:443/", true},
        MatchCase{"https://*.gov.uk/*", "https://www.gov.uk:8443/", false},
        MatchCase{"http://*/*", "http://localhost/", true},
        MatchCase{"http://*/*", "http://127.0.0.1:80/a", true},
        MatchCase{"http://*/*", "http://127.0.0.1:8080/a", false},
        MatchCase{"http://*:4100/*", "http://127.0.0.1:4100/sandbox-access", true},
        MatchCase{"http://*:4100/*", "http://127.0.0.1/", false},
        MatchCase{"https://h:443/*", "https://h/", true},
        // Missing or empty path, query and fragment accept anything.
        MatchCase{"https://h", "https://h/deep/path?q#f", true},
        MatchCase{"https://h/", "https://h/deep", true},
        MatchCase{"https://h/a/*", "https://h/a/b/c", true},
        MatchCase{"https://h/a/*", "https://h/b", false},
        MatchCase{"https://h/a?x=1", "https://h/a?x=1#f", true},
        MatchCase{"https://h/a?x=1", "https://h/a?x=2", false},
        MatchCase{"https://h/a#top", "https://h/a#bottom", false},
        // Named groups stay within one label or segment.
        MatchCase{"https://:sub.gov.uk/*", "https://www.gov.uk/", true},
        MatchCase{"https://:sub.gov.uk/*", "https://a.b.gov.uk/", false},
        MatchCase{"https://h/:id/edit", "https://h/42/edit", true},
        MatchCase{"https://h/:id/edit", "https://h/4/2/edit", false},
        // User info: unnamed means any.
        MatchCase{"https://*.gov.uk/*", "https://user:pw@www.gov.uk/", true},
        MatchCase{"https://me@h/*", "https://you@h/", false},
        // Escapes make "*" literal.
        MatchCase{"https://h/\\*", "https://h/*", true},
        MatchCase{"https://h/\\*", "https://h/x", false},
        // Runs of "*" and named groups: each split of the text is tried once, so a
        // miss is found quickly (trying every split again would not end in time).
        MatchCase{"https://h/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "https://h/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        MatchCase{"https://h/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "https://h/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
        MatchCase{"https://h/x/:a:b:c:d:e:f:g:h:i:j:k:l/y", "https://h/x/zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz/z", false},
        MatchCase{"https://h/x/:a:b:c:d:e:f:g:h:i:j:k:l/y", "https://h/x/zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz/y", true},
        MatchCase{"https://h/x/:a:b:c/y", "https://h/x/zz/y", false},
        // A test that cannot be carried out is no match.
        MatchCase{"http://*/*", "not an address", false},
        MatchCase{"http://*/*", "http://[::1/", false},
        MatchCase{"http://*/*", "", false},
        // data: patterns: written out in full they hold the comma; a wildcard may stand for it.
        MatchCase{"data:text/plain,hi", "data:text/plain,hi", true},
        MatchCase{"data:text/plain*", "data:text/plain,hi", true},
        MatchCase{"data:text/plain,hi", "data:text/plain,ho", false}),
    [](const testing::TestParamInfo<MatchCase>& info) { return "case" + std::to_string(info.index); });

TEST(UrlPatternCompile, RefusesWhatItCannotMatch) {
  const char* bad[] = {
      "*.gov.uk",            // no scheme: needs a base
      "/path",               // relative
      "https:///x",          // empty host
      "https://h:8o/",       // port not digits
      "https://(a|b).com/",  // regular-expression group
      "https://{a}.com/",    // group braces
      "https://h/:id?",      // modifier
      "https://h/*+",        // modifier
      "https://a b/",        // forbidden host character
      "https://h/\\",        // trailing escape
      "https://h/a\\?b",     // escaped "?": a path never holds one
      "https://h/x?q=\\?",   // ... nor is one needed in the query
      "data:foobar",         // a data: address without its comma
      "DATA:text/plain",     // ... whatever the scheme's case
  };
  for (const char* source : bad) {
    try {
      qc::UrlPattern p(source);
      ADD_FAILURE() << source << " compiled";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(source), std::string::npos) << e.what();
    }
  }
}

TEST(Glob, MatchesWholeLabelCaseSensitively) {
  struct {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},   {"main", "Main", false},  {"main", "main2", false}, {"main", "mai", false},
      {"form", "form", true},   {"*", "", true},          {"*", "anything", true},  {"f*m", "form", true},
      {"f*m", "forms", false},  {"f?rm", "farm", true},   {"f?rm", "frm", false},   {"[fm]*", "main", true},
      {"[!fm]*", "main", false}, {"w[0-9]", "w7", true},  {"w[0-9]", "wx", false},  {"\\*", "*", true},
      {"\\*", "a", false},      {"*-*", "a-b-c", true},   {"a*b*c", "abxbyc", true}, {"a*b*c", "acb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qc::Glob(c.pattern).matches(c.label), c.matches) << c.pattern << " " << c.label;
  EXPECT_THROW(qc::Glob("[abc"), std::invalid_argument);
  EXPECT_THROW(qc::Glob("ab\\"), std::invalid_argument);
}

}  // namespace
