// The shell on the real engine under a virtual display, against pages served
// on 127.0.0.1 by the test itself.
#include <signal.h>

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace quillory::testing {
namespace {

TEST_F(Engine, MainWindowIsConfiguredAndItsOriginKeepsStorage) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gtk_->web_view("main")));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(top)), "Quillory");
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(top), &width, &height);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 860);
  EXPECT_EQ(eval("main", "localStorage.setItem('k', 'v'); return localStorage.getItem('k') + ' ' + isSecureContext;"),
            "\"v true\"");
  EXPECT_EQ(eval("main", "return await new Promise((ok, fail) => { const r = indexedDB.open('probe', 1);"
                         " r.onupgradeneeded = () => r.result.createObjectStore('s');"
                         " r.onsuccess = () => ok('opened'); r.onerror = () => fail(String(r.error)); });"),
            "\"opened\"");
}

// Both windows draw their pages without GPU compositing, which a page sees as
// 3D transforms not being rendered; a window opened while the environment sets
// the engine's own compositing switch is left to the engine's default.
TEST_F(Engine, WindowsDrawWithoutGpuCompositingUnlessTheEnvironmentChooses) {
  const std::string composited = "return matchMedia('(-webkit-transform-3d)').matches;";
  EXPECT_EQ(eval("main", composited), "false");
  open_form(server_->origin() + "/page");
  EXPECT_EQ(eval("form", composited), "false");

  struct Switch {
    Switch() { setenv("WEBKIT_FORCE_COMPOSITING_MODE", "1", 1); }
    ~Switch() { unsetenv("WEBKIT_FORCE_COMPOSITING_MODE"); }
  } engine_switch;
  open_form(server_->origin() + "/page");
  EXPECT_EQ(eval("form", composited), "true");
}

TEST_F(Engine, OpeningFormReportsLoadStartThenFinishAndLogsIt) {
  const std::string url = server_->origin() + "/start";
  ASSERT_EQ(invoke_from("main", "open_form", {{"url", url}, {"initScript", kInitScript}, {"account", "07700900001"}}), R"({"ok":null})");
  auto events = wait_events(2);
  ASSERT_GE(events.size(), 2u);
  // Key order url, finished (then how the load ended) is kept from the shell's JSON text.
  EXPECT_EQ(events[0].dump(), R"({"event":"form-load","payload":{"url":")" + url + R"(","finished":false}})");
  EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + url + R"(","finished":true,"status":200}})");
  EXPECT_EQ(eval("form", "return document.title + '|' + typeof FormPageBridge", World::App), "\"Form page|object\"");
  auto lines = log_lines();
  EXPECT_THAT(lines, ::testing::IsSupersetOf({
                         "[app_lib][INFO] open_form " + url,
                         "[app_lib][INFO] form window navigating to " + url,
                         "[app_lib][INFO] form window page load: " + url + " finished=false",
                         "[app_lib][INFO] form window page load: " + url + " finished=true",
                     }));
}

TEST_F(Engine, PageMessageReachesMainWhole) {
  open_form(server_->origin() + "/page");
  std::string message = "{\"type\":\"look\",\"text\":\"" + std::string(180, 'x') + " \u00e9\U0001F600\"}";
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage(" + nlohmann::json(message).dump() + ");", World::App),
            "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "form-message");
  EXPECT_EQ(events[0]["payload"], message);
  EXPECT_EQ(log_lines().back(), R"([app_lib][INFO] form page message: JSON object, type "look", 208 chars)");
}

TEST_F(Engine, APageLoadStartsWithTheAddressOfThePageBeingLoaded) {
  struct Case {
    const char* name;
    const char* action;
    std::string url;
  } cases[] = {
      {"link", "document.getElementById('link').click()", server_->origin() + "/linked"},
      {"form post", "document.getElementById('post').submit()", server_->origin() + "/posted"},
      {"location", "location.href = '/assigned'", server_->origin() + "/assigned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_form(server_->origin() + "/nav");
    eval("form", std::string(c.action) + "; return null;");
    auto events = wait_events(2);
    ASSERT_EQ(events.size(), 2u) << events.dump();
    EXPECT_EQ(events[0].dump(), R"({"event":"form-load","payload":{"url":")" + c.url + R"(","finished":false}})");
    EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + c.url + R"(","finished":true,"status":200}})");
    EXPECT_EQ(log_lines().back(), "[app_lib][INFO] form window page load: " + c.url + " finished=true");
    EXPECT_THAT(log_lines(), ::testing::Contains("[app_lib][INFO] form window page load: " + c.url + " finished=false"));
  }
}

// A finished load says how it ended: the status of the new page's own response,
// or, for a load that failed, why in plain words; the window then keeps the page
// it showed, with what was typed into it, rather than a page about the failure.
TEST_F(Engine, AFinishedLoadSaysHowItEnded) {
  server_->route("/gateway", "HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/html", "<title>502 Bad Gateway</title>");
  server_->route("/cut", PageServer::kReset, "");
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  struct Case {
    const char* name;
    std::string url;
    std::string ending;
  } cases[] = {
      {"a page", server_->origin() + "/page", R"("status":200)"},
      {"a gateway's error page", server_->origin() + "/gateway", R"("status":502)"},
      {"a connection reset", server_->origin() + "/cut", R"("error":"the connection was cut off before it answered")"},
      {"nothing listening", nowhere, R"("error":"nothing answered at its address")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_form(server_->origin() + "/nav");
    eval("form", "document.querySelector('[name=answer]').value = 'typed'; return null;");
    eval("form", "location.href = " + nlohmann::json(c.url).dump() + "; return null;");
    auto events = wait_events(2);
    ASSERT_EQ(events.size(), 2u) << events.dump();
    EXPECT_EQ(events[0].dump(), R"({"event":"form-load","payload":{"url":")" + c.url + R"(","finished":false}})");
    EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + c.url + R"(","finished":true,)" + c.ending + "}}");
    if (c.ending.rfind(R"("error")", 0) == 0) {
      EXPECT_EQ(eval("form", "return location.pathname + ' ' + document.querySelector('[name=answer]').value;"), "\"/nav typed\"");
    }
  }
  // The form post the claimant sent, cut off: the page it was sent from stays as it was.
  server_->route("/posted", PageServer::kReset, "");
  open_form(server_->origin() + "/nav");
  eval("form", "document.querySelector('[name=answer]').value = 'typed'; document.getElementById('post').submit(); return null;");
  auto events = wait_events(2);
  ASSERT_EQ(events.size(), 2u) << events.dump();
  server_->unroute("/posted");
  EXPECT_EQ(events[1]["payload"].value("error", ""), "the connection was cut off before it answered");
  EXPECT_EQ(eval("form", "return location.pathname + ' ' + document.querySelector('[name=answer]').value;"), "\"/nav typed\"");
}

TEST_F(Engine, OnlyTheWindowsOwnNavigationsReachTheHook) {
  open_form(server_->origin() + "/nav");
  // Wait until the frame's own page has loaded (same origin: the top page can see it).
  EXPECT_EQ(eval("form", "const f = document.querySelector('iframe');"
                         "for (let i = 0; i < 3000 && !(f.contentDocument && f.contentDocument.readyState === 'complete'"
                         " && f.contentDocument.URL.endsWith('/frame-page')); i++) await new Promise(r => setTimeout(r, 10));"
                         "return f.contentDocument.URL;"),
            nlohmann::json(server_->origin() + "/frame-page").dump());
  auto lines = log_lines();
  const std::string top = server_->origin() + "/nav";
  EXPECT_THAT(lines, ::testing::Contains("[app_lib][INFO] form window navigating to " + top));
  for (const auto& line : lines) EXPECT_EQ(line.find("/frame-page"), std::string::npos) << line;
}

TEST_F(Engine, APageMessageWithALoneSurrogateIsRelayedWhole) {
  open_form(server_->origin() + "/page");
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('before \\ud800 middle \\udc00 after \\ud83d\\ude00');",
                 World::App),
            "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], "before \uFFFD middle \uFFFD after \U0001F600");
}

TEST_F(Engine, FormPagesCannotDriveTheFormWindow) {
  open_form(server_->origin() + "/page");
  for (const char* command : {"open_form", "close_form", "inject_form"}) {
    EXPECT_EQ(invoke_from("form", command, {{"url", "https://x.gov.uk/"}, {"initScript", ""}, {"account", "07700900001"}, {"script", ""}}),
              std::string(R"({"error":"Command )") + command + R"( not allowed by ACL"})");
  }
  EXPECT_EQ(invoke_from("form", "plugin:event|emit_to", {{"target", "main"}, {"event", "form-load"}}),
            R"({"error":"Command plugin:event|emit_to not found"})");
}

TEST_F(Engine, FramesHaveNoBridgeAndAreRefused) {
  open_form(server_->origin() + "/with-frame");
  std::string result;
  gtk_->pump_until(
      [&] {
        result = eval("form", "return window.frameResult;");
        return result != "null";
      },
      30s);
  auto frame = nlohmann::json::parse(result);
  EXPECT_EQ(frame["bridge"], "undefined");
  EXPECT_EQ(frame["channel"], "undefined");
  EXPECT_EQ(frame["raw"], "threw");
  EXPECT_TRUE(wait_events(0).empty());
}

TEST_F(Engine, PageOnPort8080IsRefused) {
  PageServer other(8080);
  if (!other.ok()) GTEST_SKIP() << "port 8080 is in use";
  open_form(other.origin() + "/page");
  EXPECT_EQ(eval("form", "try { await FormPageBridge.postMessage('x'); return 'sent'; } catch (e) { return e; }",
                 World::App),
            "\"Command page_message not allowed by ACL\"");
}

TEST_F(Engine, MalformedAndHugeCallsAreAnswered) {
  open_form(server_->origin() + "/page");
  EXPECT_EQ(invoke_from("main", "inject_form", {{"script", 5}}),
            R"({"error":"invalid args `script` for command `inject_form`: invalid type: integer `5`, expected a string"})");
  EXPECT_EQ(eval("main", "return JSON.parse(await window.webkit.messageHandlers.quillory.postMessage('garbage')).error;"),
            R"("invalid bridge message")");
  EXPECT_EQ(eval("main", "try { await __QUILLORY__.invoke('inject_form', {script: () => 1}); return 'sent'; }"
                         " catch (e) { return String(e); }"),
            "\"invalid args `script` for command `inject_form`: command inject_form missing required key script\"");
  // A 4 MB script is taken; a page's 4 MB message is refused, one at its command's limit is carried.
  EXPECT_EQ(eval("main", "return await __QUILLORY__.invoke('inject_form', {script: 'window.big=1;//' + 'x'.repeat(4e6)});"),
            "null");
  EXPECT_THAT(eval("form", "try { await FormPageBridge.postMessage('y'.repeat(4e6)); return 'sent'; }"
                           " catch (e) { return e; }", World::App),
              ::testing::StartsWith("\"bridge message refused: "));
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('y'.repeat(200000));", World::App), "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"].get<std::string>().size(), 200000u);
  EXPECT_EQ(eval("form", "return window.big;", World::App), "1");
  // An address that does not parse is refused (and, as always, the old window is asked to close).
  EXPECT_EQ(invoke_from("main", "open_form", {{"url", "nope"}, {"initScript", ""}, {"account", "07700900001"}}),
            R"({"error":"relative URL without a base"})");
}

TEST_F(Engine, ADeepMessageFromAPageIsRefusedAndTheAppStaysUp) {
  open_form(server_->origin() + "/page");
  // As deep as once overflowed the stack of a Debug or sanitizer build while the message was copied.
  EXPECT_EQ(eval("form", "let deep = 0; for (let i = 0; i < 20000; i++) deep = [deep];"
                         "try { await __QUILLORY__.invoke('page_message', {message: 'x', deep}); return 'sent'; }"
                         " catch (e) { return e; }", World::App),
            "\"bridge message refused: nested more than 64 levels deep\"");
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('after');", World::App), "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], "after");
  EXPECT_EQ(eval("main", "return location.href;"), "\"quillory://localhost/\"");
}

TEST_F(Engine, CloseThenReopenLeavesOneWindow) {
  open_form(server_->origin() + "/one");
  const std::string two = server_->origin() + "/two";
  EXPECT_EQ(eval("main", "__QUILLORY__.invoke('close_form');"
                         "return await __QUILLORY__.invoke('open_form', {url: '" + two + "', initScript: '', account: '07700900001'});"),
            "null");
  wait_events(2);
  // Whatever the two commands left queued on the main loop runs before the windows are counted.
  EXPECT_TRUE(gtk_->pump_until([] { return !g_main_context_pending(nullptr); }, 30s));
  GList* tops = gtk_window_list_toplevels();
  int shown = 0;
  for (GList* l = tops; l; l = l->next) shown += gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
  g_list_free(tops);
  EXPECT_EQ(shown, 2);  // main and one form
  EXPECT_EQ(eval("form", "return location.href;"), "\"" + two + "\"");
}

// The save dialog open over `form`, if one is shown.
GtkWidget* shown_save_dialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(tops);
  return found;
}

// A close the app asks for closes `form` while the claimant's save dialog is open
// over it: the dialog ends first, as if cancelled, and nothing is saved.
TEST_F(Engine, AClosedFormWindowGoesEvenWhileItsSaveDialogIsOpen) {
  server_->route("/report.pdf",
                 "HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n"
                 "Content-Disposition: attachment; filename=\"report.pdf\"",
                 "%PDF-1.4");
  server_->route("/linked", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                 "<html><body><a href='/report.pdf'>get</a></body></html>");
  struct Case {
    const char* name;
    std::function<void(const std::set<pid_t>& others)> close;
  } cases[] = {
      {"close_form",
       [](const std::set<pid_t>&) {
         EXPECT_EQ(invoke_from("main", "close_form", nlohmann::json::object()), R"({"ok":null})");
       }},
      {"its page process ends",
       [](const std::set<pid_t>& others) {
         for (pid_t pid : page_processes())
           if (!others.count(pid)) kill(pid, SIGKILL);
       }},
  };
  const std::string unsaved = "[quillory::framework::gtk][INFO] download in window form not saved: \"report.pdf\"";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto others = page_processes();
    const long unsaved_before = log_count(unsaved);
    open_form(server_->origin() + "/linked");
    click("a");
    ASSERT_TRUE(gtk_->pump_until([] { return shown_save_dialog() != nullptr; }, 30s));
    c.close(others);
    EXPECT_TRUE(gtk_->pump_until([] { return !app_->has_window("form"); }, 30s));
    EXPECT_EQ(shown_save_dialog(), nullptr);
    EXPECT_EQ(log_count(unsaved), unsaved_before + 1);
  }
}

// A call answered long after it was made is answered. Meanwhile the engine lets go
// of the script context its message came in, after some seconds without use (ten,
// in the engine this is built against): the shell holds its own reference to it
// until it answers, and the context's release runs the engine's own code there.
TEST_F(Engine, ACallAnsweredLongAfterItWasMadeIsAnswered) {
  open_form(server_->origin() + "/page");
  const std::string document =
      nlohmann::json::parse(eval("form", "return __QUILLORY__.documentId;", World::App)).get<std::string>();
  // A script for one document is answered once the page has taken it: this page is
  // busy for 15 s first.
  ASSERT_EQ(eval("form", "setTimeout(() => { const until = Date.now() + 15000; while (Date.now() < until) {} });"
                         " return null;"),
            "null");
  EXPECT_EQ(invoke_from("main", "inject_form", {{"script", "null;"}, {"document", document}}), R"({"ok":null})");
}

}  // namespace
}  // namespace quillory::testing
