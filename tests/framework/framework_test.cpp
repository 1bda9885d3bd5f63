// The framework's window registry, answers, event delivery and text helpers, over the fake backend.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillory/framework/app.h>
#include <quillory/framework/fake_backend.h>
#include <quillory/framework/text.h>

namespace quillory::framework {
namespace {

using namespace std::chrono_literals;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    AppBuilder builder;
    auto built = builder.build(config::build_app_context(config::AssetTable{}), fake_backend_factory(&fake_));
    app_ = std::move(built.app);
  }
  static WindowBuilder window(const std::string& label) {
    WindowBuilder b;
    b.label = label;
    b.content = WindowContent::External;
    b.url = "https://www.gov.uk/";
    return b;
  }
  FakeBackend* fake_ = nullptr;
  std::unique_ptr<App> app_;
};

TEST_F(Registry, ConcurrentCreationsOfOneLabelLetExactlyOneThrough) {
  std::atomic<int> made{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto error = app_->create_window(window("form"));
      if (!error) {
        ++made;
      } else {
        EXPECT_EQ(*error, "a window with label `form` already exists");
        ++refused;
      }
    });
  ASSERT_TRUE(fake_->pump_until([&] { return made + refused == 8; }));
  for (auto& t : threads) t.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(fake_->created.size(), 1u);
}

TEST_F(Registry, AFailedCreationFreesTheLabel) {
  fake_->fail_next_create = "no room";
  EXPECT_EQ(app_->create_window(window("form")), "no room");
  EXPECT_FALSE(app_->has_window("form"));
  EXPECT_EQ(app_->create_window(window("form")), std::nullopt);
  EXPECT_TRUE(app_->has_window("form"));
}

TEST_F(Registry, CloseIsPostedAndTheLabelIsFreedWhenTheWindowIsGone) {
  ASSERT_EQ(app_->create_window(window("form")), std::nullopt);
  app_->close_window("form");
  EXPECT_TRUE(app_->has_window("form"));  // not before the loop carries out the request
  EXPECT_TRUE(app_->window_closing("form"));
  EXPECT_FALSE(app_->wait_window_gone("form", 10ms));
  fake_->run_pending();
  EXPECT_TRUE(app_->wait_window_gone("form", 10ms));
}

TEST_F(Registry, PostedWorkRunsInTheOrderPosted) {
  ASSERT_EQ(app_->create_window(window("form")), std::nullopt);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(app_->evaluate_script("form", std::to_string(i)), std::nullopt);
  app_->close_window("form");
  EXPECT_EQ(app_->evaluate_script("form", "after close"), std::nullopt);
  fake_->run_pending();
  ASSERT_EQ(fake_->scripts.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fake_->scripts[i].second, std::to_string(i));
}

TEST(ResponderTest, AnswersOnce) {
  int calls = 0;
  std::string text;
  Responder r([&](bool ok, std::string body) {
    ++calls;
    text = (ok ? "ok " : "error ") + body;
  });
  r.reject("first");
  r.resolve(nullptr);
  r.reject("third");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "error first");
}

TEST(Text, CountsAndCutsByScalarValues) {
  struct Case {
    std::string text;
    std::size_t n;
    std::size_t count;
    std::string first;
  } cases[] = {
      {"", 3, 0, ""},
      {"abc", 2, 3, "ab"},
      {"a\u00e9\u4e2d\U0001F600b", 4, 5, "a\u00e9\u4e2d\U0001F600"},
      {"\xff\xfe" "a", 1, 3, "\xff"},          // each invalid byte counts as one
      {"\xf0\x9f\x98", 2, 3, "\xf0\x9f"},      // a cut-off sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(char_count(c.text), c.count);
    EXPECT_EQ(first_chars(c.text, c.n), c.first);
  }
}

TEST(Text, QuotesLikeDebugOutput) {
  EXPECT_EQ(debug_quote("plain 'text' \u00e9"), "\"plain 'text' \u00e9\"");
  EXPECT_EQ(debug_quote("\u200b\u2028\u00a0\x7f"), "\"\\u{200b}\\u{2028}\\u{a0}\\u{7f}\"");
  EXPECT_EQ(debug_quote("\xff"), "\"\\u{fffd}\"");
}

TEST(Text, IllFormedSequencesAreQuotedByteByByte) {
  // Each would decode to a character if read loosely; none is UTF-8, so each byte is one invalid character.
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"]\t\xc1\xa4", "\"]\\t\\u{fffd}\\u{fffd}\""},             // overlong "d"
      {"\xc0\x8a", "\"\\u{fffd}\\u{fffd}\""},                        // overlong line break
      {"\xe0\x81\x81", "\"\\u{fffd}\\u{fffd}\\u{fffd}\""},           // overlong "A", three bytes
      {"\xed\xa0\x80", "\"\\u{fffd}\\u{fffd}\\u{fffd}\""},           // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u{fffd}\\u{fffd}\\u{fffd}\\u{fffd}\""},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_quote(c.text), c.quoted);
    EXPECT_EQ(char_count(c.text), std::string_view(c.text).size());
  }
}

TEST(OwnOrigin, IndexIsServedAtTheRoot) {
  EXPECT_EQ(own_origin_url("index.html"), "quillory://localhost/");
  EXPECT_EQ(own_origin_url("/tour.html"), "quillory://localhost/tour.html");
}

}  // namespace
}  // namespace quillory::framework
