// What calls through the bridge in the window `form` (from the app's world there,
// the only one that has it) can cost the shell and `main`, on the real engine:
// page messages past the bounds are refused, the shell's memory stays within a
// bound while it refuses them, and `main` stays responsive through a flood.
// Memory is the test process's own (the shell runs in it), read from /proc.
// The bounds are hang and blow-up guards, far above what a quiet machine needs.
#include <cctype>

#include "flood_fixture.h"
#include "proc_memory.h"

namespace quillory::testing {
namespace {

constexpr std::size_t kMB = 1000 * 1000;

// A sanitizer build runs the shell's own code many times slower than the engine's
// page processes, which are not built with it, and keeps freed memory in
// quarantine: there the bounds on memory and time say nothing of the program, and
// only what is answered is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::string kBusy =
    "refused: window main is busy with earlier messages (at most 16 messages or 4194304 bytes wait for it)";

// How long a wait on the flood below may take before the test gives it up as hung:
// far above what it takes on a loaded machine in the sanitizer build (minutes,
// where a quiet machine takes seconds). What is waited for is the state checked.
constexpr std::chrono::seconds kHangGuard = 600s;

class Bounds : public Flooding {
 protected:
  // Waits until `main` has heard `n` page messages; what it heard. A page too busy
  // to answer a read is read again.
  static long heard(long n) {
    long got = -1;
    gtk_->pump_until(
        [&] {
          const std::string text = eval("main", "return heard;", World::Page, kHangGuard);
          if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) got = std::stol(text);
          return got >= n;
        },
        kHangGuard);
    return got;
  }
};

// A message far over any limit, and a call that its key, its grant or its
// command's limit refuses, are refused without the shell copying them: the shell
// grows by what the engine holds of the message before the shell sees it (the
// bytes it received, and the script value they became), about twice a large
// message and up to three times it for 64 MB. Runs first, on a fresh process, so
// that little freed memory is there to be reused unseen.
TEST_F(Bounds, OversizedAndRefusedCallsCostAtMostAboutTwiceTheirSize) {
  open_counting_form();
  const std::string nine_mib = "'s'.repeat(9 * 1024 * 1024)";
  struct Case {
    const char* name;
    std::string window;
    std::string call;  // a script that makes the call and gives its error text
    std::size_t size;
    std::string error;  // how it starts
    std::size_t times;  // the growth's bound, in times the size
  } cases[] = {
      {"a 64 MB page message", "form", "FormPageBridge.postMessage('y'.repeat(64e6))", 64 * kMB,
       "bridge message refused: at least 64000014 bytes, more than command `page_message` takes", 3},
      {"9 MiB to a command the page is not granted", "form",
       "__QUILLORY__.invoke('inject_form', {script: " + nine_mib + "})", 9 * 1048576,
       "Command inject_form not allowed by ACL", 2},
      {"9 MiB without the key", "form",
       "window.webkit.messageHandlers.quillory.postMessage({cmd: 'page_message', args: " + nine_mib +
           "}).then(r => { throw JSON.parse(r).error; })",
       9 * 1048576, "Command page_message not allowed by ACL", 2},
      // Three bytes a character: within the limit in the page's characters, over it in bytes.
      {"a page message of 300,014 bytes in 100,014 characters", "form", "FormPageBridge.postMessage('\u20ac'.repeat(1e5))",
       300014, "bridge message refused: at least 300014 bytes, more than command `page_message` takes (262144 bytes)", 2},
      {"9 MiB over its command's limit", "main", "__QUILLORY__.invoke('inject_form', {script: " + nine_mib + "})",
       9 * 1048576, "bridge message refused: at least 9437197 bytes, more than command `inject_form` takes", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Growth growth;
    EXPECT_THAT(eval(c.window, "try { await " + c.call + "; return 'taken'; } catch (e) { return e; }", World::App),
                ::testing::StartsWith("\"" + c.error));
    if (!kSanitized) {
      EXPECT_LT(growth.peak(), c.times * c.size + 32 * kMB);
    }
  }
}

// 4,000 maximal page messages in flight at once: those past the bound are refused
// at once with a clear text, each one taken reaches `main`, and the shell grows by
// less than half of the 1 GB the page sent (what the engine has received and not
// yet handed over, most of it).
TEST_F(Bounds, FourThousandPageMessagesInFlightAreRefusedPastTheBound) {
  open_counting_form();
  Growth growth;
  const auto answers = nlohmann::json::parse(eval(
      "form", "const m = " + kMaximalMessage + "; const sent = [];"
              "for (let i = 0; i < 4000; i++) sent.push(FormPageBridge.postMessage(m).then(() => 'ok', e => e));"
              "const count = {};"
              "for (const a of await Promise.all(sent)) count[a] = (count[a] || 0) + 1;"
              "return count;",
      World::App, kHangGuard));
  const long taken = answers.value("ok", 0L);
  EXPECT_GE(taken, static_cast<long>(framework::kMaxQueuedEvents)) << answers.dump();
  EXPECT_GT(answers.value(kBusy, 0L), 0L) << answers.dump();
  EXPECT_EQ(taken + answers.value(kBusy, 0L), 4000L) << answers.dump();
  EXPECT_EQ(heard(taken), taken);
  if (!kSanitized) {
    EXPECT_LT(growth.peak(), 500 * kMB);
  }
  // Once `main` has caught up (the shell has seen the last message it heard run
  // there), the refusals are one warning.
  const auto warned = ::testing::Contains(::testing::MatchesRegex(
      R"(\[quillory::framework\]\[WARN\] [0-9]+ calls refused while window main was busy with earlier messages)"));
  gtk_->pump_until([&] { return ::testing::Matches(warned)(log_lines()); }, kHangGuard);
  EXPECT_THAT(log_lines(), warned);
}

// Through a flood of maximal page messages, `main` answers a trivial script within
// 2 s each time it is asked.
TEST_F(Bounds, MainStaysResponsiveThroughAFloodOfPageMessages) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build's shell is slower than any page's flood";
  open_counting_form();
  const Flood flood = Flooding::flood(10s);
  // The flood was a flood: `main` was busy, and page messages were refused.
  EXPECT_GT(flood.counts["refused"].get<long>(), 0) << flood.counts.dump();
  EXPECT_GT(flood.counts["ok"].get<long>(), 0) << flood.counts.dump();
  EXPECT_LT(flood.waits.back(), 2.0) << flood.waits.size() << " scripts asked";
}

}  // namespace
}  // namespace quillory::testing
