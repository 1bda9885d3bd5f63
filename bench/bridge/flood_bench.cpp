// A flood of maximal page messages on the real engine, by hand: for 60 s a page in
// the window `form` posts page messages just under their limit without waiting for
// answers, while the page in `main` listens (and keeps nothing) and is asked a
// trivial script over and over. Prints the peak growth of the shell's process and
// of `main`'s page process, the messages taken and refused, and how long `main`
// took to answer. Runs under a virtual display, with 127.0.0.1:4100 free.
#include <algorithm>
#include <cstdio>

#include "engine_fixture.h"
#include "proc_memory.h"

namespace quillory::testing {
namespace {

TEST_F(Engine, FloodOfMaximalPageMessages) {
  const auto seconds = std::chrono::seconds(std::getenv("FLOOD_SECONDS") ? std::atoi(std::getenv("FLOOD_SECONDS")) : 60);
  // Before the form window opens, the only page process is `main`'s.
  const auto pages = page_processes();
  ASSERT_EQ(pages.size(), 1u);
  const pid_t main_page = *pages.begin();
  open_form(server_->origin() + "/page");
  eval("main", "window.heard = 0; window.events = { push(e) { heard++; } }; return null;");
  Growth shell_growth;
  Growth main_growth(main_page);
  eval("form", "window.flood = {sent: 0, ok: 0, refused: 0, stop: false};"
               "const m = 'x'.repeat(" + std::to_string(shell::kMaxPageMessageBytes - 14) + ");"
               "(async () => { while (!flood.stop) {"
               "  for (let i = 0; i < 32; i++, flood.sent++)"
               "    FormPageBridge.postMessage(m).then(() => flood.ok++, () => flood.refused++);"
               "  await new Promise(r => setTimeout(r, 0)); } })();"
               "return null;");
  const auto until = std::chrono::steady_clock::now() + seconds;
  std::vector<double> waits;
  while (std::chrono::steady_clock::now() < until) {
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(eval("main", "return 1;"), "1");
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
  }
  const auto flood = nlohmann::json::parse(eval("form", "flood.stop = true; return flood;"));
  std::sort(waits.begin(), waits.end());
  std::printf("flood of %lld s: %s\n", static_cast<long long>(seconds.count()), flood.dump().c_str());
  std::printf("peak growth: shell %.1f MB, main's page process %.1f MB\n", shell_growth.peak() / 1e6,
              main_growth.peak() / 1e6);
  std::printf("main answered a trivial script %zu times: median %.3f s, slowest %.3f s\n", waits.size(),
              waits[waits.size() / 2], waits.back());
}

}  // namespace
}  // namespace quillory::testing
