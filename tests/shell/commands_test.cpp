// The four form-window commands, the hooks of the window `form` and their log
// lines, over the fake backend.
#include "shell_fixture.h"

#include <gmock/gmock.h>

namespace quillory::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Commands : public ShellFixture {
 protected:
  // The arguments of open_form for `url`, for the one account of these tests.
  static nlohmann::json open_args(const std::string& url, const std::string& init = "") {
    return {{"url", url}, {"initScript", init}, {"account", "07700900001"}};
  }

  // Opens the window `form` at `url` from the own page in `main`.
  void open(const std::string& url, const std::string& init = "window.init = 1") {
    auto answer = main_call("open_form", open_args(url, init));
    ASSERT_TRUE(answer.ok) << answer.text;
    ASSERT_EQ(answer.text, "null");
  }
};

TEST_F(Commands, CloseWithoutWindowAnswersNullAndLogsNothing) {
  auto answer = main_call("close_form");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_THAT(log_lines(), IsEmpty());
}

TEST_F(Commands, InjectWithoutWindowIsRefusedSilently) {
  auto answer = main_call("inject_form", {{"script", "alert(1)"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "the form window is closed");
  EXPECT_THAT(log_lines(), IsEmpty());
  EXPECT_THAT(scripts_in("form"), IsEmpty());
}

// Scripts carry the claimant's answers (fill actions, evidence files as Base64):
// the log holds a script's length in characters and nothing of its text.
TEST_F(Commands, InjectLogsOnlyTheScriptsLength) {
  struct Case {
    const char* name;
    std::string script;
    std::string logged;
  } cases[] = {
      {"empty", "", "inject_form: 0 chars"},
      {"an NI number in a selector at the start",
       R"(document.querySelector("input[value='QQ123456C']").click();)", "inject_form: 59 chars"},
      {"a condition's name in a fill action",
       R"(([{"do":"fill","selector":"#condition-name","value":"Fibromyalgia"}]);)", "inject_form: 70 chars"},
      {"an evidence file's name, a line break and a character outside the BMP",
       "upload(\"letter-from-Dr-Okafor.pdf\")\n\U0001F600", "inject_form: 37 chars"},
  };
  open("https://www.gov.uk/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->scripts.clear();
    auto before = log_lines().size();
    auto answer = main_call("inject_form", {{"script", c.script}});
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "[app_lib][INFO] " + c.logged);
    EXPECT_THAT(scripts_in("form"), ElementsAre(c.script));
  }
}

TEST_F(Commands, InjectThatCannotBeHandedOverLogsAnErrorAndAnswersIt) {
  open("https://www.gov.uk/");
  auto pending = call("main", kOwnPage, "inject_form", {{"script", "x"}});
  // The call is answered synchronously; end the loop before the next one.
  ASSERT_TRUE(pending->done);
  fake_->run_pending();
  fake_->end_loop();
  auto answer = call("main", kOwnPage, "inject_form", {{"script", "y"}});
  ASSERT_TRUE(answer->done);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, "the event loop has ended");
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "[app_lib][INFO] inject_form: 1 chars");
  EXPECT_EQ(lines.back(), "[app_lib][ERROR] inject_form failed: the event loop has ended");
}

// A script made for one document runs only there, while the window shows an address
// the form capability allows; otherwise nothing of it runs and the answer says the
// page changed, once the page has been checked.
TEST_F(Commands, InjectForOneDocumentRunsOnlyInThatDocumentAtAnAllowedAddress) {
  const std::string shown(32, 'a');
  const std::string other(32, 'b');
  struct Case {
    const char* name;
    std::string address;
    nlohmann::json document;
    std::string answer;
  } cases[] = {
      {"the document shown, on the government's domain", "https://www.gov.uk/x", shown, "null"},
      {"the document shown, on the sandbox's port", "http://127.0.0.1:4100/x", shown, "null"},
      {"another document", "https://www.gov.uk/x", other, "the form window's page changed"},
      {"the document shown, at an address the form may not post from", "http://127.0.0.1:8080/x", shown,
       "the form window's page changed"},
      {"the document shown, at a secure address outside the government's domain", "https://example.com/x", shown,
       "the form window's page changed"},
      {"a token no bridge makes", "https://www.gov.uk/x", std::string(32, 'A'),
       "invalid args `document` for command `inject_form`: not a document's token"},
      {"a token that is not a text", "https://www.gov.uk/x", 7,
       "invalid args `document` for command `inject_form`: invalid type: integer `7`, expected a string"},
  };
  open("https://www.gov.uk/");
  fake_->documents["form"] = shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->scripts.clear();
    fake_->addresses["form"] = c.address;
    auto answer = main_call("inject_form", {{"script", "fill()"}, {"document", c.document}});
    EXPECT_EQ(answer.ok, c.answer == "null");
    EXPECT_EQ(answer.text, c.answer);
    EXPECT_EQ(scripts_in("form").size(), c.answer == "null" ? 1u : 0u);
  }
  EXPECT_EQ(log_lines().back(), "[app_lib][INFO] inject_form: 6 chars, for one page");
  // Without a window, as for any script.
  ASSERT_TRUE(main_call("close_form").ok);
  fake_->run_pending();
  EXPECT_EQ(main_call("inject_form", {{"script", "fill()"}, {"document", shown}}).text, "the form window is closed");
}

// A page message carries what the page shows and what the engine met there: the
// log holds its kind, the type of the engine's own messages and its length, never
// its text, while the window `main` receives it whole.
TEST_F(Commands, PageMessageLogsItsKindAndLengthAndRelaysTheWholeText) {
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += static_cast<char>('a' + i % 26);
  long_text[10] = '\n';
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  } cases[] = {
      {"a look naming a condition",
       R"({"type":"look","look":{"url":"https://www.gov.uk/conditions","title":"Fibromyalgia - Your conditions",)"
       R"("summaryListNames":["Fibromyalgia"]}})",
       R"(JSON object, type "look", 139 chars)"},
      {"an error naming an NI number in a selector",
       R"({"type":"error","message":"Nothing on the page matches input[value='QQ123456C']"})",
       R"(JSON object, type "error", 81 chars)"},
      {"an error naming an evidence file, outside the BMP",
       "{\"type\":\"error\",\"message\":\"\\\"letter-from-Dr-Okafor \U0001F600.pdf\\\" is not an option\"}",
       R"(JSON object, type "error", 77 chars)"},
      {"a type that is not the engine's", R"({"type":"Fibromyalgia","condition":"QQ123456C"})", "JSON object, 47 chars"},
      {"the last type key stands", R"({"type":"look","type":"QQ123456C"})", "JSON object, 34 chars"},
      {"a type that is not a string", R"({"type":["look"]})", "JSON object, 17 chars"},
      {"a type inside a member", R"({"look":{"type":"look"}})", "JSON object, 24 chars"},
      {"an array", R"(["Fibromyalgia","QQ123456C"])", "JSON array, 28 chars"},
      {"a string", R"("QQ123456C")", "JSON string, 11 chars"},
      {"a number", "12.5", "JSON number, 4 chars"},
      {"not JSON, with a line break", long_text, "text, 200 chars"},
      {"JSON followed by more text", R"({"type":"look"} Fibromyalgia)", "text, 28 chars"},
      {"empty", "", "text, 0 chars"},
      {"nested far deeper than any caller", deep, "JSON array, 200000 chars"},
  };
  listen_in_main("form-message", 7);
  open("https://www.gov.uk/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->scripts.clear();
    auto before = log_lines().size();
    auto answer = await(call("form", "https://www.gov.uk/start", "page_message", {{"message", c.message}}));
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "[app_lib][INFO] form page message: " + c.logged);

    auto scripts = scripts_in("main");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find("__dispatch(\"form-message\"," + nlohmann::json(c.message).dump() + ")"), std::string::npos);
  }
}

TEST_F(Commands, PageMessageThatIsNotJsonIsRelayedUnread) {
  listen_in_main("form-message", 1);
  open("https://www.gov.uk/");
  const std::string message = "{not json \"</script>\u2028";
  ASSERT_TRUE(await(call("form", "https://www.gov.uk/", "page_message", {{"message", message}})).ok);
  auto scripts = scripts_in("main");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(nlohmann::json(message).dump()), std::string::npos);
}

TEST_F(Commands, PageMessageWithALoneSurrogateIsRelayedWhole) {
  listen_in_main("form-message", 1);
  open("https://www.gov.uk/");
  // The page's JSON text holds a lone high surrogate, escaped, as a page's string can.
  auto answer = await(send("form", "https://www.gov.uk/",
                           framework::PostedMessage(app_->bridge_key(), "page_message",
                                                    R"({"message":"before \ud800 after"})")));
  EXPECT_TRUE(answer.ok) << answer.text;
  auto scripts = scripts_in("main");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("(\"form-message\",\"before \xEF\xBF\xBD after\")"), std::string::npos) << scripts[0];
  EXPECT_EQ(log_lines().back(), "[app_lib][INFO] form page message: text, 14 chars");
}

// While `main` has as many page messages waiting as it may, a page's message is
// refused with a clear text; the refusals of one burst are one warning in the
// log, written once `main` has caught up.
TEST_F(Commands, PageMessagesWhileMainIsBusyAreRefusedAndCountedInOneWarning) {
  listen_in_main("form-message", 1);
  open("https://www.gov.uk/");
  fake_->pages_busy = true;
  auto post = [&] { return await(call("form", kGovPage, "page_message", {{"message", "m"}})); };
  for (std::size_t i = 0; i < framework::kMaxQueuedEvents; ++i) ASSERT_TRUE(post().ok);
  for (int burst = 0; burst < 2; ++burst) {
    for (int i = 0; i < 3; ++i) {
      auto refused = post();
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.text,
                "refused: window main is busy with earlier messages (at most 16 messages or 4194304 bytes wait for it)");
    }
    // Room for one more is not the end of the burst: only `main` catching up is.
    fake_->finish_scripts(1);
    ASSERT_TRUE(post().ok);
    EXPECT_FALSE(post().ok);
    const auto before = log_lines();
    EXPECT_EQ(fake_->finish_scripts(), framework::kMaxQueuedEvents);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), before.size() + 1);
    EXPECT_EQ(lines.back(), "[quillory::framework][WARN] 4 calls refused while window main was busy with earlier messages");
    for (std::size_t i = 0; i < framework::kMaxQueuedEvents; ++i) ASSERT_TRUE(post().ok);
  }
  // Each message that was taken reached `main`.
  EXPECT_EQ(scripts_in("main").size(), 3 * framework::kMaxQueuedEvents + 2);
}

TEST_F(Commands, OpenAddressHandsOverOnlyTelephoneNumbersAndWebPages) {
  const std::string kNotPublic = "cannot open this address: its host is not a public name";
  struct Case {
    std::string url;
    std::string handed;  // empty when refused
    std::string error;
  } cases[] = {
      {"tel:08000487714", "tel:08000487714", ""},
      {"tel:+44-800-(048).7714", "tel:+44-800-(048).7714", ""},
      {"https://www.quillorybenefits.co.uk/", "https://www.quillorybenefits.co.uk/", ""},
      {"HTTPS://Example.ORG/a b", "https://example.org/a%20b", ""},
      {"http://www.quillorybenefits.co.uk/", "", "only tel: and https: addresses can be opened, not http:"},
      {"file:///etc/passwd", "", "only tel: and https: addresses can be opened, not file:"},
      {"javascript:alert(1)", "", "only tel: and https: addresses can be opened, not javascript:"},
      {"mailto:a@b.example", "", "only tel: and https: addresses can be opened, not mailto:"},
      {"tel:", "", "cannot open this address: not a telephone number"},
      {"tel:0800;phone-context=x", "", "cannot open this address: not a telephone number"},
      {"tel:--", "", "cannot open this address: not a telephone number"},
      {"tel:08+00", "", "cannot open this address: not a telephone number"},
      {"https://user:secret@example.org/", "", "cannot open this address: it carries a user name or password"},
      {"www.example.org", "", "cannot open this address: relative URL without a base"},
      {"tel:(((", "", "cannot open this address: not a telephone number"},
      {"tel:+", "", "cannot open this address: not a telephone number"},
      // Web pages only on public names: no address literals (every IPv4 form, IPv6),
      // no single labels, no loopback, link-local, private or reserved names.
      {"https://www.nhs.uk./", "https://www.nhs.uk./", ""},
      {"https://127.0.0.1/", "", kNotPublic},
      {"https://0x7f.1/", "", kNotPublic},
      {"https://2130706433/", "", kNotPublic},
      {"https://10.0.0.1/", "", kNotPublic},
      {"https://192.168.1.1:8443/", "", kNotPublic},
      {"https://169.254.169.254/latest", "", kNotPublic},
      {"https://[::1]/", "", kNotPublic},
      {"https://[fe80::1]/", "", kNotPublic},
      {"https://localhost/", "", kNotPublic},
      {"https://router/", "", kNotPublic},
      {"https://app.localhost/", "", kNotPublic},
      {"https://printer.local/", "", kNotPublic},
      {"https://nas.home.arpa/", "", kNotPublic},
      {"https://db.internal/", "", kNotPublic},
      {"https://1.0.0.127.in-addr.arpa/", "", kNotPublic},
      {"https://a..example.org/", "", kNotPublic},
      {"https://www.gov.uk/" + std::string(2048 - 19, 'a'), "https://www.gov.uk/" + std::string(2048 - 19, 'a'), ""},
      {"https://www.gov.uk/" + std::string(2100, 'a'), "", "cannot open this address: it is longer than 2048 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    fake_->opened_addresses.clear();
    auto answer = main_call("open_address", {{"url", c.url}});
    if (c.handed.empty()) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, c.error);
      EXPECT_THAT(fake_->opened_addresses, IsEmpty());
    } else {
      EXPECT_TRUE(answer.ok) << answer.text;
      EXPECT_THAT(fake_->opened_addresses, ElementsAre(c.handed));
    }
  }
  // Only the program's own pages in main may ask.
  EXPECT_EQ(await(call("form", kOwnPage, "open_address", {{"url", "tel:0800"}})).text,
            "Command open_address not allowed by ACL");
  EXPECT_EQ(await(call("main", "https://www.gov.uk/", "open_address", {{"url", "tel:0800"}})).text,
            "Command open_address not allowed by ACL");
  // A desktop without a handler: the caller learns it failed.
  fake_->fail_open_address = "no application handles tel:";
  auto failed = main_call("open_address", {{"url", "tel:0800"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "the address could not be opened: no application handles tel:");
  EXPECT_THAT(fake_->opened_addresses, IsEmpty());
}

TEST_F(Commands, OpenFormRefusesAnAddressThatDoesNotParse) {
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"form", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://example.gov.uk:99999/", "invalid port number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto answer = main_call("open_form", open_args(c.url));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
  EXPECT_THAT(log_lines(), IsEmpty());
  EXPECT_EQ(open_forms(), 0);
}

TEST_F(Commands, OpenFormOpensTheParsedAddressWithItsSettings) {
  open("https://WWW.Apply-For-PIP.Service.GOV.UK/eligibility?x=1", "window.FormPageBridge = {}");
  EXPECT_THAT(log_lines(),
              ElementsAre("[app_lib][INFO] open_form https://www.apply-for-pip.service.gov.uk/eligibility"));
  ASSERT_EQ(open_forms(), 1);
  const auto& form = fake_->created.back().builder;
  EXPECT_EQ(form.label, "form");
  EXPECT_EQ(form.content, framework::WindowContent::External);
  EXPECT_EQ(form.url, "https://www.apply-for-pip.service.gov.uk/eligibility?x=1");
  EXPECT_EQ(form.title, "Your PIP form");
  EXPECT_EQ(form.width, 960);
  EXPECT_EQ(form.height, 900);
  EXPECT_THAT(form.init_scripts, ElementsAre("window.FormPageBridge = {}"));
}

TEST_F(Commands, ArgumentErrorsNameTheKeyAndRunNothing) {
  open("https://www.gov.uk/");
  const auto lines_before = log_lines().size();
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"open_form", {{"url", "https://www.gov.uk/"}},
       "invalid args `initScript` for command `open_form`: command open_form missing required key initScript"},
      {"open_form", {{"initScript", ""}, {"account", "07700900001"}},
       "invalid args `url` for command `open_form`: command open_form missing required key url"},
      {"inject_form", {{"script", 5}},
       "invalid args `script` for command `inject_form`: invalid type: integer `5`, expected a string"},
      {"inject_form", nlohmann::json::array({"x"}),
       "invalid args `script` for command `inject_form`: command inject_form missing required key script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = main_call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
  auto message = await(call("form", "https://www.gov.uk/", "page_message", {{"message", nullptr}}));
  EXPECT_EQ(message.text, "invalid args `message` for command `page_message`: invalid type: null, expected a string");
  // The window `form` was neither closed nor re-created, and nothing was logged.
  EXPECT_EQ(open_forms(), 1);
  EXPECT_THAT(fake_->closed, IsEmpty());
  EXPECT_EQ(log_lines().size(), lines_before);
}

TEST_F(Commands, ReopeningWaitsForTheOldWindowAndLeavesOneOpen) {
  open("https://www.gov.uk/one");
  // close_form then open_form at once, before the loop has carried out the close.
  auto closed = call("main", kOwnPage, "close_form");
  ASSERT_TRUE(closed->done);
  auto opened = call("main", kOwnPage, "open_form", open_args("https://www.gov.uk/two"));
  auto answer = await(opened);
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(open_forms(), 1);
  EXPECT_EQ(fake_->created.back().builder.url, "https://www.gov.uk/two");
  EXPECT_THAT(fake_->closed, ElementsAre("form"));
}

TEST_F(Commands, ACloseSentWhileAnOpenWaitsForTheOldWindowLeavesNoWindow) {
  open("https://www.gov.uk/one");
  // The new open waits for the old window to go; the close is sent meanwhile.
  auto opened = call("main", kOwnPage, "open_form", open_args("https://www.gov.uk/two"));
  auto closed = call("main", kOwnPage, "close_form");
  ASSERT_TRUE(closed->done);
  auto answer = await(opened);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, std::string(shell::kClosedBeforeOpen));
  ASSERT_TRUE(fake_->pump_until([&] { return !app_->has_window("form"); }));
  EXPECT_EQ(open_forms(), 0);
  EXPECT_EQ(fake_->created.size(), 2u);  // `main` and the first window `form`: the second was never made
  // A later open is carried out as usual.
  open("https://www.gov.uk/three");
  EXPECT_EQ(open_forms(), 1);
}

TEST_F(Commands, ACloseSentRightAfterAnOpenLeavesNoWindow) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto opened = call("main", kOwnPage, "open_form", open_args("https://www.gov.uk/"));
    ASSERT_TRUE(call("main", kOwnPage, "close_form")->done);
    auto answer = await(opened);
    // However far the open had got, the close comes after it.
    if (!answer.ok) {
      EXPECT_EQ(answer.text, std::string(shell::kClosedBeforeOpen));
    }
    ASSERT_TRUE(fake_->pump_until([&] { return !app_->has_window("form"); }));
    EXPECT_EQ(open_forms(), 0);
  }
}

TEST_F(Commands, ACloseAskedForWhileTheWindowIsBeingMadeClosesIt) {
  // The close arrives after the open has made its checks, while the window is made.
  fake_->on_create = [&](const framework::WindowBuilder& b) {
    if (b.label == "form") {
      ASSERT_TRUE(call("main", kOwnPage, "close_form")->done);
    }
  };
  auto answer = main_call("open_form", open_args("https://www.gov.uk/"));
  fake_->on_create = nullptr;
  EXPECT_TRUE(answer.ok) << answer.text;
  ASSERT_TRUE(fake_->pump_until([&] { return !app_->has_window("form"); }));
  EXPECT_EQ(open_forms(), 0);
}

TEST_F(Commands, OverlappingOpensEndWithOneWindow) {
  std::vector<std::shared_ptr<Answer>> answers;
  for (int i = 0; i < 4; ++i)
    answers.push_back(call("main", kOwnPage, "open_form", open_args("https://www.gov.uk/" + std::to_string(i))));
  for (auto& a : answers) EXPECT_TRUE(await(a).ok) << a->text;
  EXPECT_EQ(open_forms(), 1);
  EXPECT_EQ(fake_->created.back().builder.url, "https://www.gov.uk/3");
}

TEST_F(Commands, WindowCreationFailureIsAnsweredAfterTheOpenLine) {
  fake_->fail_next_create = "cannot make the window";
  auto answer = main_call("open_form", open_args("https://www.gov.uk/"));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "cannot make the window");
  EXPECT_THAT(log_lines(), ElementsAre("[app_lib][INFO] open_form https://www.gov.uk/"));
  EXPECT_FALSE(app_->has_window("form"));
}

TEST_F(Commands, PageLoadsBecomeFormLoadEventsInOrder) {
  listen_in_main("form-load", 3);
  open("https://www.gov.uk/start");
  fake_->page_load("form", framework::PageLoad::Event::Started, "https://www.gov.uk/start");
  fake_->page_load("form", framework::PageLoad::Event::Finished, "https://www.gov.uk/start");
  fake_->run_pending();
  auto scripts = scripts_in("main");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("(\"form-load\",{\"url\":\"https://www.gov.uk/start\",\"finished\":false})"),
            std::string::npos)
      << scripts[0];
  EXPECT_NE(scripts[1].find("(\"form-load\",{\"url\":\"https://www.gov.uk/start\",\"finished\":true})"),
            std::string::npos)
      << scripts[1];
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "[app_lib][INFO] form window page load: https://www.gov.uk/start finished=false");
  EXPECT_EQ(lines[2], "[app_lib][INFO] form window page load: https://www.gov.uk/start finished=true");
}

// A finished load adds how it ended after `url` and `finished`: the new page's
// status, or why the load failed (text escaped as JSON).
TEST_F(Commands, AFinishedLoadTellsItsStatusOrWhyItFailed) {
  listen_in_main("form-load", 3);
  open("https://www.gov.uk/start");
  framework::PageLoad gateway(framework::PageLoad::Event::Finished, "https://www.gov.uk/a");
  gateway.status = 503;
  framework::PageLoad failed(framework::PageLoad::Event::Finished, "https://www.gov.uk/b");
  failed.status = 200;  // a failure wins over any status
  failed.error = "the connection was \"cut\" off";
  framework::PageLoad started(framework::PageLoad::Event::Started, "https://www.gov.uk/c");
  started.error = "not for a start";
  for (const auto& load : {gateway, failed, started}) fake_->page_load("form", load);
  fake_->run_pending();
  auto scripts = scripts_in("main");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find(R"({"url":"https://www.gov.uk/a","finished":true,"status":503})"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[1].find(R"({"url":"https://www.gov.uk/b","finished":true,"error":"the connection was \"cut\" off"})"),
            std::string::npos)
      << scripts[1];
  EXPECT_NE(scripts[2].find(R"({"url":"https://www.gov.uk/c","finished":false})"), std::string::npos) << scripts[2];
}

TEST_F(Commands, NavigationIsLoggedAndAllowed) {
  open("https://www.gov.uk/");
  EXPECT_TRUE(fake_->navigate("form", "https://elsewhere.example/page"));
  EXPECT_EQ(log_lines().back(), "[app_lib][INFO] form window navigating to https://elsewhere.example/page");
}

// The log keeps an address's origin and path only, wherever the shell logs one;
// the front end still hears the whole address.
TEST_F(Commands, LoggedAddressesKeepOnlyTheirOriginAndPath) {
  listen_in_main("form-load", 1);
  const std::string sent = "https://claimant:secret@www.gov.uk/answers?nino=QQ123456C#details";
  open(sent);
  EXPECT_TRUE(fake_->navigate("form", sent));
  fake_->page_load("form", framework::PageLoad::Event::Finished, sent);
  fake_->run_pending();
  EXPECT_THAT(log_lines(), ElementsAre("[app_lib][INFO] open_form https://www.gov.uk/answers",
                                       "[app_lib][INFO] form window navigating to https://www.gov.uk/answers",
                                       "[app_lib][INFO] form window page load: https://www.gov.uk/answers finished=true"));
  auto scripts = scripts_in("main");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(shell::form_load_payload(sent, true)), std::string::npos) << scripts[0];
}

TEST_F(Commands, AClosingWindowReportsNoMorePageLoads) {
  listen_in_main("form-load", 1);
  open("https://www.gov.uk/old");
  ASSERT_TRUE(main_call("close_form").ok);
  // The close request is queued; the old page finishes loading meanwhile.
  fake_->page_load("form", framework::PageLoad::Event::Finished, "https://www.gov.uk/old");
  fake_->run_pending();
  EXPECT_THAT(scripts_in("main"), IsEmpty());
  EXPECT_EQ(open_forms(), 0);
}

TEST_F(Commands, EventsReachOnlyListeningPages) {
  open("https://www.gov.uk/");
  fake_->page_load("form", framework::PageLoad::Event::Started, "https://www.gov.uk/");
  fake_->run_pending();
  EXPECT_THAT(scripts_in("main"), IsEmpty());  // nobody listens: the event is lost
  listen_in_main("form-load", 1);
  ASSERT_TRUE(main_call("plugin:event|unlisten", {{"event", "form-load"}, {"eventId", 1}}).ok);
  fake_->page_load("form", framework::PageLoad::Event::Finished, "https://www.gov.uk/");
  fake_->run_pending();
  EXPECT_THAT(scripts_in("main"), IsEmpty());
}

}  // namespace
}  // namespace quillory::testing
