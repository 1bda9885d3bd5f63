// The engine fixture with the app's world in `form` flooding the shell with maximal
// page messages, and a page in `main` that counts what it hears instead of keeping it.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace quillory::testing {

// A page message just under its command's limit: the bridge's JSON text of
// {message} is 14 bytes longer than the message.
inline const std::string kMaximalMessage = "'x'.repeat(" + std::to_string(shell::kMaxPageMessageBytes - 14) + ")";

class Flooding : public Engine {
 protected:
  // Opens `form` at a page of its own; from then on the page in `main` counts the
  // page messages it hears instead of keeping them.
  static void open_counting_form() {
    open_form(server_->origin() + "/page");
    eval("main", "window.heard = 0; window.events = { push(e) { if (e.event === 'form-message') heard++; } };"
                 " return null;");
  }

  // Floods the shell from `form` for `how_long`: the app's world there, where the
  // app's own scripts post, posts maximal page messages without waiting for
  // answers, yielding only so that its own loop runs, while `main` is asked a
  // trivial script over and over. Gives the flood's count of what it sent, and
  // what was taken and refused ({sent, ok, refused}), and the time each trivial
  // script took, sorted.
  struct Flood {
    nlohmann::json counts;
    std::vector<double> waits;
  };
  static Flood flood(std::chrono::steady_clock::duration how_long) {
    eval("form", "window.flood = {sent: 0, ok: 0, refused: 0, stop: false}; const m = " + kMaximalMessage + ";"
                 "(async () => { while (!flood.stop) {"
                 "  for (let i = 0; i < 32; i++, flood.sent++)"
                 "    FormPageBridge.postMessage(m).then(() => flood.ok++, () => flood.refused++);"
                 "  await new Promise(r => setTimeout(r, 0)); } })();"
                 "return null;",
         World::App);
    Flood out;
    const auto until = std::chrono::steady_clock::now() + how_long;
    while (std::chrono::steady_clock::now() < until) {
      const auto asked = std::chrono::steady_clock::now();
      EXPECT_EQ(eval("main", "return 1;"), "1");
      out.waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    }
    out.counts = nlohmann::json::parse(eval("form", "flood.stop = true; delete flood.stop; return flood;", World::App));
    std::sort(out.waits.begin(), out.waits.end());
    return out;
  }
};

}  // namespace quillory::testing
