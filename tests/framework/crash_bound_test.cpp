// When a window's page process has ended too often to load its page again.
#include <vector>

#include <gtest/gtest.h>

#include <quillory/framework/crash_bound.h>

namespace quillory::framework {
namespace {

// Each case replays crash times against a bound of five within one minute; with crashes at 0, 20,
// 40, 50 and 60 seconds the one at 0 no longer counts at 60, so a crash exactly a minute old falls
// outside the window.
TEST(CrashBound, TheFifthEndWithinAMinuteReachesTheBound) {
  struct Case {
    const char* name;
    std::vector<int> seconds;  // when each crash comes
    // The answer expected from reached() after each crash, one per entry of seconds.
    std::vector<bool> reached;
  } cases[] = {
      {"five in quick succession", {0, 1, 2, 3, 4, 5}, {false, false, false, false, true, true}},
      {"five within a minute", {0, 20, 40, 50, 59}, {false, false, false, false, true}},
      {"the first has left the minute", {0, 20, 40, 50, 60}, {false, false, false, false, false}},
      {"steady, one every twenty seconds", {0, 20, 40, 60, 80, 100, 120}, {false, false, false, false, false, false, false}},
      {"a burst after a quiet spell", {0, 1, 2, 3, 100, 101, 102, 103, 104}, {false, false, false, false, false, false, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bound per case, so no crash from an earlier case is counted.
    CrashBound bound(5, std::chrono::minutes(1));
    std::vector<bool> reached;
    // Each time point is the given seconds after the clock's epoch.
    for (int s : c.seconds) reached.push_back(bound.reached(CrashBound::Clock::time_point(std::chrono::seconds(s))));
    EXPECT_EQ(reached, c.reached);
  }
}

}  // namespace
}  // namespace quillory::framework
