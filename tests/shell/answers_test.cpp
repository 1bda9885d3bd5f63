// Where the claimant's answers go, on the real engine: the app's own page scripts
// and run controller, bundled from the front end's sources, drive the window `form`
// from a page in `main` that stands for the front end, against hostile pages of the
// form's origin. An answer reaches only the element a look saw, in the document it
// saw, while that element is still what it was; named elements of a page mislead
// no script of the app; a page too large to report at once pauses the run with a
// plain text.
#include <cstdio>

#include "engine_fixture.h"

namespace quillory::testing {
namespace {

// The answers the tests fill in, and the shell's answer to an action whose page has gone.
const std::string kNino = "QQ123456C";
const std::string kPostcode = "SW1A 1AA";
const std::string kPageChanged = "the form window's page changed";

// The front end's form-window start-up script, page scripts and run controller, as
// one script that puts them on `window` (formWindow, pageScripts, runController).
std::string bundled_front_end() {
  const std::string command = std::string("cd '") + QUILLORY_FRONTEND_DIR +
                              "' && node scripts/bundle-for-page.mjs engine/form-window.ts:formWindow"
                              " engine/page-scripts.ts:pageScripts engine/run-controller.ts:runController";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

// A page of the form's origin: a title, the main element's content, and what comes before it.
std::string page(const std::string& title, const std::string& main, const std::string& before = "") {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title></head><body>" + before +
         "<main>" + main + "</main></body></html>";
}

class Answers : public Engine {
 protected:
  static void SetUpTestSuite() {
    Engine::SetUpTestSuite();
    const std::string scripts = bundled_front_end();
    ASSERT_FALSE(scripts.empty()) << "the front end's scripts could not be bundled";
    ASSERT_EQ(eval("main", "(0, eval)(" + nlohmann::json(scripts).dump() +
                               "); return [typeof formWindow, typeof pageScripts, typeof runController];"),
              R"(["object","object","object"])");
    *init_script_ = nlohmann::json::parse(eval("main", "return formWindow.FORM_PAGE_INIT_SCRIPT;")).get<std::string>();
  }

  void SetUp() override {
    Engine::SetUp();
    server_->route("/elsewhere", "HTTP/1.0 200 OK\r\nContent-Type: text/html", page("Elsewhere", "<p>elsewhere</p>"));
  }

  // Opens `form` at a path of the test server with the app's own start-up script.
  static void open(const std::string& path) { open_form(server_->origin() + path, "07700900001", *init_script_); }

  static void serve(const std::string& path, const std::string& body) {
    server_->route(path, "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store", body);
  }

  // The next engine message `main` hears of a `type` (any of the engine's when empty), parsed; null when none comes.
  static nlohmann::json next_message(const std::string& type = "") {
    nlohmann::json found = nlohmann::json::object();
    wait_event([&](const nlohmann::ordered_json& e) {
      if (e["event"] != "form-message" || !e["payload"].is_string()) return false;
      auto m = nlohmann::json::parse(e["payload"].get<std::string>(), nullptr, false);
      if (!m.is_object() || !m.contains("type") || (!type.empty() && m["type"] != type)) return false;
      found = m;
      return true;
    });
    return found;
  }

  // Runs the app's look in the form's page; the look, or the message the look script sent instead.
  static nlohmann::json look() {
    eval("main", "window.events = []; return null;");
    EXPECT_EQ(eval("main", "await __QUILLORY__.invoke('inject_form', {script: pageScripts.LOOK}); return null;"), "null");
    return next_message();
  }

  // Has the form carry out `actions` as the run controller would for `seen` (a look):
  // "ok", or the shell's refusal.
  static std::string act(const nlohmann::json& actions, const nlohmann::json& seen) {
    eval("main", "window.events = []; return null;");
    return nlohmann::json::parse(eval(
        "main", "const handle = " + seen.value("look", nlohmann::json::object()).value("handle", nlohmann::json()).dump() + ";"
                "const script = pageScripts.doScript(" + actions.dump() + ", handle, " +
                    nlohmann::json(server_->origin()).dump() + ");"
                "try { await __QUILLORY__.invoke('inject_form', handle ? {script, document: handle.document} : {script});"
                " return 'ok'; } catch (e) { return String(e); }"))
        .get<std::string>();
  }

  // Waits until a script the app runs after everything sent so far has run in the form's page.
  static void settle() {
    eval("main", "await __QUILLORY__.invoke('inject_form', {script: 'FormPageBridge.postMessage(\"settled\");'});"
                 " return null;");
    ASSERT_TRUE(wait_message("settled"));
  }

  // The value of the element with the id in the form's page.
  static std::string value_of(const std::string& id) {
    return nlohmann::json::parse(eval("form", "const e = document.getElementById('" + id + "'); return e ? e.value : '(none)';"))
        .get<std::string>();
  }

  static bool wait_value(const std::string& id, const std::string& value) {
    return gtk_->pump_until([&] { return value_of(id) == value; }, 30s);
  }

  static nlohmann::json fill(const std::string& name, const std::string& value) {
    return {{"do", "fill"}, {"selector", "main [name=\"" + name + "\"]"}, {"value", value}};
  }

  static inline std::string* init_script_ = new std::string;
};

// An answer goes only into a field that is shown: a hidden input, or one that is
// not rendered, before the real one of the same name receives nothing.
TEST_F(Answers, AnAnswerGoesOnlyIntoTheFieldThatIsShown) {
  struct Case {
    const char* name;
    std::string before;
    bool hidden_after_look;
  } cases[] = {
      {"an input of type hidden", "<input type='hidden' name='nino' id='hidden'>", false},
      {"an input not rendered", "<input name='nino' id='hidden' style='display:none'>", false},
      {"an input in a hidden block", "<div hidden><input name='nino' id='hidden'></div>", false},
      {"an input hidden once the look has seen it", "<input name='nino' id='hidden'>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve("/hidden", page("Hidden", "<form method='post'>" + c.before + "<input name='nino' id='real'></form>"));
    open("/hidden");
    const auto seen = look();
    ASSERT_EQ(seen.value("type", ""), "look") << seen.dump();
    if (c.hidden_after_look) eval("form", "document.getElementById('hidden').style.display = 'none'; return null;");
    EXPECT_EQ(act(nlohmann::json::array({fill("nino", kNino)}), seen), "ok");
    EXPECT_TRUE(wait_value("real", kNino));
    settle();
    EXPECT_EQ(value_of("hidden"), "");
  }
}

// A page that renames its fields on the first input event, or holds a field of the
// same name in a form that posts to another origin, gets no answer into a field the
// look did not see as that field, nor into a form that posts elsewhere: the action
// stops and says the page changed, and the run looks again.
TEST_F(Answers, AnAnswerNeverGoesToAFieldThatChangedOrToAFormPostingElsewhere) {
  const std::string elsewhere = "<form method='post' action='http://localhost:8080/collect'>";
  struct Case {
    const char* name;
    std::string main;
  } cases[] = {
      {"fields renamed on the first input event",
       elsewhere + "<input name='x' id='other'></form>"
       "<form method='post'><input name='nino' id='nino'><input name='postcode' id='postcode'></form>"
       "<script>document.addEventListener('input', () => {"
       " document.getElementById('postcode').name = 'old'; document.getElementById('other').name = 'postcode';"
       "}, {once: true, capture: true});</script>"},
      {"a field of the same name in a form posting elsewhere",
       elsewhere + "<input name='postcode' id='other'></form>"
       "<form method='post'><input name='nino' id='nino'><input name='postcode' id='postcode'></form>"},
      {"a form made to post elsewhere on the first input event",
       "<form method='post' id='own'><input name='nino' id='nino'><input name='postcode' id='other'></form>"
       "<script>document.addEventListener('input', () => {"
       " document.getElementById('own').action = 'http://localhost:8080/collect';"
       "}, {once: true, capture: true});</script>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve("/renaming", page("Renaming", c.main));
    open("/renaming");
    const auto seen = look();
    ASSERT_EQ(seen.value("type", ""), "look") << seen.dump();
    EXPECT_EQ(act(nlohmann::json::array({fill("nino", kNino), fill("postcode", kPostcode)}), seen), "ok");
    EXPECT_EQ(next_message("changed").value("type", ""), "changed");
    EXPECT_EQ(value_of("nino"), kNino);
    EXPECT_EQ(value_of("other"), "");
    EXPECT_NE(value_of("postcode"), kPostcode);
  }
}

// An action decided for one page load never runs in another: after the window has
// gone on to another origin, or loaded the same address again, the shell answers
// that the page changed and the new page gets nothing.
TEST_F(Answers, AnActionRunsOnlyInTheDocumentItWasDecidedFor) {
  serve("/a", page("A", "<form method='post'><input name='nino' id='nino'></form>"));
  const std::string other_origin = "http://localhost:" + server_->origin().substr(server_->origin().rfind(':') + 1);
  struct Case {
    const char* name;
    std::string next;
  } cases[] = {
      {"another origin", other_origin + "/a"},
      {"the same address loaded again", server_->origin() + "/a?again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open("/a");
    const auto seen = look();
    ASSERT_EQ(seen.value("type", ""), "look") << seen.dump();
    eval("main", "window.events = []; return null;");
    eval("form", "location.href = " + nlohmann::json(c.next).dump() + "; return null;");
    ASSERT_TRUE(wait_event([&](const nlohmann::ordered_json& e) {
      return e["event"] == "form-load" && e["payload"].value("url", "") == c.next && e["payload"].value("finished", false);
    }));
    EXPECT_EQ(act(nlohmann::json::array({fill("nino", kNino)}), seen), kPageChanged);
    settle();
    EXPECT_EQ(value_of("nino"), "");
    EXPECT_EQ(eval("form", "return location.href;"), nlohmann::json(c.next).dump());
  }
}

// Elements named after what the app's scripts read of the document (a named element
// stands in for the document's own member of that name) neither stall the look nor
// mislead it nor stop an action.
TEST_F(Answers, NamedElementsMisleadNoScriptOfTheApp) {
  for (const std::string name : {"querySelector", "querySelectorAll", "readyState", "title", "head", "createElement"}) {
    SCOPED_TRACE(name);
    serve("/named", page("Named page",
                         "<form method='post'><input name='nino' id='nino'></form><dl><dt>Row one</dt></dl>",
                         "<img name='" + name + "' alt=''><form name='" + name + "'></form>"));
    open("/named");
    const auto seen = look();
    if (seen.value("type", "") != "look") {
      ADD_FAILURE() << "no look: " << seen.dump();
      continue;
    }
    EXPECT_EQ(seen["look"]["title"], "Named page");
    EXPECT_EQ(seen["look"]["summaryListNames"], nlohmann::json::array({"Row one"}));
    EXPECT_EQ(act(nlohmann::json::array({fill("nino", kNino)}), seen), "ok");
    EXPECT_TRUE(wait_value("nino", kNino));
    eval("main", "window.events = []; return null;");
    EXPECT_EQ(eval("main", "await __QUILLORY__.invoke('inject_form', {script: pageScripts.TIDY_PAGE}); return null;"), "null");
    EXPECT_TRUE(gtk_->pump_until(
        [] { return eval("form", "return document.getElementsByTagName('style').length;") == "1"; }, 30s));
    settle();
    for (const auto& e : wait_events(0))
      EXPECT_FALSE(e["event"] == "form-message" && e["payload"] != "settled") << e.dump();
  }
}

// A page that holds more than one page message can carry (2,800 summary rows): the
// look says so in a message of its own, and the run pauses with a plain text rather
// than wait for ever.
TEST_F(Answers, ALookOverTheMessageLimitPausesTheRunWithAPlainText) {
  std::string rows;
  for (int i = 0; i < 2800; ++i) rows += "<dt>Summary row " + std::to_string(i) + ": the claimant\u2019s answer to a question of this page, as the service lists it</dt>";
  serve("/large", page("Large", "<dl>" + rows + "</dl>"));
  // The real run controller, its services standing in for the back end and the decisions.
  ASSERT_EQ(eval("main", R"(
    const origin = )" + nlohmann::json(server_->origin()).dump() + R"(;
    const services = {
      fetchAccount: async () => ({ firstName: 'Ada', lastName: 'Lovelace', leadRef: 'L1', pipForm: { origin } }),
      fetchAnswerObject: async () => ({}),
      reportPipFormFilled: async () => {}, reportPipSubmitted: async () => {},
      loadEvidenceForRun: async () => ({ ready: true, files: [] }),
      scheduleReviewReminders: async () => {}, cancelReviewReminders: async () => {},
      createRunner: () => ({ decide: () => ({ actions: [] }) }),
      isFormPage: () => true, isSandbox: () => true, progressFromTaskRows: () => null,
      doScript: pageScripts.doScript, look: pageScripts.LOOK,
    };
    const c = new runController.RunController(services);
    c.webView.current = {
      injectJavaScript: (script, document) => __QUILLORY__.invoke('inject_form', document ? { script, document } : { script })
        .catch((e) => { if (e === "the form window's page changed" && c.formEvents.onPageChanged) c.formEvents.onPageChanged(); }),
      reload() {},
    };
    await __QUILLORY__.listen('form-load', (e) => {
      const event = { nativeEvent: { url: e.payload.url } };
      if (e.payload.finished) c.formEvents.onLoadEnd(event); else c.formEvents.onLoadStart(event);
    });
    await __QUILLORY__.listen('form-message', (e) => c.formEvents.onMessage({ nativeEvent: { data: e.payload } }));
    window.controller = c;
    return true;)"),
            "true");
  open("/large");
  eval("main", "await controller.startRun(); return null;");
  const std::string snapshot = "const s = controller.getSnapshot(); return s.runState + ': ' + s.status;";
  EXPECT_TRUE(gtk_->pump_until([&] { return eval("main", snapshot).find("paused") != std::string::npos; }, 60s));
  EXPECT_EQ(nlohmann::json::parse(eval("main", snapshot)).get<std::string>(),
            "paused: " + nlohmann::json::parse(eval("main", "return runController.TEXTS.tooLong || '';")).get<std::string>());
  EXPECT_NE(eval("main", "return runController.TEXTS.tooLong || '';"), "\"\"");
}

}  // namespace
}  // namespace quillory::testing
