// One running copy per data folder: a later start brings the running copy's
// window to the front, or is told the app is open, and ends; nothing an ended
// copy leaves behind stops a start; and start-up ends at once for a later start.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillory/framework/fake_backend.h>
#include <quillory/shell/one_copy.h>
#include <quillory/shell/shell.h>

namespace quillory::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = shell::OneCopy::Outcome;
using namespace std::chrono_literals;

class OneCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillory-copy-XXXXXX";
    root_ = mkdtemp(tmpl);
    folder_ = root_ / "com.quillorybenefits.app";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Serves `copy`, answering `shown`, and records each activation token asked with.
  void serve(shell::OneCopy& copy, bool shown) {
    copy.serve([this, shown](const std::string& token) {
      std::lock_guard lock(mutex_);
      asked_.push_back(token);
      return shown;
    });
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  fs::path root_, folder_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

TEST_F(OneCopy, ALaterStartBringsTheRunningCopysWindowToTheFrontOrIsToldItIsOpen) {
  auto first = shell::OneCopy::claim(folder_, "");
  ASSERT_EQ(first.outcome, Outcome::First);
  ASSERT_TRUE(first.copy) << first.problem;
  EXPECT_EQ(first.problem, "");
  serve(*first.copy, true);
  // The desktop's token for the later start goes with it; one that is not a token does not.
  EXPECT_EQ(shell::OneCopy::claim(folder_, "quillory/start/1234_TIME5678").outcome, Outcome::Shown);
  EXPECT_EQ(shell::OneCopy::claim(folder_, "two words").outcome, Outcome::Shown);
  EXPECT_EQ(shell::OneCopy::claim(folder_, std::string(shell::kMaxActivationBytes + 1, 'x')).outcome, Outcome::Shown);
  EXPECT_THAT(asked(), ::testing::ElementsAre("quillory/start/1234_TIME5678", "", ""));

  first.copy.reset();
  auto again = shell::OneCopy::claim(folder_, "");
  ASSERT_EQ(again.outcome, Outcome::First);
  serve(*again.copy, false);
  EXPECT_EQ(shell::OneCopy::claim(folder_, "").outcome, Outcome::AlreadyOpen);
}

// A running copy that does not answer (still starting, or stuck) keeps a later
// start waiting for a bounded time only.
TEST_F(OneCopy, ARunningCopyThatDoesNotAnswerIsOpenAllTheSame) {
  auto first = shell::OneCopy::claim(folder_, "");
  ASSERT_TRUE(first.copy);
  const auto asked_at = std::chrono::steady_clock::now();
  EXPECT_EQ(shell::OneCopy::claim(folder_, "", 300ms).outcome, Outcome::AlreadyOpen);
  EXPECT_LT(std::chrono::steady_clock::now() - asked_at, 5s);
}

// A copy killed while it ran leaves its lock file and its socket behind: the
// next start runs, and later starts reach it.
TEST_F(OneCopy, NothingAKilledCopyLeavesBehindStopsAStart) {
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto copy = shell::OneCopy::claim(folder_, "");
    char ok = copy.copy ? '1' : '0';
    (void)!write(held[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(held[0], &ok, 1), 1);
  close(held[0]);
  close(held[1]);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(shell::OneCopy::claim(folder_, "", 300ms).outcome, Outcome::AlreadyOpen);
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(fs::exists(folder_ / "running.socket"));

  auto next = shell::OneCopy::claim(folder_, "");
  ASSERT_EQ(next.outcome, Outcome::First);
  ASSERT_TRUE(next.copy) << next.problem;
  serve(*next.copy, true);
  EXPECT_EQ(shell::OneCopy::claim(folder_, "").outcome, Outcome::Shown);
  // Its socket is the user's alone.
  EXPECT_EQ(fs::status(folder_ / "running.socket").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A socket of the running copy answers a well-formed request only: anything
// else is closed without an answer and without asking to show a window.
TEST_F(OneCopy, OnlyARequestToShowIsAnswered) {
  auto first = shell::OneCopy::claim(folder_, "");
  ASSERT_TRUE(first.copy);
  serve(*first.copy, true);
  for (const std::string& request : {std::string("open /etc/passwd\n"), std::string(1000, 'x') + "\n", std::string("show")}) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder_ / "running.socket").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    shutdown(fd, SHUT_WR);
    char answer[64];
    EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << request.substr(0, 20);
    close(fd);
  }
  EXPECT_THAT(asked(), ::testing::IsEmpty());
}

// Start-up with one copy per data folder: a first start runs as ever; a later
// start on the same folder ends at once with status 0, having asked the running
// copy, and says that the app is open when no window came to the front.
TEST_F(OneCopy, ALaterStartEndsBeforeTheAppIsBuilt) {
  // The start-ups run in forks of this process, on its data folder, beside the copy it runs.
  GTEST_FLAG_SET(death_test_style, "fast");
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
  shell::StartupParts parts;
  parts.assets = [] { return config::AssetTable{}; };
  parts.build_context = [](config::AssetTable assets) { return config::build_app_context(std::move(assets)); };
  parts.backend = [] { return std::make_unique<framework::FakeBackend>(); };
  parts.setup = [](framework::App& app) -> std::optional<std::string> {
    app.exit();
    return std::nullopt;
  };
  parts.step = [](std::string_view name) { std::fprintf(stderr, "%.*s ", int(name.size()), name.data()); };
  parts.one_copy = true;
  auto with_output = [](const shell::StartupParts& parts) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    shell::run_app_with(parts);
  };
  EXPECT_EXIT(with_output(parts), ::testing::ExitedWithCode(0),
              ::testing::StrEq("builder invoke_handler setup_hook assets context_thread joined one_copy built setup ready "));
  EXPECT_FALSE(fs::exists(folder_ / "running.socket"));

  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "a window came to the front" : "no window to show");
    auto running = shell::OneCopy::claim(folder_, "");
    if (running.copy) serve(*running.copy, shown);
    // (A sanitizer build's leak check may add a line of its own when the fork ends.)
    EXPECT_EXIT(with_output(parts), ::testing::ExitedWithCode(0),
                ::testing::AllOf(::testing::StartsWith(std::string("builder invoke_handler setup_hook assets context_thread joined ") +
                                                       (shown ? "" : "Quillory is already open.\n")),
                                 ::testing::Not(::testing::HasSubstr("one_copy"))));
  }
  EXPECT_EQ(asked().size(), 2u);
}

}  // namespace
}  // namespace quillory::testing
