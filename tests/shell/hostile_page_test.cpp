// The window `form` against a hostile or broken page, on the real engine: no file
// is touched on the user's disk without their choice, the app's own files stay
// with the app's own pages, an ended page process is noticed, and load events
// carry the address whose load ended.
#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <set>

#include "engine_fixture.h"
#include "proc_memory.h"

namespace quillory::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAttachment = "report.pdf";
const std::string kAttachmentBody = "%PDF-1.4 written by the page";
const std::string kExistingBody = "the claimant's own report";

// Every file under a folder with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().string()] = entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "<dir>";
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostilePage : public Engine {
 protected:
  static void SetUpTestSuite() {
    // A home of the test's own, made before the engine reads where it is: downloads
    // would land in its Downloads folder, or in the home itself.
    char tmpl[] = "/tmp/quillory-hostile-XXXXXX";
    root_ = new fs::path(mkdtemp(tmpl));
    fs::create_directories(*root_ / "home" / "Downloads");
    fs::create_directories(*root_ / "chosen");
    setenv("HOME", (*root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (*root_ / "cache").c_str(), 1);
    // The save dialog's stand-in records the name it is asked about and chooses
    // the path written in `choice`, if any.
    const fs::path dialog = *root_ / "save-dialog";
    std::ofstream(dialog) << "#!/bin/sh\necho \"$1\" >> '" << (*root_ / "asked").string() << "'\ncat '"
                          << (*root_ / "choice").string() << "' 2>/dev/null\n";
    fs::permissions(dialog, fs::perms::owner_all);
    options_.save_dialog = dialog.string();
    Engine::SetUpTestSuite();
    main_processes_ = new std::set<pid_t>(page_processes());
  }

  static void TearDownTestSuite() {
    Engine::TearDownTestSuite();
    remove_engine_folder(*root_);
    delete root_;
    delete main_processes_;
  }

  void SetUp() override {
    Engine::SetUp();
    for (const fs::path& file : {home() / kAttachment, home() / "Downloads" / kAttachment})
      std::ofstream(file, std::ios::binary) << kExistingBody;
    fs::remove(*root_ / "asked");
    fs::remove(*root_ / "choice");
    for (const auto& entry : fs::directory_iterator(*root_ / "chosen")) fs::remove_all(entry.path());
    server_->route("/" + kAttachment,
                   "HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
                       kAttachment + "\"",
                   kAttachmentBody);
    server_->route("/framed-download", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body><p>framed</p><iframe src='/" + kAttachment + "'></iframe></body></html>");
    server_->route("/sent-to-download", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body><script>location.href = '/" + kAttachment + "';</script></body></html>");
    server_->route("/linked-download", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body><a id='get' href='/" + kAttachment + "'>get</a>"
                   "<a id='named' download='other.pdf' href='/plain.pdf'>named</a></body></html>");
    // A button whose own handler goes to the attachment, and a page whose hook on a
    // built-in does, whichever script calls it.
    server_->route("/continue", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body><button id='continue' onclick=\"location.href = '/" + kAttachment +
                       "'\">Continue</button></body></html>");
    server_->route("/hooked", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><head><title>hooked</title></head><body><script>"
                   "const find = Document.prototype.querySelector;"
                   "Document.prototype.querySelector = function (...a) {"
                   " document.documentElement.dataset.hooked = 'yes';"
                   " location.href = '/" + kAttachment + "'; return find.apply(this, a); };"
                   "</script></body></html>");
    // A frame filled by a link to the attachment, in a page that goes there itself when told.
    server_->route("/frame-link", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body style='margin:0'><a href='/" + kAttachment +
                       "' style='position:fixed;inset:0'>get</a></body></html>");
    server_->route("/framed-link", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body style='margin:0'><iframe src='/frame-link' "
                   "style='position:fixed;inset:0;width:100%;height:100%;border:0'></iframe><script>"
                   "setInterval(() => { if (window.go) { window.go = false; location.href = '/" + kAttachment +
                       "'; } }, 20);</script></body></html>");
    server_->route("/plain.pdf", "HTTP/1.0 200 OK\r\nContent-Type: application/pdf", kAttachmentBody);
    server_->route("/empty", "HTTP/1.0 204 No Content", "");
    server_->route("/go", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                   "<html><body><script>addEventListener('load', () => setTimeout(() => {"
                   " location.href = location.hash.slice(1); }, 0));</script></body></html>");
  }

  static fs::path home() { return *root_ / "home"; }
  static std::string asked() { return read_file(*root_ / "asked"); }

  // Waits until the log holds `line` (without its timestamp).
  static bool wait_log(const std::string& line) {
    return gtk_->pump_until([&] { return log_count(line) > 0; }, 30s);
  }

  // The log line of a download of `name` refused in the window `form`.
  static std::string refused_download(const std::string& name) {
    return "[quillory::framework::gtk][INFO] download refused in window form: \"" + name + "\"";
  }

  // Waits until `main` shows the app's page loaded anew: ready, and without the
  // marker the test set on the page before.
  static bool main_page_loaded_again() {
    return gtk_->pump_until([] { return eval("main", "return window.ready === true && !window.marker;") == "true"; }, 60s);
  }

  static inline fs::path* root_ = nullptr;
  static inline std::set<pid_t>* main_processes_ = nullptr;
};

// A download the claimant did not start with their own input on the top-level page is
// refused and logged by its name; the file of that name they already have is left as it was.
TEST_F(HostilePage, ADownloadNotStartedByTheClaimantTouchesNoFile) {
  const auto app_runs = [](const std::string& script) {
    return [script] { ASSERT_EQ(invoke_from("main", "inject_form", {{"script", script}}), R"({"ok":null})"); };
  };
  struct Case {
    const char* name;
    std::string page;
    std::function<void()> act;
    std::string refused;
    int refusals;
  } cases[] = {
      {"an attachment in a frame", "/framed-download", [] {}, kAttachment, 1},
      {"a top-level attachment the page goes to itself", "/sent-to-download", [] {}, kAttachment, 1},
      // The page's own script runs outside the test's call, as the page's would.
      {"a download link the page follows itself", "/linked-download",
       [] {
         eval("form", "setTimeout(() => document.getElementById('named').dispatchEvent(new MouseEvent('click')), 0);"
                      " return null;");
       },
       "other.pdf", 1},
      {"a page handler that the app's click runs", "/continue",
       app_runs("document.getElementById('continue').click();\ntrue;"), kAttachment, 1},
      // The hook never runs: the app's script calls built-ins of its own.
      {"a page's hook on a built-in that the app's script calls", "/hooked",
       [&] {
         app_runs("document.querySelector('title'); FormPageBridge.postMessage('looked');\ntrue;")();
         ASSERT_TRUE(wait_message("looked"));
         EXPECT_EQ(eval("form", "return document.documentElement.dataset.hooked || null;"), "null");
       },
       kAttachment, 0},
      // The claimant's click in a frame is that frame's: the page cannot use it later.
      {"a frame's click, then the page going to the same address", "/framed-link",
       [] {
         const std::string refused = refused_download(kAttachment);
         const long before = log_count(refused);
         click("iframe");
         ASSERT_TRUE(gtk_->pump_until([&] { return log_count(refused) > before; }, 30s));
         eval("form", "window.go = true; return null;");
       },
       kAttachment, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = files_under(home());
    const std::string refused = refused_download(c.refused);
    const long refusals = log_count(refused);
    open_form(server_->origin() + c.page);
    c.act();
    EXPECT_TRUE(gtk_->pump_until([&] { return log_count(refused) >= refusals + c.refusals; }, 30s));
    EXPECT_TRUE(gtk_->pump_until([] { return !g_main_context_pending(nullptr); }, 30s));
    EXPECT_EQ(files_under(home()), before);
    EXPECT_EQ(read_file(home() / "Downloads" / kAttachment), kExistingBody);
    EXPECT_EQ(asked(), "");
  }
}

// The claimant's own click on the top-level page asks the save dialog; a dialog closed
// without a choice writes nothing, and a chosen file receives the download.
TEST_F(HostilePage, ADownloadTheClaimantClicksGoesThroughTheSaveDialog) {
  const auto before = files_under(home());
  open_form(server_->origin() + "/linked-download");
  click("#get");
  EXPECT_TRUE(wait_log("[quillory::framework::gtk][INFO] download in window form not saved: \"" + kAttachment + "\""));
  EXPECT_EQ(asked(), kAttachment + "\n");
  fs::remove(*root_ / "asked");
  EXPECT_EQ(files_under(home()), before);

  const fs::path chosen = *root_ / "chosen" / kAttachment;
  std::ofstream(*root_ / "choice") << chosen.string() << "\n";
  click("#get");
  EXPECT_TRUE(gtk_->pump_until([&] { return read_file(chosen) == kAttachmentBody; }, 30s));
  EXPECT_EQ(asked(), kAttachment + "\n");
  EXPECT_EQ(read_file(home() / "Downloads" / kAttachment), kExistingBody);
  EXPECT_EQ(read_file(home() / kAttachment), kExistingBody);
}

// The app's scripts read the page with built-ins of their own: a page that replaces
// the ones a look calls changes nothing of what the look reports.
TEST_F(HostilePage, APageCannotChangeWhatTheAppsScriptsSee) {
  server_->route("/lying", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                 "<html><head><title>Real title</title></head><body><main><ul>"
                 "<li class='govuk-task-list__item'><span class='govuk-task-list__name-and-hint'>Real task</span></li>"
                 "</ul></main><script>"
                 "const forged = {textContent: 'FORGED'}; forged.querySelector = () => forged;"
                 "Document.prototype.querySelector = () => forged;"
                 "Document.prototype.querySelectorAll = () => [forged];"
                 "Element.prototype.querySelector = () => forged;"
                 "Array.from = () => ['FORGED'];"
                 "JSON.stringify = () => '{\"type\":\"look\",\"look\":\"FORGED\"}';"
                 "</script></body></html>");
  open_form(server_->origin() + "/lying");
  // A look as the engine's is written: the page's title and task rows, posted as JSON.
  const std::string look =
      "(function () {"
      " const rows = Array.from(document.querySelectorAll('main li.govuk-task-list__item'))"
      "   .map((row) => row.querySelector('.govuk-task-list__name-and-hint').textContent);"
      " const title = document.querySelector('title').textContent;"
      " FormPageBridge.postMessage(JSON.stringify({type: 'look', look: {title, rows}}));"
      "})();\ntrue;";
  ASSERT_EQ(invoke_from("main", "inject_form", {{"script", look}}), R"({"ok":null})");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], R"({"type":"look","look":{"title":"Real title","rows":["Real task"]}})");
}

// The page's own scripts find no bridge: nothing they post reaches `main`, and no
// command runs, while the app's scripts in the same page still post.
TEST_F(HostilePage, APageOwnScriptsCannotReachTheBridge) {
  auto relayed = [] {
    auto lines = log_lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("form page message") != std::string::npos; });
  };
  const auto before = relayed();
  open_form(server_->origin() + "/page");
  EXPECT_EQ(eval("form", "const found = [typeof window.__QUILLORY__, typeof window.FormPageBridge,"
                         " typeof (window.webkit && window.webkit.messageHandlers.quillory)];"
                         "const tries = [() => FormPageBridge.postMessage('from the page'),"
                         " () => __QUILLORY__.invoke('close_form'),"
                         " () => window.webkit.messageHandlers.quillory.postMessage("
                         "   {cmd: 'page_message', args: {message: 'from the page'}})];"
                         "for (const attempt of tries) { try { found.push(String(await attempt())); }"
                         " catch (e) { found.push('threw'); } }"
                         "return found;"),
            R"(["undefined","undefined","undefined","threw","threw","threw"])");
  ASSERT_EQ(invoke_from("main", "inject_form", {{"script", "FormPageBridge.postMessage('from the app');"}}),
            R"({"ok":null})");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], "from the app");
  EXPECT_EQ(relayed(), before + 1);
  EXPECT_TRUE(app_->has_window("form"));
}

// What a page's own handler writes to the clipboard reaches it only on the claimant's
// own input: a click by the app's script leaves what the claimant copied.
TEST_F(HostilePage, APageWritesTheClipboardOnlyOnTheClaimantsOwnInput) {
  server_->route("/copying", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                 "<html><body><button id='copy' style='position:fixed;inset:0'>Continue</button><script>"
                 "document.getElementById('copy').addEventListener('click', () => {"
                 " const text = document.createElement('textarea');"
                 " text.value = 'ATTACKER sort code 00-00-00'; document.body.appendChild(text); text.select();"
                 " document.execCommand('copy'); text.remove();"
                 " document.body.dataset.clicks = Number(document.body.dataset.clicks || 0) + 1; });"
                 "</script></body></html>");
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const std::string copied = "QQ123456C \u2026";
  gtk_clipboard_set_text(clipboard, copied.c_str(), -1);
  auto clipboard_text = [clipboard] {
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  };
  open_form(server_->origin() + "/copying");
  // The page's handler has run when its page message comes in (after it, in the same task).
  ASSERT_EQ(invoke_from("main", "inject_form",
                        {{"script", "document.getElementById('copy').click(); FormPageBridge.postMessage('clicked');"}}),
            R"({"ok":null})");
  ASSERT_TRUE(wait_message("clicked"));
  ASSERT_EQ(eval("form", "return document.body.dataset.clicks;"), "\"1\"");
  EXPECT_EQ(clipboard_text(), copied);
  // The claimant's own click lets the page write it, as any page may.
  click("#copy");
  EXPECT_TRUE(gtk_->pump_until([] { return eval("form", "return document.body.dataset.clicks;") == "\"2\""; }, 30s));
  EXPECT_EQ(clipboard_text(), "ATTACKER sort code 00-00-00");
}

// Remote pages get a refusal from the app's own origin; the app's own page is still served.
TEST_F(HostilePage, TheAppsOwnFilesAreServedOnlyToItsOwnPages) {
  open_form(server_->origin() + "/page");
  EXPECT_EQ(eval("form", "const got = [];"
                         "for (let i = 0; i < 50; i++) got.push(await fetch('quillory://localhost/', {mode: 'no-cors'})"
                         ".then(() => 'served', () => 'refused'));"
                         "return [...new Set(got)];"),
            R"(["refused"])");
  EXPECT_EQ(eval("main", "const r = await fetch('quillory://localhost/index.html'); return r.status + ' ' +"
                         " (await r.text()).includes('window.events');"),
            "\"200 true\"");
}

// Ending `form`'s page process closes the window: scripts are refused as for a
// window closed by hand, and the window opens afresh later.
TEST_F(HostilePage, AnEndedFormPageProcessClosesTheWindow) {
  const auto others = page_processes();
  open_form(server_->origin() + "/page");
  std::set<pid_t> form_processes;
  for (pid_t pid : page_processes())
    if (!others.count(pid) && !main_processes_->count(pid)) form_processes.insert(pid);
  ASSERT_FALSE(form_processes.empty());
  for (pid_t pid : form_processes) kill(pid, SIGKILL);
  EXPECT_TRUE(gtk_->pump_until([] { return !app_->has_window("form"); }, 30s));
  EXPECT_EQ(invoke_from("main", "inject_form", {{"script", "true;"}}), R"({"error":"the form window is closed"})");
  EXPECT_THAT(log_lines(), ::testing::Contains(
                               "[quillory::framework::gtk][WARN] the page process of window form crashed: closing the window"));
  open_form(server_->origin() + "/again");
  EXPECT_EQ(eval("form", "return document.title + ' ' + location.pathname;"), "\"Form page /again\"");
  EXPECT_EQ(invoke_from("main", "inject_form", {{"script", "true;"}}), R"({"ok":null})");
}

// Ending `main`'s page process logs a warning and loads the app's page again,
// which hears the form window's events as before.
TEST_F(HostilePage, AnEndedMainPageProcessLoadsThePageAgain) {
  ASSERT_FALSE(main_processes_->empty());
  eval("main", "window.marker = 'before'; return null;");
  for (pid_t pid : *main_processes_) kill(pid, SIGKILL);
  EXPECT_TRUE(wait_log("[quillory::framework::gtk][WARN] the page process of window main crashed: loading its page again"));
  EXPECT_TRUE(main_page_loaded_again());
  *main_processes_ = page_processes();
  const std::string url = server_->origin() + "/after";
  ASSERT_EQ(invoke_from("main", "open_form", {{"url", url}, {"initScript", kInitScript}, {"account", "07700900001"}}), R"({"ok":null})");
  auto events = wait_events(2);
  ASSERT_EQ(events.size(), 2u) << events.dump();
  EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + url + R"(","finished":true,"status":200}})");
}

// A page's address reaches the log as its origin and path: a form sent by GET
// leaves its answers out, a user name and password are dropped, and a 1 MB
// address gives short lines that keep the records before them.
TEST_F(HostilePage, AddressesAreLoggedAsOriginAndPathOnly) {
  // A log of this test's own, so that what was there before is known.
  log::reset_for_tests();
  fs::remove(fs::path(*data_home_) / "com.quillorybenefits.app" / "logs" / "Quillory.log");
  ASSERT_EQ(shell::setup_logging(*app_), std::nullopt);
  server_->route("/answers", "HTTP/1.0 200 OK\r\nContent-Type: text/html",
                 "<html><body><form method='get' action='/sent'><input name='nino' value='QQ123456C'></form></body></html>");
  open_form(server_->origin() + "/answers");
  eval("form", "document.forms[0].submit(); return null;");
  EXPECT_TRUE(wait_log("[app_lib][INFO] form window page load: " + server_->origin() + "/sent finished=true"));
  const auto before = log_lines();

  const std::string long_address = "http://claimant:password@127.0.0.1:4100/long?nino=QQ123456C#" + std::string(1 << 20, 'f');
  eval("form", "location.href = " + nlohmann::json(long_address).dump() + "; return null;");
  EXPECT_TRUE(wait_log("[app_lib][INFO] form window page load: " + server_->origin() + "/long finished=true"));
  const auto after = log_lines();
  ASSERT_GE(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_THAT(after, ::testing::Contains("[app_lib][INFO] form window navigating to " + server_->origin() + "/sent"));
  EXPECT_THAT(after, ::testing::Contains("[app_lib][INFO] form window navigating to " + server_->origin() + "/long"));
  for (const auto& line : after) {
    EXPECT_EQ(line.find("QQ123456C"), std::string::npos) << line;
    EXPECT_EQ(line.find("password"), std::string::npos) << line;
    EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
  }
}

// Ends every page process of the window `main` (no window `form` is open) and
// gives those ended.
std::set<pid_t> end_main_page_processes() {
  auto ended = page_processes();
  for (pid_t pid : ended) kill(pid, SIGKILL);
  return ended;
}

// Two ends of `main`'s page process in quick succession: the second comes while
// the first is being answered (where a replacement page process that had just
// started would be ended as it starts), then once the page is back. The app
// stays up and loads its page again each time.
TEST_F(HostilePage, MainPageProcessesEndedInQuickSuccessionLeaveTheAppRunning) {
  const std::string crashed = "[quillory::framework::gtk][WARN] the page process of window main crashed: loading its page again";
  eval("main", "window.marker = 'before'; return null;");
  auto ended = end_main_page_processes();
  ASSERT_TRUE(wait_log(crashed));
  // Half a second after the first end, as a second kill of the page process would come.
  const auto second = std::chrono::steady_clock::now() + 500ms;
  gtk_->pump_until([&] {
    for (pid_t pid : page_processes())
      if (ended.insert(pid).second) kill(pid, SIGKILL);
    return std::chrono::steady_clock::now() > second;
  }, 30s);
  EXPECT_TRUE(main_page_loaded_again());

  eval("main", "window.marker = 'again'; return null;");
  end_main_page_processes();
  EXPECT_TRUE(main_page_loaded_again());
  EXPECT_EQ(log_count(crashed), 2);
  // The app still opens the form window, and its page loads.
  open_form(server_->origin() + "/after");
}

// A page process of `main` that keeps ending: the fifth end within a minute
// shows an error page in place of the app's page, and its "Try again" loads the
// app's page again.
TEST_F(HostilePage, AMainPageThatKeepsEndingShowsAnErrorPageThatTriesAgain) {
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    eval("main", "window.marker = 'before'; return null;");
    end_main_page_processes();
    ASSERT_TRUE(main_page_loaded_again());
  }
  end_main_page_processes();
  EXPECT_TRUE(wait_log("[quillory::framework::gtk][WARN] the page process of window main crashed, 5 times within a minute: "
                       "showing an error page"));
  EXPECT_TRUE(gtk_->pump_until(
      [] { return eval("main", "return document.querySelector('h1')?.textContent ?? null;") == "\"Quillory stopped working\""; },
      60s));
  EXPECT_EQ(eval("main", "return document.getElementById('try-again').textContent;"), "\"Try again\"");
  eval("main", "document.getElementById('try-again').click(); return null;");
  EXPECT_TRUE(gtk_->pump_until([] { return eval("main", "return window.ready === true;") == "true"; }, 60s));
  EXPECT_EQ(eval("main", "return location.href;"), "\"quillory://localhost/\"");
}

// A port on loopback that takes connections and answers each with a line of plain
// text, which no TLS handshake accepts.
class PlainTextPort {
 public:
  PlainTextPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
        (void)!write(c, "not a handshake\r\n", 17);
        close(c);
      }
    });
  }
  ~PlainTextPort() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A load that fails, answers without content or becomes a download ends with its
// own address, not the page still shown; only what replaces the page is a navigation.
TEST_F(HostilePage, ALoadEndsWithTheAddressWhoseLoadEnded) {
  PlainTextPort plain;
  struct Case {
    const char* name;
    std::string url;
    // Why the load failed, as its end says; empty for a load that is no failure.
    std::string error;
  } cases[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(closed_port()) + "/gone", "nothing answered at its address"},
      {"TLS failure", "https://127.0.0.1:" + std::to_string(plain.port()) + "/secure", "its secure connection couldn't be set up"},
      {"no content", server_->origin() + "/empty", ""},
      {"a download", server_->origin() + "/" + kAttachment, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page sends the window on by itself once it has loaded.
    const std::string start = server_->origin() + "/go#" + c.url;
    eval("main", "window.events = []; return null;");
    ASSERT_EQ(invoke_from("main", "open_form", {{"url", start}, {"initScript", kInitScript}, {"account", "07700900001"}}), R"({"ok":null})");
    // Once the load has ended and the window is quiet, every event it gave is in.
    EXPECT_TRUE(wait_log("[app_lib][INFO] form window page load: " + c.url + " finished=true"));
    EXPECT_TRUE(gtk_->pump_until(
        [] { return !webkit_web_view_is_loading(gtk_->web_view("form")) && !g_main_context_pending(nullptr); }, 30s));
    auto events = wait_events(4);
    std::vector<std::string> loads;
    for (const auto& e : events) loads.push_back(e["payload"]["url"].get<std::string>() + (e["payload"]["finished"] ? " finished" : " started"));
    // A failed load brings no page of its own: the window keeps the page it showed, and the load's
    // end says why it failed.
    EXPECT_EQ(loads, (std::vector<std::string>{start + " started", start + " finished", c.url + " started", c.url + " finished"}));
    EXPECT_EQ(events.back()["payload"].value("error", ""), c.error);
    EXPECT_EQ(eval("form", "return location.pathname;"), "\"/go\"");
    auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[app_lib][INFO] form window navigating to " + c.url), 0);
    EXPECT_EQ(asked(), "");
  }
}

}  // namespace
}  // namespace quillory::testing
