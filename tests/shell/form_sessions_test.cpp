// The form window's web-site session per account: the switching itself over the
// fake engine's cookie jar, and the commands that use it.
#include "shell_fixture.h"

#include <gmock/gmock.h>

namespace quillory::testing {
namespace {

using framework::Cookie;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Cookie cookie(std::string name, std::string value) {
  Cookie c;
  c.name = std::move(name);
  c.value = std::move(value);
  c.domain = "127.0.0.1";
  c.path = "/";
  c.http_only = true;
  c.same_site = Cookie::SameSite::Strict;
  return c;
}

// The switching on its own: one FormSessions of the test's, the fake engine's jar.
class Switching : public ::testing::Test {
 protected:
  std::optional<std::string> use(const std::string& account) {
    std::optional<std::string> answer = "no answer";
    sessions_.use(engine_, account, [&](std::optional<std::string> error) { answer = std::move(error); });
    return answer;
  }
  std::optional<std::string> forget(const std::string& account) {
    std::optional<std::string> answer = "no answer";
    sessions_.forget(engine_, account, [&](std::optional<std::string> error) { answer = std::move(error); });
    return answer;
  }

  framework::FakeBackend engine_;
  shell::FormSessions sessions_;
};

TEST_F(Switching, EachAccountGetsBackItsOwnCookiesAndNoOneElses) {
  // At start nobody's session is known: whatever the jar holds is ended, and kept for nobody.
  engine_.cookies = {cookie("left", "over")};
  ASSERT_EQ(use("A"), std::nullopt);
  EXPECT_THAT(engine_.cookies, IsEmpty());
  EXPECT_EQ(engine_.site_data_removed, 1);
  engine_.cookies = {cookie("sandbox_claim", "claim-of-A")};  // A's form sets its cookie

  ASSERT_EQ(use("B"), std::nullopt);
  EXPECT_THAT(engine_.cookies, IsEmpty()) << "B starts with none of A's cookies";
  EXPECT_EQ(engine_.site_data_removed, 2);
  engine_.cookies = {cookie("sandbox_claim", "claim-of-B")};

  ASSERT_EQ(use("A"), std::nullopt);
  EXPECT_THAT(engine_.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A")));
  ASSERT_EQ(use("B"), std::nullopt);
  EXPECT_THAT(engine_.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-B")));
  EXPECT_EQ(sessions_.loaded(), "B");

  // The same account again changes nothing: its form carries on as it is.
  ASSERT_EQ(use("B"), std::nullopt);
  EXPECT_EQ(engine_.site_data_removed, 4);
  EXPECT_THAT(engine_.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-B")));
}

TEST_F(Switching, AForgottenSessionIsGoneWhetherLoadedOrKept) {
  ASSERT_EQ(use("A"), std::nullopt);
  engine_.cookies = {cookie("sandbox_claim", "claim-of-A")};
  ASSERT_EQ(use("B"), std::nullopt);
  engine_.cookies = {cookie("sandbox_claim", "claim-of-B")};

  // A's kept cookies go; B's loaded session stays.
  ASSERT_EQ(forget("A"), std::nullopt);
  EXPECT_THAT(engine_.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-B")));
  // B's loaded session is ended at once.
  ASSERT_EQ(forget("B"), std::nullopt);
  EXPECT_THAT(engine_.cookies, IsEmpty());
  EXPECT_EQ(sessions_.loaded(), std::nullopt);

  // Made again, each starts clean.
  for (const char* account : {"A", "B"}) {
    ASSERT_EQ(use(account), std::nullopt);
    EXPECT_THAT(engine_.cookies, IsEmpty()) << account;
  }
}

TEST_F(Switching, AFailedChangeIsReportedAndTheNextUseEndsTheSessionFirst) {
  ASSERT_EQ(use("A"), std::nullopt);
  engine_.cookies = {cookie("sandbox_claim", "claim-of-A")};
  engine_.fail_next_swap = "the engine said no";
  EXPECT_EQ(use("B"), "the form window's session could not be changed: the engine said no");
  EXPECT_EQ(sessions_.loaded(), std::nullopt);
  // Retried: what the jar held when the change failed is kept for nobody, so B never finds it later.
  ASSERT_EQ(use("B"), std::nullopt);
  EXPECT_THAT(engine_.cookies, IsEmpty());
  ASSERT_EQ(use("C"), std::nullopt);
  ASSERT_EQ(use("B"), std::nullopt);
  EXPECT_THAT(engine_.cookies, IsEmpty());
}

TEST(AccountKey, UsableKeysAndRefusals) {
  struct Case {
    std::string key;
    bool usable;
  } cases[] = {
      {"07700900123", true},
      {"+44 7700 900123", true},
      {"../../etc/passwd", true},  // a key only, never a path
      {std::string(shell::kMaxAccountKeyBytes, '7'), true},
      {"", false},
      {std::string(shell::kMaxAccountKeyBytes + 1, '7'), false},
      {"0770\n0900", false},
      {std::string("0770\0", 5), false},
      {"0770\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(shell::check_account_key(c.key) == std::nullopt, c.usable);
  }
}

// Through the commands, as the front end calls them.
class FormSessionCommands : public ShellFixture {
 protected:
  // Account keys of this test only: the shell's sessions outlive one test's app.
  std::string key(const std::string& name) const {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
  }
  Reply open_for(const std::string& account, const std::string& url = "https://www.gov.uk/") {
    return main_call("open_form", {{"url", url}, {"initScript", ""}, {"account", account}});
  }
  // The jar as it was when each window `form` was made.
  std::vector<std::vector<Cookie>> jar_at_open;
  void SetUp() override {
    ShellFixture::SetUp();
    fake_->on_create = [this](const framework::WindowBuilder& b) {
      if (b.label == "form") jar_at_open.push_back(fake_->cookies);
    };
  }
};

TEST_F(FormSessionCommands, AnotherAccountsWindowOpensOnANewSessionAndTheFirstCarriesOnItsOwn) {
  ASSERT_TRUE(open_for(key("A")).ok);
  fake_->cookies = {cookie("sandbox_claim", "claim-of-A")};
  auto b = open_for(key("B"));
  ASSERT_TRUE(b.ok) << b.text;
  ASSERT_TRUE(open_for(key("B"), "https://www.gov.uk/again").ok);
  fake_->cookies.push_back(cookie("sandbox_claim", "claim-of-B"));
  ASSERT_TRUE(open_for(key("A")).ok);
  ASSERT_EQ(jar_at_open.size(), 4u);
  EXPECT_THAT(jar_at_open[1], IsEmpty()) << "B's window never sees A's cookie";
  EXPECT_THAT(jar_at_open[2], IsEmpty()) << "B's own session is kept between B's windows";
  EXPECT_THAT(jar_at_open[3], ElementsAre(cookie("sandbox_claim", "claim-of-A")));
  // Each earlier window was closed before the session changed under it.
  EXPECT_THAT(fake_->closed, ElementsAre("form", "form", "form"));
  EXPECT_EQ(open_forms(), 1);
}

TEST_F(FormSessionCommands, ForgettingClosesTheWindowAndEndsTheSession) {
  ASSERT_TRUE(open_for(key("A")).ok);
  fake_->cookies = {cookie("sandbox_claim", "claim-of-A")};
  auto answer = main_call("forget_form_session", {{"account", key("A")}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  EXPECT_THAT(fake_->closed, ElementsAre("form"));
  EXPECT_THAT(fake_->cookies, IsEmpty());
  // The account made again starts clean.
  ASSERT_TRUE(open_for(key("A")).ok);
  EXPECT_THAT(jar_at_open.back(), IsEmpty());
  EXPECT_THAT(log_lines(), ::testing::Contains("[app_lib][INFO] forget_form_session"));
}

TEST_F(FormSessionCommands, BadKeysAreRefusedAndChangeNothing) {
  ASSERT_TRUE(open_for(key("A")).ok);
  fake_->cookies = {cookie("sandbox_claim", "claim-of-A")};
  const std::string too_long(shell::kMaxAccountKeyBytes + 1, '7');
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"open_form", {{"url", "https://www.gov.uk/"}, {"initScript", ""}},
       "invalid args `account` for command `open_form`: command open_form missing required key account"},
      {"open_form", {{"url", "https://www.gov.uk/"}, {"initScript", ""}, {"account", 7700}},
       "invalid args `account` for command `open_form`: invalid type: integer `7700`, expected a string"},
      {"open_form", {{"url", "https://www.gov.uk/"}, {"initScript", ""}, {"account", ""}},
       "the account key must be 1 to 256 bytes long"},
      {"open_form", {{"url", "https://www.gov.uk/"}, {"initScript", ""}, {"account", too_long}},
       "the account key must be 1 to 256 bytes long"},
      {"forget_form_session", nlohmann::json::object(),
       "invalid args `account` for command `forget_form_session`: command forget_form_session missing required key account"},
      {"forget_form_session", {{"account", "0770\n"}}, "the account key has a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = main_call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
  EXPECT_THAT(fake_->closed, IsEmpty());
  EXPECT_EQ(open_forms(), 1);
  EXPECT_THAT(fake_->cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A")));
}

TEST_F(FormSessionCommands, AFailedChangeOpensNoWindow) {
  ASSERT_TRUE(open_for(key("A")).ok);
  fake_->fail_next_swap = "the engine said no";
  auto answer = open_for(key("B"));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "the form window's session could not be changed: the engine said no");
  EXPECT_EQ(open_forms(), 0);
  EXPECT_EQ(jar_at_open.size(), 1u);
}

}  // namespace
}  // namespace quillory::testing
