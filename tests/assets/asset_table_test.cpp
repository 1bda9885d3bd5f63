// The table class over hand-made entries: decoding, corrupt bodies, the
// fallback order, the missing-start-page answer and the content-type rules.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "quillory/config/asset_table.h"
#include "quillory/log/log.h"

namespace {

namespace fs = std::filesystem;
using quillory::config::AssetResponse;
using quillory::config::AssetTable;
using quillory::config::brotli_decompress;
using quillory::config::content_type_for;

// Compresses at quality 5 with a 22-bit window into a buffer sized by the encoder's worst-case
// bound. EXPECT_TRUE reports a failed compression without ending the test.
std::string br(std::string_view raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  // Returns a text that no header checked below equals, so a missing header fails with a readable
  // value.
  return "<none>";
}

TEST(BrotliDecompress, RoundTripsAcrossManySteps) {
  // A fixed seed makes the random, nearly incompressible bytes the same on every run.
  std::mt19937 rng(7);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string text;
  while (text.size() < 1'000'000) text += "function step(n) { return n * 2 + 1; }\n";
  for (const std::string* raw : {&noise, &text}) {
    auto out = brotli_decompress(br(*raw));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, *raw);
  }
  // Empty input must decode to an empty string, not to a missing value.
  EXPECT_EQ(brotli_decompress(br("")), "");
}

TEST(BrotliDecompress, BodiesThatDoNotDecodeToTheirEndAreRejected) {
  std::string text;
  while (text.size() < 20000) text += "abcdefghij0123456789";
  std::string good = br(text);
  // Each body must be refused: nothing at all, a stream cut in half or short by one byte, a
  // complete stream followed by extra bytes, and plain HTML.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"last byte missing", good.substr(0, good.size() - 1)},
      {"bytes after the end", good + "xyz"},
      {"not brotli", "<!DOCTYPE html><html></html>"},
  };
  for (const auto& [name, body] : cases) EXPECT_FALSE(brotli_decompress(body).has_value()) << name;
}

TEST(AssetTableFallback, EachStepInOrderAndCorruptBodiesCountAsMissing) {
  std::string good_form = br("<p>form page</p>");
  AssetTable table = AssetTable::from_compressed({
      {"/index.html", br("<html><body>start</body></html>")},
      {"/pip-form", "\x1b\xff\xff\xff corrupt"},  // does not decode: the next step is tried
      {"/pip-form.html", good_form},
      {"/guide/index.html", br("<div>guide</div>")},
      {"/broken.html", good_form.substr(0, good_form.size() - 2)},
      {"/café.html", br("<p>accent</p>")},
  });
  // A body that does not decode is reported like a missing entry, which lets respond move on to
  // its next candidate.
  EXPECT_FALSE(table.get("/pip-form").has_value());
  struct Case {
    const char* url;
    const char* body;
  };
  const Case cases[] = {
      {"quillory://localhost/pip-form", "<p>form page</p>"},
      {"quillory://localhost/guide", "<div>guide</div>"},
      {"quillory://localhost/broken", "<html><body>start</body></html>"},
      {"quillory://localhost/caf%C3%A9", "<p>accent</p>"},
      {"quillory://localhost/pip%2dform", "<p>form page</p>"},
      // Not an escape: kept as written, so the start page answers.
      {"quillory://localhost/pip%zzform", "<html><body>start</body></html>"},
  };
  for (const Case& c : cases) {
    AssetResponse r = table.respond(c.url);
    EXPECT_EQ(r.status, 200) << c.url;
    EXPECT_EQ(r.body, c.body) << c.url;
    // Every answer here is an HTML body, so the content type is text/html in each case.
    EXPECT_EQ(header(r, "Content-Type"), "text/html") << c.url;
  }
}

TEST(AssetTableFallback, WithoutStartPageAnswers500AndLogsTheError) {
  // The directory is emptied first, so records from an earlier run cannot satisfy the checks
  // below.
  fs::path dir = fs::path(::testing::TempDir()) / "assets-missing-start";
  fs::remove_all(dir);
  // install refuses when a logger is already present, so any logger left by another test is
  // removed first.
  quillory::log::reset_for_tests();
  ASSERT_EQ(quillory::log::Builder().level(quillory::log::Level::Info).file_output(dir, "Quillory").install(),
            std::nullopt);

  AssetTable table = AssetTable::from_compressed({{"/pip-form.html", br("<p>form</p>")}});
  // No entry matches and there is no start page to fall back to. The query and the double quote
  // show how each is treated.
  AssetResponse r = table.respond("quillory://localhost/no/such\"page?q=1");
  // Removing the logger closes the log file before it is read back, and keeps it from affecting
  // later tests.
  quillory::log::reset_for_tests();

  EXPECT_EQ(r.status, 500);
  // The body names the path without its leading slash or its query, and leaves the quote
  // unescaped.
  EXPECT_EQ(r.body, "asset not found: no/such\"page");
  EXPECT_EQ(header(r, "Content-Type"), "text/plain");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "quillory://localhost");

  std::ifstream in(dir / "Quillory.log");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string log = ss.str();
  // One error record in its structured form; the fallback records are below the level.
  EXPECT_NE(log.find("[ERROR] AssetNotFound(\"no/such\\\"page\")\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("fallback"), std::string::npos) << log;
  // Exactly one line is in the file: only the error record was written.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST(ContentType, SignaturesThenExtension) {
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  };
  // These strings are built with an explicit length because the signatures contain NUL bytes that
  // would end a C string early.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string ttf("\x00\x01\x00\x00\x00\x10", 6);
  const std::string ico("\x00\x00\x01\x00\x01\x00", 6);
  const Case cases[] = {
      // HTML signatures: leading white space, any letter case, then ">" or a space.
      {"a.js", "<!DOCTYPE html>\n<html>", "text/html"},
      {"a.js", " \t\r\n<HTML lang=en>", "text/html"},
      {"a.js", "<head>", "text/html"},
      {"a.js", "<script src=x>", "text/html"},
      {"a.js", "<iframe>", "text/html"},
      {"a.js", "<h1>x", "text/html"},
      {"a.js", "<div class=x>", "text/html"},
      {"a.js", "<font>", "text/html"},
      {"a.js", "<table>", "text/html"},
      {"a.js", "<a href=x>", "text/html"},
      {"a.js", "<style>", "text/html"},
      {"a.js", "<title>", "text/html"},
      {"a.js", "<b>", "text/html"},
      {"a.js", "<body>", "text/html"},
      {"a.js", "<br>", "text/html"},
      {"a.js", "<p>", "text/html"},
      {"a.js", "<!-- note -->", "text/html"},
      // Not followed by ">" or a space: not a signature.
      {"a.js", "<abbr>", "text/javascript"},
      {"a.js", "<html", "text/javascript"},
      {"a.js", "<!DOCTYPE svg>", "text/javascript"},
      {"a.txt", png, "image/png"},
      {"font", ttf, "application/font-sfnt"},
      {"font", "wOF2\x00\x01\x00\x00", "font/woff2"},
      {"x.bin", ico, "image/vnd.microsoft.icon"},
      // ".svg" is decided by its name, before any signature.
      {"icons/a.svg", "<!-- drawing --><svg/>", "image/svg+xml"},
      {"icons/a.svg", png, "image/svg+xml"},
      // The extension table.
      {"a.bin", "x", "application/octet-stream"},
      {"a.css", "x", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "x", "text/csv"},
      {"a.html", "x", "text/html"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.woff2", "x", "font/woff2"},
      {"a.js", "x", "text/javascript"},
      {"a.mjs", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "x", "video/mp4"},
      {"a.rtf", "x", "application/rtf"},
      {"a.svg", "x", "image/svg+xml"},
      {"a.txt", "x", "text/plain"},
      {"a.JS", "x", "text/html"},
      {"archive.tar.gz", "x", "text/html"},
      {"README", "x", "text/html"},
      {"dir.v2/file", "x", "text/html"},
  };
  // Signatures win over the extension except for .svg. Names with no listed extension, including
  // a.JS in upper case, archive.tar.gz, README and dir.v2/file, fall back to text/html.
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path << " " << c.body;
}

}  // namespace
