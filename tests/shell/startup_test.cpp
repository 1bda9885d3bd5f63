// Start-up: its order, and each way it stops with exit status 101.
#include <cstdio>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillory/framework/fake_backend.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::testing {
namespace {

using ::testing::ExitedWithCode;
using ::testing::StrEq;

// Start-up parts on the fake backend that write each step to standard error.
shell::StartupParts fake_parts(std::optional<std::string> fail_create = std::nullopt) {
  shell::StartupParts parts;
  parts.assets = [] { return config::AssetTable{}; };
  parts.build_context = [](config::AssetTable assets) { return config::build_app_context(std::move(assets)); };
  // fail_create is captured by value so each built backend makes its first window creation fail
  // with that text.
  parts.backend = [fail_create]() -> std::unique_ptr<framework::Backend> {
    auto fake = std::make_unique<framework::FakeBackend>();
    fake->fail_next_create = fail_create;
    // Prints "create:<label> " so window creation shows in the same trace as the steps.
    fake->on_create = [](const framework::WindowBuilder& b) { std::fprintf(stderr, "create:%s ", b.label.c_str()); };
    return fake;
  };
  parts.setup = [](framework::App& app) -> std::optional<std::string> {
    app.exit();  // end the loop once start-up is through
    return std::nullopt;
  };
  // Each step name is followed by a space, which is why every expected trace ends with one.
  parts.step = [](std::string_view name) { std::fprintf(stderr, "%.*s ", int(name.size()), name.data()); };
  return parts;
}

class Startup : public ::testing::Test {
 protected:
  // Threadsafe death tests re-run the test binary for each child, so every start-up begins in a
  // fresh process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Startup, RunsInOrderAndExitsCleanly) {
  // "joined" comes before "built": the context thread finishes before the app is built, and the
  // main window is created before setup runs.
  EXPECT_EXIT(shell::run_app_with(fake_parts()), ExitedWithCode(0),
              StrEq("builder invoke_handler setup_hook assets context_thread joined built create:main setup ready "));
}

// build_context inspects the thread it runs on. It prints the thread's name, and "8MiB" when the
// stack is at least kContextStackSize.
TEST_F(Startup, ContextThreadHasALargeNamedStack) {
  auto parts = fake_parts();
  parts.build_context = [](config::AssetTable assets) {
    pthread_attr_t attr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::fprintf(stderr, "[%s %s] ", name, size >= shell::kContextStackSize ? "8MiB" : "small");
    return config::build_app_context(std::move(assets));
  };
  // With no step output, only the probe's line and the window creation are left to match.
  parts.step = nullptr;
  EXPECT_EXIT(shell::run_app_with(parts), ExitedWithCode(0), StrEq("[ctx-creation 8MiB] create:main "));
}

TEST_F(Startup, StopsWith101) {
  struct Case {
    const char* name;
    std::function<void(shell::StartupParts&)> change;
    std::string stderr_text;
  } cases[] = {
      {"thread cannot start", [](auto& p) { p.stack_size = std::size_t{1} << 62; p.step = nullptr; },
       "unable to create thread with 8MiB stack: "},
      {"context fails", [](auto& p) {
         // The exception's text is appended to the fixed message.
         p.build_context = [](config::AssetTable) -> config::AppContext { throw std::invalid_argument("bad pattern"); };
         p.step = nullptr;
       },
       "failed to create the generated application context: bad pattern\n"},
      {"application cannot be built", [](auto& p) {
         p.backend = []() -> std::unique_ptr<framework::Backend> { throw std::runtime_error("cannot open a display"); };
         p.step = nullptr;
       },
       "error while building the application: cannot open a display\n"},
      {"setup fails", [](auto& p) {
         // "create:main" precedes the error, so the main window already exists when a failing
         // setup ends start-up.
         p.setup = [](framework::App&) -> std::optional<std::string> { return "a logger is already installed"; };
         p.step = nullptr;
       },
       "create:main Failed to setup app: a logger is already installed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = fake_parts();
    c.change(parts);
    // Only the thread case is matched by prefix, because the system's error text follows it.
    if (std::string(c.name) == "thread cannot start") {
      EXPECT_EXIT(shell::run_app_with(parts), ExitedWithCode(101), ::testing::StartsWith(c.stderr_text));
    } else {
      EXPECT_EXIT(shell::run_app_with(parts), ExitedWithCode(101), StrEq(c.stderr_text));
    }
  }
}

TEST_F(Startup, MainWindowFailureStopsWith101BeforeSetup) {
  // The first window creation fails, so setup never runs and the error is reported under the same
  // "Failed to setup app" message.
  auto parts = fake_parts("no display");
  parts.step = nullptr;
  EXPECT_EXIT(shell::run_app_with(parts), ExitedWithCode(101), StrEq("create:main Failed to setup app: no display\n"));
}

TEST(LogDirectory, FollowsTheDataFolderAndTheIdentifier) {
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(shell::log_directory("com.quillorybenefits.app"), "/data/home/com.quillorybenefits.app/logs");
  // A relative XDG_DATA_HOME is ignored and the path falls back to HOME/.local/share, the same as
  // when it is unset.
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/claimant", 1);
  EXPECT_EQ(shell::log_directory("id"), "/home/claimant/.local/share/id/logs");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(shell::log_directory("id"), "/home/claimant/.local/share/id/logs");
}

}  // namespace
}  // namespace quillory::testing
