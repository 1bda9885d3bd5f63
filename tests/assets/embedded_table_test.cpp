// The table generated at build time from tests/fixtures/asset-kinds, and the
// application's own table generated from the configured front-end folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "quillory/config/asset_table.h"

namespace quillory::testing {
// Builds the table from the fixture folder; each FixtureTable test starts from a fresh copy held
// in its table member.
config::AssetTable fixture_asset_table();
}

namespace {

namespace fs = std::filesystem;
using quillory::config::AssetResponse;
using quillory::config::AssetTable;

// Reads the whole file in binary mode so its bytes compare exactly with the table's body, with no
// line-ending translation on Windows.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<none>";
}

class FixtureTable : public ::testing::Test {
 protected:
  AssetTable table = quillory::testing::fixture_asset_table();
  fs::path dir = QUILLORY_FIXTURE_DIR;
};

TEST_F(FixtureTable, EveryFileDecodesBackToItsBytes) {
  std::set<std::string> on_disk;
  // Each regular file's key is "/" plus its path relative to dir in forward-slash form, so
  // dir/static/js/a.js gives "/static/js/a.js"; the set of these keys must then equal the table's
  // keys, so the table holds neither fewer nor more entries than the folder.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/";
    key += fs::relative(entry.path(), dir).generic_string();
    on_disk.insert(key);
    auto body = table.get(key);
    ASSERT_TRUE(body.has_value()) << key;
    EXPECT_EQ(*body, read_file(entry.path())) << key;
  }
  auto keys = table.keys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), on_disk);
}

// compressed returns a view of the stored bytes, so equal data pointers show that these two files
// use one stored body, while index.html has its own.
TEST_F(FixtureTable, IdenticalFilesShareOneStoredBody) {
  auto a = table.compressed("/+not-found.html");
  auto b = table.compressed("/_sitemap.html");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->data(), b->data());
  EXPECT_EQ(a->size(), b->size());
  EXPECT_NE(table.compressed("/index.html")->data(), a->data());
}

// Keys match only as whole byte strings: no case folding, no added or dropped leading or trailing
// slash, and no directory prefix.
TEST_F(FixtureTable, LookupIsExactByteForByte) {
  for (std::string_view key : {"/INDEX.HTML", "index.html", "/index.htm", "/index.html/",
                               "/static/js", "", "/"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
  // A key with a trailing NUL must not match through a C-string comparison.
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
  // The first ten bytes spell "/index.htm", a prefix of a real key, and that prefix must not match
  // either.
  EXPECT_FALSE(table.get(std::string_view("/index.html", 10)).has_value());
}

// script_hashes holds one quoted sha256 entry per script file in sorted order, and
// inline_script_hashes is empty for this fixture.
TEST_F(FixtureTable, ScriptHashesCoverEveryScriptSorted) {
  EXPECT_EQ(table.script_hashes(), (std::vector<std::string>{
                                       "'sha256-k0b8XhYBzMX24OD7F3hSHK7IB3xN1IF/VcBOzn9ehMw='",
                                       "'sha256-pfyFUsDDS7FNTNxBT8tbiTJExULXVuAcAV4SpaatMeU='",
                                   }));
  EXPECT_TRUE(table.inline_script_hashes().empty());
}

TEST_F(FixtureTable, AnswersRequestsByPathFallbackAndKind) {
  struct Case {
    const char* url;
    const char* file;  // whose bytes make the body
    const char* type;
  };
  const Case cases[] = {
      {"quillory://localhost/index.html", "index.html", "text/html"},
      {"quillory://localhost/", "index.html", "text/html"},
      {"quillory://localhost", "index.html", "text/html"},
      {"quillory://localhost/pip-form", "pip-form.html", "text/html"},
      {"quillory://localhost/pip-form/", "pip-form.html", "text/html"},
      {"quillory://localhost/pip-form.html?x=1#top", "pip-form.html", "text/html"},
      {"quillory://localhost/pip-form#a?b", "pip-form.html", "text/html"},
      {"quillory://localhost/pip%2Dform", "pip-form.html", "text/html"},
      {"quillory://localhost/guide", "guide/index.html", "text/html"},
      {"quillory://localhost/guide/", "guide/index.html", "text/html"},
      {"quillory://localhost/no-such-route", "index.html", "text/html"},
      // A missing script falls back to the page, which is recognised as HTML by its bytes.
      {"quillory://localhost/missing.js", "index.html", "text/html"},
      {"quillory://localhost/static/js/entry-0123456789abcdef0123456789abcdef.js",
       "static/js/entry-0123456789abcdef0123456789abcdef.js", "text/javascript"},
      {"quillory://localhost/static/.routes.json", "static/.routes.json", "application/json"},
      {"quillory://localhost/favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
      {"quillory://localhost/assets/images/back-icon-0123456789abcdef0123456789abcdef.png",
       "assets/images/back-icon-0123456789abcdef0123456789abcdef.png", "image/png"},
      {"quillory://localhost/assets/fonts/symbols-0123456789abcdef0123456789abcdef.ttf",
       "assets/fonts/symbols-0123456789abcdef0123456789abcdef.ttf", "application/font-sfnt"},
      {"quillory://localhost/assets/fonts/symbols-0123456789abcdef0123456789abcdef.woff2",
       "assets/fonts/symbols-0123456789abcdef0123456789abcdef.woff2", "font/woff2"},
      // The drawing begins with a comment that looks like HTML; ".svg" wins.
      {"quillory://localhost/assets/logo.svg", "assets/logo.svg", "image/svg+xml"},
      {"quillory://localhost/data/notes.txt", "data/notes.txt", "text/plain"},
      {"quillory://localhost/data/empty.bin", "data/empty.bin", "application/octet-stream"},
      {"quillory://localhost/+not-found.html", "_sitemap.html", "text/html"},
      // Back-slashes count as "/".
      {"quillory://localhost/guide\\index.html", "guide/index.html", "text/html"},
      // Not the own origin: the path is empty, so the start page is served.
      {"https://localhost/pip-form", "index.html", "text/html"},
      {"quillory://localhost.example/pip-form", "index.html", "text/html"},
      {"quillory://localhost:8080/pip-form", "index.html", "text/html"},
      {"quillory://localhostpip-form", "index.html", "text/html"},
  };
  // For each address, respond must give status 200, the bytes of the listed fixture file, its
  // content type and the own-origin CORS header; the fallback cases show that routes without a
  // file, trailing slashes, queries, fragments and percent-escapes resolve to the files listed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    AssetResponse r = table.respond(c.url);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, read_file(dir / c.file));
    EXPECT_EQ(header(r, "Content-Type"), c.type);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "quillory://localhost");
    // No header name, in any letter case, may contain "content-security-policy".
    for (const auto& [name, value] : r.headers) {
      std::string lower = name;
      // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(lower.find("content-security-policy"), std::string::npos);
    }
  }
}

// Invalid UTF-8 sequences in the legacy page come back as U+FFFD, encoded EF BF BD, while the
// valid text around them is unchanged.
TEST_F(FixtureTable, PagesAreServedAsUtf8WithReplacements) {
  AssetResponse r = table.respond("quillory://localhost/legacy");
  EXPECT_EQ(r.body, "<p>caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD ok</p>\n");
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
}

TEST(EmbeddedFrontEnd, ServesItsStartPage) {
  AssetTable table = quillory::config::embedded_asset_table();
  ASSERT_TRUE(table.get("/index.html").has_value());
  AssetResponse r = table.respond("quillory://localhost/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, *table.get("/index.html"));
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
  for (std::string_view key : table.keys()) EXPECT_TRUE(table.get(key).has_value()) << key;
}

}  // namespace
