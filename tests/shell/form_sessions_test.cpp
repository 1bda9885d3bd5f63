// Each account's form session kept on this computer: its file (what it holds,
// where, who may read it), which window writes it, and the commands that use it
// over the fake engine.
#include <sys/stat.h>

#include "shell_fixture.h"

#include <gmock/gmock.h>

#include <digest.h>

namespace quillory::testing {
namespace {

namespace fs = std::filesystem;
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

std::int64_t in_seconds(std::int64_t from_now) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
         from_now;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000;
}

class KeptSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillory-kept-XXXXXX";
    root_ = mkdtemp(tmpl);
    folder_ = root_ / "com.quillorybenefits.app" / "form-sessions";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, folder_;
};

// Every kind of cookie comes back as it was written; one that has expired since does not.
TEST_F(KeptSession, HoldsEveryCookieAsItWasUntilItExpires) {
  Cookie lax = cookie("lax", "v;a=l ue");
  lax.same_site = Cookie::SameSite::Lax;
  lax.http_only = false;
  lax.secure = true;
  lax.domain = ".service.gov.uk";
  lax.path = "/health-information";
  lax.expires = in_seconds(3600);
  Cookie none = cookie("none", "");
  none.same_site = Cookie::SameSite::None;
  Cookie expired = cookie("expired", "gone");
  expired.expires = in_seconds(-1);
  const fs::path file = shell::form_session_file(folder_, "07700900417");

  ASSERT_EQ(shell::write_kept_session(file, {cookie("sandbox_claim", "claim-of-A"), lax, none, expired}), std::nullopt);
  auto kept = shell::read_kept_session(file);
  EXPECT_EQ(kept.error, std::nullopt);
  EXPECT_THAT(kept.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A"), lax, none));

  ASSERT_EQ(shell::write_kept_session(file, {}), std::nullopt);
  EXPECT_THAT(shell::read_kept_session(file).cookies, IsEmpty());
}

// The folder and file are the user's alone, even where the folder was left open
// to others; the file's name is a digest of the key, whatever the key says.
TEST_F(KeptSession, IsTheUsersAloneAndNamedByADigestOfTheKey) {
  for (std::string key : {"07700900417", "../../etc/passwd", "+44 7700 900417"}) {
    SCOPED_TRACE(key);
    const fs::path file = shell::form_session_file(folder_, key);
    std::string digest;
    for (std::uint8_t byte : tools::sha256(key)) digest += fmt::format("{:02x}", byte);
    EXPECT_EQ(file, folder_ / (digest + ".json"));
    ASSERT_EQ(shell::write_kept_session(file, {cookie("sandbox_claim", key)}), std::nullopt);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(folder_), 0700u);
    fs::permissions(folder_, fs::perms::all);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 3);
}

// What cannot be read is an empty session with the reason; what was never written is an empty session.
TEST_F(KeptSession, AFileThatCannotBeReadIsAnEmptySessionWithItsReason) {
  const fs::path file = shell::form_session_file(folder_, "A");
  EXPECT_EQ(shell::read_kept_session(file).error, std::nullopt);
  fs::create_directories(folder_);
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"cookies\": [", "the kept session is not in the form this app writes"},
      {"[]", "the kept session is not in the form this app writes"},
      {std::string(shell::kMaxKeptSessionBytes + 1, ' '), "the kept session is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    auto kept = shell::read_kept_session(file);
    EXPECT_EQ(kept.error, c.error);
    EXPECT_THAT(kept.cookies, IsEmpty());
  }
  // Entries that are not cookies are passed over; the others stand.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << R"({"cookies": [7, {"name": 1}, {"name": "a", "value": "b", "domain": "d", "path": "/", "secure": "yes"}]})";
  auto kept = shell::read_kept_session(file);
  EXPECT_EQ(kept.error, std::nullopt);
  ASSERT_EQ(kept.cookies.size(), 1u);
  EXPECT_FALSE(kept.cookies[0].secure);
  // A session too large to keep leaves the last one kept.
  ASSERT_EQ(shell::write_kept_session(file, {cookie("a", "b")}), std::nullopt);
  EXPECT_EQ(shell::write_kept_session(file, {cookie("big", std::string(shell::kMaxKeptSessionBytes, 'x'))}),
            "the session is larger than 1048576 bytes");
  EXPECT_THAT(shell::read_kept_session(file).cookies, ElementsAre(cookie("a", "b")));
}

// Only an account's latest window writes its session; a forgotten account's
// windows write nothing, and its file is gone. Another account's is untouched.
TEST_F(KeptSession, OnlyTheAccountsLatestWindowWritesItAndNoneOnceForgotten) {
  shell::FormSessions sessions;
  auto first = sessions.begin(folder_, "A");
  EXPECT_THAT(first.cookies, IsEmpty());
  first.changed({cookie("sandbox_claim", "claim-of-A")});
  auto b = sessions.begin(folder_, "B");
  b.changed({cookie("sandbox_claim", "claim-of-B")});

  auto second = sessions.begin(folder_, "A");
  EXPECT_THAT(second.cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A")));
  first.changed({cookie("late", "from the first window")});
  EXPECT_THAT(shell::read_kept_session(shell::form_session_file(folder_, "A")).cookies,
              ElementsAre(cookie("sandbox_claim", "claim-of-A")));
  second.changed({cookie("sandbox_claim", "claim-of-A"), cookie("next", "page")});
  EXPECT_THAT(sessions.begin(folder_, "A").cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A"), cookie("next", "page")));

  const fs::path a_file = shell::form_session_file(folder_, "A");
  ASSERT_EQ(sessions.forget(folder_, "A"), std::nullopt);
  EXPECT_FALSE(fs::exists(a_file));
  second.changed({cookie("sandbox_claim", "claim-of-A")});
  EXPECT_FALSE(fs::exists(a_file));
  EXPECT_THAT(sessions.begin(folder_, "A").cookies, IsEmpty());
  EXPECT_THAT(sessions.begin(folder_, "B").cookies, ElementsAre(cookie("sandbox_claim", "claim-of-B")));
  EXPECT_EQ(sessions.forget(folder_, "never opened"), std::nullopt);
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
  Reply open_for(const std::string& account, const std::string& url = "https://www.gov.uk/") {
    return main_call("open_form", {{"url", url}, {"initScript", ""}, {"account", account}});
  }
  fs::path file_of(const std::string& account) const {
    return shell::form_session_file(fs::path(data_home_) / "com.quillorybenefits.app" / "form-sessions", account);
  }
  // The cookies the latest window `form` was opened with.
  std::vector<Cookie> opened_with() const {
    for (auto it = fake_->created.rbegin(); it != fake_->created.rend(); ++it)
      if (it->builder.label == "form") return it->session ? it->session->cookies : std::vector<Cookie>{{}};
    return {};
  }
};

TEST_F(FormSessionCommands, EachAccountsWindowOpensWithItsOwnKeptSession) {
  ASSERT_TRUE(open_for("A").ok);
  EXPECT_THAT(opened_with(), IsEmpty());
  ASSERT_TRUE(fake_->cookies_changed("form", {cookie("sandbox_claim", "claim-of-A")}));
  ASSERT_TRUE(open_for("B").ok);
  EXPECT_THAT(opened_with(), IsEmpty()) << "B's window never has A's cookie";
  ASSERT_TRUE(fake_->cookies_changed("form", {cookie("sandbox_claim", "claim-of-B")}));
  ASSERT_TRUE(open_for("A").ok);
  EXPECT_THAT(opened_with(), ElementsAre(cookie("sandbox_claim", "claim-of-A")));
  ASSERT_TRUE(open_for("B", "https://www.gov.uk/again").ok);
  EXPECT_THAT(opened_with(), ElementsAre(cookie("sandbox_claim", "claim-of-B")));
  // Each earlier window was closed before the next opened.
  EXPECT_THAT(fake_->closed, ElementsAre("form", "form", "form"));
  EXPECT_EQ(open_forms(), 1);
  EXPECT_EQ(mode_of(file_of("A")), 0600u);
}

// Forgetting closes the window and answers once it is gone: the file is gone,
// and nothing the window still does is written. A window that never goes is
// waited for a bounded time, and the answer says so.
TEST_F(FormSessionCommands, ForgettingRemovesTheSessionAndAnswersOnceTheWindowIsGone) {
  for (bool window_stays : {false, true}) {
    SCOPED_TRACE(window_stays ? "a window that never goes" : "a window that goes");
    fake_->windows_stay = false;
    ASSERT_TRUE(open_for("A").ok);
    ASSERT_TRUE(fake_->cookies_changed("form", {cookie("sandbox_claim", "claim-of-A")}));
    ASSERT_TRUE(fs::exists(file_of("A")));
    fake_->windows_stay = window_stays;
    const auto asked = std::chrono::steady_clock::now();
    auto answer = await(call("main", kOwnPage, "forget_form_session", {{"account", "A"}}),
                        std::chrono::milliseconds(shell::kOldFormWaitMs + 5000));
    ASSERT_TRUE(answer.done);
    EXPECT_LE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(shell::kOldFormWaitMs + 2000));
    if (window_stays) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, "the form window did not close in time; what it holds of the session ends when it closes");
      EXPECT_EQ(open_forms(), 1);
      EXPECT_TRUE(fake_->cookies_changed("form", {cookie("sandbox_claim", "claim-of-A")}));
    } else {
      EXPECT_TRUE(answer.ok) << answer.text;
      EXPECT_EQ(open_forms(), 0);
    }
    EXPECT_FALSE(fs::exists(file_of("A")));
    fake_->user_close("form");
  }
  // The account made again starts clean.
  ASSERT_TRUE(open_for("A").ok);
  EXPECT_THAT(opened_with(), IsEmpty());
  EXPECT_THAT(log_lines(), ::testing::Contains("[app_lib][INFO] forget_form_session"));
}

TEST_F(FormSessionCommands, BadKeysAreRefusedAndChangeNothing) {
  ASSERT_TRUE(open_for("A").ok);
  ASSERT_TRUE(fake_->cookies_changed("form", {cookie("sandbox_claim", "claim-of-A")}));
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
  EXPECT_THAT(shell::read_kept_session(file_of("A")).cookies, ElementsAre(cookie("sandbox_claim", "claim-of-A")));
}

}  // namespace
}  // namespace quillory::testing
