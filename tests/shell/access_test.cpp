// Who may call what: every call passes the grant check before any handler, and
// only calls from the bridge of a top-level document (with the process's key) count.
#include <fmt/format.h>

#include "shell_fixture.h"

namespace quillory::testing {
namespace {

class Access : public ShellFixture {};

TEST_F(Access, CallsAreJudgedByWindowAndPage) {
  struct Case {
    const char* label;
    const char* page;
    const char* command;
    nlohmann::json args;
    const char* error;  // nullptr: allowed
  } cases[] = {
      {"main", "quillory://localhost/pip-form", "close_form", {}, nullptr},
      {"form", "quillory://localhost/", "close_form", {}, "Command close_form not allowed by ACL"},
      {"form", "https://www.gov.uk/", "open_form", {{"url", "https://x.gov.uk/"}, {"initScript", ""}, {"account", "07700900001"}},
       "Command open_form not allowed by ACL"},
      {"form", "https://www.gov.uk/", "inject_form", {{"script", ""}}, "Command inject_form not allowed by ACL"},
      {"form", "https://www.gov.uk/", "forget_form_session", {{"account", "07700900001"}},
       "Command forget_form_session not allowed by ACL"},
      {"form", "quillory://localhost/", "forget_form_session", {{"account", "07700900001"}},
       "Command forget_form_session not allowed by ACL"},
      {"main", "quillory://localhost/manage-account", "forget_form_session", {{"account", "07700900001"}}, nullptr},
      {"main", "quillory://localhost/", "page_message", {{"message", "m"}}, "Command page_message not allowed by ACL"},
      {"main", "https://www.gov.uk/", "close_form", {}, "Command close_form not allowed by ACL"},
      {"main", "quillory://localhost.evil.example/", "close_form", {}, "Command close_form not allowed by ACL"},
      {"form", "https://www.gov.uk/", "page_message", {{"message", "m"}}, nullptr},
      {"form", "http://127.0.0.1:4100/x", "page_message", {{"message", "m"}}, nullptr},
      {"form", "http://127.0.0.1/x", "page_message", {{"message", "m"}}, nullptr},
      {"form", "http://127.0.0.1:8080/x", "page_message", {{"message", "m"}},
       "Command page_message not allowed by ACL"},
      {"form", "https://gov.uk/", "page_message", {{"message", "m"}}, "Command page_message not allowed by ACL"},
      {"main", "quillory://localhost/", "Open_Form", {}, "Command Open_Form not allowed by ACL"},
      {"main", "quillory://localhost/", "plugin:window|close", {}, "Command plugin:window|close not allowed by ACL"},
      {"main", "quillory://localhost/", "plugin:log|log", {}, "Command plugin:log|log not allowed by ACL"},
      // Granted framework commands other than event listening are not offered.
      {"main", "quillory://localhost/", "plugin:window|title", {}, "Command plugin:window|title not found"},
      {"form", "https://www.gov.uk/", "plugin:event|emit_to", {{"target", "main"}, {"event", "form-load"}},
       "Command plugin:event|emit_to not found"},
      {"form", "https://www.gov.uk/", "plugin:path|resolve_directory", {}, "Command plugin:path|resolve_directory not found"},
      {"main", "quillory://localhost/", "plugin:event|listen", {{"event", "form-load"}, {"handler", 1}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.page + " " + c.command);
    auto answer = await(call(c.label, c.page, c.command, c.args.is_null() ? nlohmann::json::object() : c.args));
    if (c.error) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, c.error);
    } else {
      EXPECT_TRUE(answer.ok) << answer.text;
    }
  }
}

TEST_F(Access, RefusedCallsRunNothingAndLogNothing) {
  ASSERT_TRUE(await(call("form", "https://www.gov.uk/", "open_form",
                         {{"url", "https://www.gov.uk/"}, {"initScript", ""}, {"account", "07700900001"}}))
                  .done);
  EXPECT_EQ(open_forms(), 0);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(Access, MessagesWithoutTheBridgeKeyOrMalformedAreRefused) {
  using framework::PostedMessage;
  const std::string key = app_->bridge_key();
  struct Case {
    const char* name;
    PostedMessage message;
    const char* error;
  } cases[] = {
      {"no key", PostedMessage({{"cmd", "close_form"}, {"args", "{}"}}), "Command close_form not allowed by ACL"},
      {"wrong key", PostedMessage("0000", "close_form", "{}"), "Command close_form not allowed by ACL"},
      {"a wrong key of the key's length", PostedMessage(std::string(key.size(), '0'), "close_form", "{}"),
       "Command close_form not allowed by ACL"},
      {"key of the wrong type", PostedMessage({{"key", std::nullopt}, {"cmd", "close_form"}, {"args", "{}"}}),
       "Command close_form not allowed by ACL"},
      {"body not JSON", PostedMessage(key, "close_form", "{\"a\":"), "invalid bridge message"},
      {"body not a string", PostedMessage({{"key", key}, {"cmd", "close_form"}, {"args", std::nullopt}}),
       "invalid bridge message"},
      {"no body", PostedMessage({{"key", key}, {"cmd", "close_form"}}), "invalid bridge message"},
      {"not a record", PostedMessage({}, false), "invalid bridge message"},
      {"no command", PostedMessage({{"key", key}, {"args", "{}"}}), "invalid bridge message"},
      {"command not a string", PostedMessage({{"key", key}, {"cmd", std::nullopt}, {"args", "{}"}}),
       "invalid bridge message"},
      {"listen without a handler id", PostedMessage(key, "plugin:event|listen", R"({"event":"x"})"),
       "invalid args `handler` for command `plugin:event|listen`: expected an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = await(send("main", kOwnPage, c.message));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
}

TEST_F(Access, EachCommandTakesMessagesThatFitItsCallers) {
  // A call whose body is padded to a given size with an argument no command reads.
  auto sized = [&](const std::string& command, nlohmann::json args, std::size_t size) {
    args["pad"] = "";
    std::string text = args.dump();
    text.insert(text.find(R"("pad":"")") + 7, size - text.size(), 'x');
    return framework::PostedMessage(app_->bridge_key(), command, text);
  };
  struct Case {
    std::string label, page, command;
    nlohmann::json args;
    std::size_t limit;
    std::string answer_at_limit;  // JSON value, or the error
  } cases[] = {
      {"main", kOwnPage, "open_form", {{"url", "nope"}, {"initScript", ""}, {"account", "07700900001"}}, 64 * 1024, "relative URL without a base"},
      {"main", kOwnPage, "close_form", nlohmann::json::object(), 1024, "null"},
      {"main", kOwnPage, "inject_form", {{"script", "1"}}, shell::kMaxInjectFormMessageBytes, "the form window is closed"},
      {"main", kOwnPage, "open_address", {{"url", "tel:0800"}}, shell::kMaxOpenAddressLength + 1024, "null"},
      {"main", kOwnPage, "forget_form_session", {{"account", "07700900001"}}, shell::kMaxAccountKeyBytes + 1024, "null"},
      {"form", kGovPage, "page_message", {{"message", "{}"}}, shell::kMaxPageMessageBytes, "null"},
      {"main", kOwnPage, "plugin:event|listen", {{"event", "form-load"}, {"handler", 1}}, 16 * 1024, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(await(send(c.label, c.page, sized(c.command, c.args, c.limit))).text, c.answer_at_limit);
    EXPECT_EQ(await(send(c.label, c.page, sized(c.command, c.args, c.limit + 1))).text,
              fmt::format("bridge message refused: at least {} bytes, more than command `{}` takes ({} bytes)",
                          c.limit + 1, c.command, c.limit));
  }
}

}  // namespace
}  // namespace quillory::testing
