// A flood of maximal page messages on the real engine, by hand: for 60 s the app's
// world in the window `form` posts page messages just under their limit without
// waiting for answers, while the page in `main` listens (and keeps nothing) and is
// asked a trivial script over and over. Prints the peak growth of the shell's
// process and of `main`'s page process, the messages taken and refused, and how
// long `main` took to answer. Runs under a virtual display, with 127.0.0.1:4100 free.
#include <cstdio>
#include <cstdlib>

#include "flood_fixture.h"
#include "proc_memory.h"

namespace quillory::testing {
namespace {

TEST_F(Flooding, FloodOfMaximalPageMessages) {
  const char* setting = std::getenv("FLOOD_SECONDS");
  const auto seconds = std::chrono::seconds(setting ? std::atoi(setting) : 60);
  // Before the form window opens, the only page process is `main`'s.
  const auto pages = page_processes();
  ASSERT_EQ(pages.size(), 1u);
  open_counting_form();
  Growth shell_growth;
  Growth main_growth(*pages.begin());
  const Flood flood = Flooding::flood(seconds);
  std::printf("flood of %lld s: %s\n", static_cast<long long>(seconds.count()), flood.counts.dump().c_str());
  std::printf("peak growth: shell %.1f MB, main's page process %.1f MB\n", shell_growth.peak() / 1e6,
              main_growth.peak() / 1e6);
  std::printf("main answered a trivial script %zu times: median %.3f s, slowest %.3f s\n", flood.waits.size(),
              flood.waits[flood.waits.size() / 2], flood.waits.back());
}

}  // namespace
}  // namespace quillory::testing
