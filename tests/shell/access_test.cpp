// Who may call what: every call passes the grant check before any handler, and
// only calls from the bridge of a top-level document (with the process's key) count.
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
      {"form", "https://www.gov.uk/", "open_form", {{"url", "https://x.gov.uk/"}, {"initScript", ""}},
       "Command open_form not allowed by ACL"},
      {"form", "https://www.gov.uk/", "inject_form", {{"script", ""}}, "Command inject_form not allowed by ACL"},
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
                         {{"url", "https://www.gov.uk/"}, {"initScript", ""}}))
                  .done);
  EXPECT_EQ(open_forms(), 0);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(Access, MessagesWithoutTheBridgeKeyOrMalformedAreRefused) {
  const std::string key = app_->bridge_key();
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"no key", R"({"cmd":"close_form","args":{}})", "Command close_form not allowed by ACL"},
      {"wrong key", R"({"key":"0000","cmd":"close_form","args":{}})", "Command close_form not allowed by ACL"},
      {"key of the wrong type", R"({"key":1,"cmd":"close_form"})", "Command close_form not allowed by ACL"},
      {"not JSON", "{\"key\":", "invalid bridge message"},
      {"not an object", "[1,2]", "invalid bridge message"},
      {"no command", R"({"key":")" + key + R"("})", "invalid bridge message"},
      {"command not a string", R"({"key":")" + key + R"(","cmd":5})", "invalid bridge message"},
      {"listen without a handler id", R"({"key":")" + key + R"(","cmd":"plugin:event|listen","args":{"event":"x"}})",
       "invalid args `handler` for command `plugin:event|listen`: expected an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = await(send("main", kOwnPage, c.text));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
}

TEST_F(Access, HugeArgumentsAreAnsweredNotFatal) {
  std::string big(2 * 1024 * 1024, 'x');
  auto answer = main_call("open_form", {{"url", big}, {"initScript", big}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "relative URL without a base");
  answer = main_call("inject_form", {{"script", big}});
  EXPECT_EQ(answer.text, "the form window is closed");
}

}  // namespace
}  // namespace quillory::testing
