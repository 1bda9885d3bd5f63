// The framework's window registry, answers, event delivery and text helpers, over the fake backend.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillory/framework/app.h>
#include <quillory/framework/fake_backend.h>
#include <quillory/framework/json_text.h>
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
  // Hands `message` to the app as the page `page` in the window `label` posts it; gives the
  // answer, "ok <value>" or "error <text>", or "none" while the call is held back.
  std::string send(const BridgeMessage& message, const std::string& label = "main",
                   const std::string& page = "quillory://localhost/") {
    // Kept apart: a call held back is answered after this returns.
    auto answer = std::make_shared<std::string>("none");
    app_->handle_bridge_message(label, page, message, Responder([answer](bool ok, std::string body) {
                                  *answer = (ok ? "ok " : "error ") + body;
                                }));
    return *answer;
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

TEST_F(Registry, ACloseAskedForWhileTheWindowIsBeingMadeClosesIt) {
  // The close request is carried out by the loop before the engine has made the
  // window, so that it finds nothing to close.
  fake_->on_create = [&](const WindowBuilder&) {
    app_->close_window("form");
    fake_->run_pending();
  };
  ASSERT_EQ(app_->create_window(window("form")), std::nullopt);
  fake_->on_create = nullptr;
  fake_->run_pending();
  ASSERT_EQ(fake_->created.size(), 1u);
  EXPECT_FALSE(fake_->created[0].open);
  EXPECT_FALSE(app_->has_window("form"));
}

// A page in `main` that subscribes through the bridge.
class Listening : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    WindowBuilder main = window("main");
    ASSERT_EQ(app_->create_window(main), std::nullopt);
  }
  // Gives the answer: "ok <value>" or "error <text>".
  std::string send(const std::string& command, const nlohmann::json& args) {
    return send_text(command, args.dump());
  }
  std::string send_text(const std::string& command, const std::string& args_json) {
    return Registry::send(PostedMessage(app_->bridge_key(), command, args_json));
  }
  std::string listen(const std::string& event, std::int64_t id) {
    return send("plugin:event|listen", {{"event", event}, {"handler", id}});
  }
  // Scripts that delivered `event` to the page.
  std::size_t delivered(const std::string& event) {
    app_->emit_to("main", event, "1");
    fake_->run_pending();
    std::size_t n = 0;
    for (const auto& [label, script] : fake_->scripts) n += script.find("\"" + event + "\"") != std::string::npos;
    return n;
  }
};

TEST_F(Listening, WhatAPageCanMakeTheShellKeepIsBounded) {
  EXPECT_EQ(listen(std::string(kMaxEventNameBytes, 'e'), 1), "ok 1");
  EXPECT_EQ(listen(std::string(kMaxEventNameBytes + 1, 'e'), 2),
            "error invalid args `event` for command `plugin:event|listen`: an event name has at most 256 bytes");
  EXPECT_THAT(listen(std::string(1 << 20, 'e'), 3), ::testing::StartsWith("error bridge message refused: "));
  for (std::int64_t id = 2; id <= static_cast<std::int64_t>(kMaxListenersPerPage); ++id)
    ASSERT_EQ(listen("form-load", id), "ok " + std::to_string(id));
  EXPECT_EQ(listen("form-load", 9999), "error too many event listeners on this page: at most 256");
  // Subscribing again to what is already kept adds nothing and is answered as before.
  EXPECT_EQ(listen("form-load", 2), "ok 2");
  // Ending one subscription makes room for another.
  EXPECT_EQ(send("plugin:event|unlisten", {{"event", "form-load"}, {"eventId", 2}}), "ok null");
  EXPECT_EQ(listen("form-message", 9999), "ok 9999");
  // A new document starts with none.
  fake_->page_load("main", PageLoad::Event::Started, "quillory://localhost/");
  fake_->commit("main");
  EXPECT_EQ(listen("form-load", 10000), "ok 10000");
}

TEST_F(Listening, ListenersGoWhenTheLoadCommitsNotWhenItStarts) {
  ASSERT_EQ(listen("form-load", 1), "ok 1");
  fake_->page_load("main", PageLoad::Event::Started, "quillory://localhost/next");
  EXPECT_EQ(delivered("form-load"), 1u);  // the old page still shows and listens
  fake_->commit("main");
  EXPECT_EQ(delivered("form-load"), 1u);  // nothing more delivered
  // A load that finishes without a separate commit has committed on its way.
  ASSERT_EQ(listen("form-message", 2), "ok 2");
  fake_->page_load("main", PageLoad::Event::Started, "quillory://localhost/again");
  fake_->page_load("main", PageLoad::Event::Finished, "quillory://localhost/again");
  EXPECT_EQ(delivered("form-message"), 0u);
}

TEST_F(Listening, AMessageWithALoneSurrogateIsCarriedWhole) {
  // The page's JSON text holds a lone high surrogate, escaped.
  ASSERT_EQ(send_text("plugin:event|listen", R"({"event":"a\ud800b","handler":1})"), "ok 1");
  // The name was made well-formed: it is heard under its replaced name.
  EXPECT_EQ(delivered("a\xEF\xBF\xBD" "b"), 1u);
}

TEST(JsonText, MakesJsonTextWellFormed) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text is kept", R"({"a":"x\u00e9\n"})", R"({"a":"x\u00e9\n"})"},
      {"a pair is kept", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {"a lone high surrogate", R"(["a\ud800b"])", R"(["a\ufffdb"])"},
      {"a lone low surrogate", R"(["a\uDC00"])", R"(["a\ufffd"])"},
      {"a high one before another high one", R"(["\ud800\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {"at the very end", R"(\ud800)", R"(\ufffd)"},
      {"an escaped backslash is not an escape", R"(["\\ud800"])", R"(["\\ud800"])"},
      {"UTF-8 is kept", "[\"\xC3\xA9\xF0\x9F\x98\x80\"]", "[\"\xC3\xA9\xF0\x9F\x98\x80\"]"},
      {"an encoded lone surrogate is one replacement", "[\"a\xED\xA0\x80z\"]", "[\"a\xEF\xBF\xBDz\"]"},
      {"each stray byte is replaced", "[\"\xFF\x80\"]", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
      {"a cut-off sequence is one replacement", "[\"\xF0\x9F\x98\"]", "[\"\xEF\xBF\xBD\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(well_formed_json(c.in), c.out);
  }
}

TEST(JsonText, ReadsJsonAsTheLibraryReadsItsWellFormedText) {
  const std::string texts[] = {
      R"({"a":"x\u00e9\n","b":[1,-0,2.5e3,18446744073709551615,18446744073709551616,-9223372036854775809]})",
      R"( { "k" : [ true , false , null , {} , [] ] } )", R"({"a":1,"a":2})", R"("\"\\\/\b\f\n\r\t")",
      R"(["\ud83d\ude00","a\ud800b","\udc00","\ud800\ud83d\ude00","\u0000"])",
      "[\"\xC3\xA9\xF0\x9F\x98\x80\"]", "[\"a\xED\xA0\x80z\xFF\x80\xF0\x9F\x98\"]", "\xEF\xBB\xBF[1]", "0", std::string("[1] \0x]", 6),
      // Numbers, each of the kind the library gives it (top level: its type is compared too):
      "-0", "-0.0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "0.1", "1E+2", "1e-2", "2.2250738585072014e-308", "4.9e-324", "1e400", "-1e400",
      "1e-400", "123456789012345678901234567890.5e-3",
      // Refused alike:
      "", " ", "[1,]", "[,1]", "{\"a\" 1}", "{1:2}", "[01]", "[1.]", "[.5]", "[+1]", "[1e]", "[-]", "tru", "nullx",
      "[1 2]", "[\"a\nb\"]", "[\"\\x\"]", "[\"\\u12G4\"]", "[\"\\\xC3\xA9\"]", "[\"open", "[1]]", "{\"a\":1",
      std::string("[1,\0]", 5), "\xEF\xBB[1]", "\xFF[1]", "[\"a\"\xFF]", "\\ud800",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto expected = nlohmann::json::parse(well_formed_json(text), nullptr, false);
    const auto read = read_json(text);
    ASSERT_EQ(read.has_value(), !expected.is_discarded());
    if (read) {
      EXPECT_EQ(read->dump(), expected.dump());
      EXPECT_EQ(read->type(), expected.type());
    }
  }
}

TEST(JsonText, WritesJsonStringsAsTheLibraryDoes) {
  for (std::string text : {std::string("plain"), std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f"),
                           std::string("\xC3\xA9\xF0\x9F\x98\x80 \xE2\x80\xA8"), std::string("\0", 1)}) {
    std::string out = "<";
    append_json_string(out, text);
    std::string expected = "<";
    expected += nlohmann::json(text).dump();
    EXPECT_EQ(out, expected);
  }
  std::string out;
  append_json_string(out, "a\xFF" "b");
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonText, MeasuresNestingOnTheBareText) {
  struct Case {
    std::string text;
    std::size_t levels;
    bool deeper;
  } cases[] = {
      {"[]", 0, true},
      {"[]", 1, false},
      {"{\"a\":[{}]}", 2, true},
      {"{\"a\":[{}]}", 3, false},
      {"[[],[],[]]", 2, false},  // depth, not count
      {"[\"[[[[\"]", 1, false},   // brackets in strings are text
      {"[\"\\\"[[[\"]", 1, false},  // so are they after an escaped quote
      {"[\"\\\\\",[[]]]", 2, true},  // an escaped backslash ends no string
      {"]]]][[", 1, true},  // whatever the text, without underflow
      {std::string(64, '[') + std::string(64, ']'), 64, false},
      {std::string(65, '['), 64, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_nested_deeper_than(c.text, c.levels), c.deeper);
  }
}

// Bridge messages against per-command limits, with a handler that answers each
// call with its arguments, or keeps its answer back while `hold_` is set.
class Limits : public Registry {
 protected:
  void SetUp() override {
    MessageLimits limits;
    limits.commands = {{"inject_form", 1 << 20}, {"page_message", 2 << 20}};
    limits.other_commands = 1000;
    limits.feeds = {{"page_message", "main"}};
    AppBuilder builder;
    builder.invoke_handler(
        [this](App& app, Invoke& invoke) {
          ++handled_;
          if (invoke.command == "page_message") {
            (void)app.emit_text_to("main", "form-message", invoke.args.dump());
          } else if (hold_) {
            held_.push_back(invoke.responder);
            return true;
          }
          invoke.responder.resolve(invoke.args);
          return true;
        },
        limits);
    app_ = builder.build(config::build_app_context(config::AssetTable{}), fake_backend_factory(&fake_)).app;
    ASSERT_EQ(app_->create_window(window("main")), std::nullopt);
    ASSERT_EQ(app_->create_window(window("form")), std::nullopt);
  }
  // A keyed call of `command` whose arguments nest `depth` arrays, padded to a body of `size` bytes.
  PostedMessage message(const std::string& command, std::size_t size, std::size_t depth = 0) {
    std::string args = R"({"deep":)" + std::string(depth, '[') + "0" + std::string(depth, ']') + R"(,"pad":""})";
    if (args.size() < size) args.insert(args.size() - 2, size - args.size(), 'x');
    return PostedMessage(app_->bridge_key(), command, args);
  }
  int handled_ = 0;
  bool hold_ = false;
  std::vector<Responder> held_;
};

TEST_F(Limits, EachCommandTakesMessagesUpToItsOwnLimit) {
  struct Case {
    PostedMessage message;
    std::string answer;  // how it starts
  } cases[] = {
      {message("inject_form", 1 << 20), "ok {\"deep\":"},
      {message("inject_form", (1 << 20) + 1),
       "error bridge message refused: at least 1048577 bytes, more than command `inject_form` takes (1048576 bytes)"},
      {message("close_form", 1000), "ok {\"deep\":"},
      {message("close_form", 1001),
       "error bridge message refused: at least 1001 bytes, more than command `close_form` takes (1000 bytes)"},
      // Within the limit in UTF-16 code units, over it in UTF-8 bytes: counted before it is read.
      {PostedMessage(app_->bridge_key(), "close_form", [] {
         std::string text = "\"";
         for (int i = 0; i < 500; ++i) text += "\xC3\xA9";
         return text + "\"";
       }()),
       "error bridge message refused: at least 1002 bytes, more than command `close_form` takes (1000 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_THAT(send(c.message), ::testing::StartsWith(c.answer));
  }
  EXPECT_EQ(handled_, 2);
}

// A call that its key, its grant or its command's limit refuses is refused before
// its body is read: the body's text is never copied, let alone parsed.
TEST_F(Limits, RefusedCallsAreRefusedBeforeTheirBodyIsRead) {
  const std::string body(1 << 21, ' ');
  // 400 characters of three bytes each.
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\u20ac";
  const std::string form_page = "https://www.gov.uk/";
  struct Case {
    const char* name;
    PostedMessage message;
    std::string label;
    std::string answer;
  } cases[] = {
      {"no key", PostedMessage({{"cmd", "inject_form"}, {"args", body}}), "main",
       "error Command inject_form not allowed by ACL"},
      {"a wrong key", PostedMessage(std::string(32, '0'), "inject_form", body), "main",
       "error Command inject_form not allowed by ACL"},
      {"not granted", PostedMessage(app_->bridge_key(), "inject_form", body), "form",
       "error Command inject_form not allowed by ACL"},
      {"over its command's limit", PostedMessage(app_->bridge_key(), "close_form", body), "main",
       "error bridge message refused: at least 2097152 bytes, more than command `close_form` takes (1000 bytes)"},
      {"over its command's limit in bytes, not in the page's characters", PostedMessage(app_->bridge_key(), "close_form", euros),
       "main", "error bridge message refused: at least 1200 bytes, more than command `close_form` takes (1000 bytes)"},
      {"a body that is not a string", PostedMessage({{"key", app_->bridge_key()}, {"cmd", "close_form"}, {"args", std::nullopt}}),
       "main", "error invalid bridge message"},
      {"a name longer than any command's", PostedMessage(app_->bridge_key(), std::string(kMaxCommandNameBytes + 1, 'c'), "{}"),
       "main", "error invalid bridge message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.message, c.label, c.label == "main" ? "quillory://localhost/" : form_page), c.answer);
    EXPECT_EQ(c.message.reads("args"), 0);
  }
  EXPECT_EQ(handled_, 0);
}

TEST_F(Limits, DeepMessagesAreRefusedBeforeTheyAreParsed) {
  // The arguments' own object is one level.
  EXPECT_THAT(send(message("inject_form", 0, kMaxBridgeMessageDepth - 1)), ::testing::StartsWith("ok {\"deep\":[[["));
  const std::string refused = "error bridge message refused: nested more than 64 levels deep";
  EXPECT_EQ(send(message("inject_form", 0, kMaxBridgeMessageDepth)), refused);
  // Deep enough to overflow the stack of anything that recursed on it.
  EXPECT_EQ(send(message("inject_form", 0, 200000)), refused);
  EXPECT_EQ(send(PostedMessage(app_->bridge_key(), "inject_form", std::string(500000, '['))), refused);
  EXPECT_EQ(handled_, 1);
}

// The calls a page has in flight, and the bodies they hold, are bounded; a call
// past the bound is refused at once, and one answered makes room for the next.
TEST_F(Limits, CallsInFlightAreBoundedPerPage) {
  hold_ = true;
  for (std::size_t i = 0; i < kMaxCallsInFlight; ++i) ASSERT_EQ(send(message("close_form", 10)), "none");
  PostedMessage past = message("close_form", 10);
  EXPECT_EQ(send(past), "error too many calls in flight from this page: at most 32");
  EXPECT_EQ(past.reads("cmd") + past.reads("key") + past.reads("args"), 0);
  // Another page's calls are its own.
  EXPECT_THAT(send(message("close_form", 10), "form", "https://www.gov.uk/"), ::testing::StartsWith("error Command"));
  held_.front().resolve(nullptr);
  EXPECT_EQ(send(message("close_form", 10)), "none");
  for (const auto& responder : held_) responder.resolve(nullptr);
  held_.clear();

  // Bodies: as many bytes as the page may hold, and one more is refused before it is read.
  const std::size_t body = 1 << 20;
  for (std::size_t i = 0; i < kMaxBodyBytesInFlight / body; ++i) ASSERT_EQ(send(message("inject_form", body)), "none");
  PostedMessage more = message("inject_form", 1);
  EXPECT_EQ(send(more), "error too much in flight from this page: its calls hold at most 16777216 bytes");
  EXPECT_EQ(more.reads("args"), 0);
  held_.back().reject("done");
  EXPECT_EQ(send(message("inject_form", body)), "none");
}

// Page messages become events that wait to run in `main`: at the bound a page's
// call is refused at once, and the refusals of one burst are logged as one
// warning once `main` has caught up.
TEST_F(Limits, WhatWaitsForMainIsBounded) {
  ASSERT_EQ(send(PostedMessage(app_->bridge_key(), "plugin:event|listen", R"({"event":"form-message","handler":1})")),
            "ok 1");
  fake_->pages_busy = true;
  auto post = [&](std::size_t size) {
    PostedMessage posted(app_->bridge_key(), "page_message", R"({"message":")" + std::string(size, 'm') + "\"}");
    std::string answer = send(posted, "form", "https://www.gov.uk/");
    fake_->run_pending();
    return std::make_pair(answer, posted.reads("args"));
  };
  const std::string busy =
      "error refused: window main is busy with earlier messages (at most 16 messages or 4194304 bytes wait for it)";
  for (std::size_t i = 0; i < kMaxQueuedEvents; ++i) ASSERT_EQ(post(10).first, "ok {\"message\":\"mmmmmmmmmm\"}");
  EXPECT_EQ(post(10), std::make_pair(busy, 0));
  EXPECT_EQ(post(10), std::make_pair(busy, 0));
  // One script run makes room for one message; the burst goes on meanwhile.
  EXPECT_EQ(fake_->finish_scripts(1), 1u);
  EXPECT_THAT(post(10).first, ::testing::StartsWith("ok"));
  EXPECT_EQ(post(10).second, 0);
  EXPECT_EQ(fake_->finish_scripts(), kMaxQueuedEvents);
  // Bytes are bounded as well as messages.
  for (std::size_t i = 0; i < 4; ++i) ASSERT_THAT(post(1 << 20).first, ::testing::StartsWith("ok"));
  EXPECT_EQ(post(10).first, busy);
  EXPECT_EQ(fake_->finish_scripts(), 4u);
  EXPECT_THAT(post(10).first, ::testing::StartsWith("ok"));
  fake_->finish_scripts();
  EXPECT_EQ(fake_->scripts.size(), kMaxQueuedEvents + 6);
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
