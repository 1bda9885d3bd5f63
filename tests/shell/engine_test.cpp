// The shell on the real engine under a virtual display, against pages served
// on 127.0.0.1 by the test itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <quillory/framework/gtk_backend.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::testing {
namespace {

using namespace std::chrono_literals;

// A tiny HTTP/1.0 server for fixed pages, one connection at a time.
class PageServer {
 public:
  explicit PageServer(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 16) == 0;
    if (ok_) thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string page(const std::string& path) const {
    if (path == "/with-frame")
      return "<html><body><p>top</p><script>window.frameResult=null;addEventListener('message',"
             "e=>{window.frameResult=e.data});</script><iframe src='http://localhost:" +
             std::to_string(port_) + "/frame'></iframe></body></html>";
    if (path == "/frame")
      return "<html><body><script>(async()=>{const r={bridge:typeof window.__QUILLORY__};"
             "try{r.raw=await window.webkit.messageHandlers.quillory.postMessage("
             "{cmd:'page_message',args:{message:'from frame'}})}catch(e){r.raw='threw '+e}"
             "parent.postMessage(r,'*')})()</script></body></html>";
    if (path == "/nav")
      return "<html><body><a id='link' href='/linked'>next</a>"
             "<form id='post' method='post' action='/posted'><input name='answer' value='yes'></form>"
             "<iframe src='/frame-page'></iframe></body></html>";
    return "<html><head><title>Form page</title></head><body><p>form page " + path + "</p></body></html>";
  }
  void serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // The whole request, body included (a form post), before answering.
      std::string req;
      char buf[4096];
      for (;;) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
        auto end = req.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        size_t length = 0;
        if (auto at = req.find("Content-Length: "); at != std::string::npos && at < end)
          length = std::stoul(req.substr(at + 16));
        if (req.size() >= end + 4 + length) break;
      }
      auto sp = req.find(' ');
      std::string path = sp == std::string::npos ? "/" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      std::string body = page(path);
      std::string resp = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      (void)!write(c, resp.data(), resp.size());
      close(c);
    }
  }
  int port_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// The page in `main`: records every event it hears.
const char* kMainPage = R"(<!DOCTYPE html><html><body><div id="root">main</div><script>
window.events = [];
Promise.all([
  __QUILLORY__.listen('form-load', e => events.push({event: 'form-load', payload: e.payload})),
  __QUILLORY__.listen('form-message', e => events.push({event: 'form-message', payload: e.payload}))
]).then(() => { window.ready = true; });
</script></body></html>)";

const char* kInitScript =
    "window.FormPageBridge = { postMessage: function (message) {"
    " return window.__QUILLORY__.invoke('page_message', { message: message }); } };";

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/quillory-engine-XXXXXX";
    data_home_ = new std::string(mkdtemp(tmpl));
    setenv("XDG_DATA_HOME", data_home_->c_str(), 1);
    log::reset_for_tests();
    auto assets = config::AssetTable::from_compressed({{"/index.html", brotli(kMainPage)}});
    framework::AppBuilder builder;
    builder.invoke_handler(shell::dispatch_command, shell::message_limits());
    auto built = builder.build(config::build_app_context(std::move(assets)), [] {
      auto backend = framework::GtkBackend::create();
      gtk_ = backend.get();
      return std::unique_ptr<framework::Backend>(std::move(backend));
    });
    app_ = built.app.release();
    ASSERT_TRUE(app_) << built.error;
    ASSERT_EQ(app_->create_window(framework::WindowBuilder::from_config(app_->context().config.windows.at(0))),
              std::nullopt);
    ASSERT_EQ(shell::setup_logging(*app_), std::nullopt);
    gtk_->pump_until([] { return !webkit_web_view_is_loading(gtk_->web_view("main")); }, 10s);
    ASSERT_EQ(eval("main", "for (let i = 0; i < 500 && !window.ready; i++) await new Promise(r => setTimeout(r, 10));"
                           "return window.ready === true && location.href;"),
              "\"quillory://localhost/\"");
    server_ = new PageServer(4100);
  }

  static void TearDownTestSuite() {
    delete server_;
    delete app_;
    log::reset_for_tests();
    std::filesystem::remove_all(*data_home_);
  }

  void SetUp() override {
    if (!server_->ok()) GTEST_SKIP() << "port 4100 is in use";
    eval("main", "window.events = []; return null;");
  }

  // Runs an async function body in a window's page; its JSON result or "error: …".
  static std::string eval(const std::string& label, const std::string& body) {
    bool done = false;
    std::string out;
    gtk_->call_async_function(label, body, [&](bool ok, std::string text) {
      out = ok ? text : "error: " + text;
      done = true;
    });
    gtk_->pump_until([&] { return done; }, 10s);
    return out;
  }

  static std::string invoke_from(const std::string& label, const std::string& command, const nlohmann::json& args) {
    return eval(label, "try { return {ok: await __QUILLORY__.invoke(" + nlohmann::json(command).dump() + ", " +
                           args.dump() + ")}; } catch (e) { return {error: e}; }");
  }

  // Opens `form` at `url` and waits for its first load to finish.
  static void open_form(const std::string& url) {
    eval("main", "window.events = []; return null;");
    ASSERT_EQ(invoke_from("main", "open_form", {{"url", url}, {"initScript", kInitScript}}), R"({"ok":null})");
    wait_events(2);
    eval("main", "window.events = []; return null;");
  }

  static nlohmann::ordered_json wait_events(size_t n) {
    nlohmann::ordered_json events;
    gtk_->pump_until(
        [&] {
          events = nlohmann::ordered_json::parse(nlohmann::json::parse(eval("main", "return JSON.stringify(window.events);")).get<std::string>());
          return events.size() >= n;
        },
        10s);
    return events;
  }

  static std::vector<std::string> log_lines() {
    std::ifstream in(std::filesystem::path(*data_home_) / "com.quillorybenefits.app" / "logs" / "Quillory.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 22 ? line.substr(22) : line);
    return lines;
  }

  static inline std::string* data_home_ = nullptr;
  static inline framework::App* app_ = nullptr;
  static inline framework::GtkBackend* gtk_ = nullptr;
  static inline PageServer* server_ = nullptr;
};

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

TEST_F(Engine, OpeningFormReportsLoadStartThenFinishAndLogsIt) {
  const std::string url = server_->origin() + "/start";
  ASSERT_EQ(invoke_from("main", "open_form", {{"url", url}, {"initScript", kInitScript}}), R"({"ok":null})");
  auto events = wait_events(2);
  ASSERT_GE(events.size(), 2u);
  // Key order url, finished is kept from the shell's JSON text.
  EXPECT_EQ(events[0].dump(), R"({"event":"form-load","payload":{"url":")" + url + R"(","finished":false}})");
  EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + url + R"(","finished":true}})");
  EXPECT_EQ(eval("form", "return document.title + '|' + typeof FormPageBridge"), "\"Form page|object\"");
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
  const std::string preview = R"("{\"type\":\"look\",\"text\":\")" + std::string(160 - 23, 'x') + "\"";
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage(" + nlohmann::json(message).dump() + ");"), "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "form-message");
  EXPECT_EQ(events[0]["payload"], message);
  EXPECT_EQ(log_lines().back(), "[app_lib][INFO] form page message: " + preview);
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
    EXPECT_EQ(events[1].dump(), R"({"event":"form-load","payload":{"url":")" + c.url + R"(","finished":true}})");
    EXPECT_EQ(log_lines().back(), "[app_lib][INFO] form window page load: " + c.url + " finished=true");
    EXPECT_THAT(log_lines(), ::testing::Contains("[app_lib][INFO] form window page load: " + c.url + " finished=false"));
  }
}

TEST_F(Engine, OnlyTheWindowsOwnNavigationsReachTheHook) {
  open_form(server_->origin() + "/nav");
  // Wait until the frame's own page has loaded (same origin: the top page can see it).
  EXPECT_EQ(eval("form", "const f = document.querySelector('iframe');"
                         "for (let i = 0; i < 500 && !(f.contentDocument && f.contentDocument.readyState === 'complete'"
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
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('before \\ud800 middle \\udc00 after \\ud83d\\ude00');"),
            "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], "before \uFFFD middle \uFFFD after \U0001F600");
}

TEST_F(Engine, FormPagesCannotDriveTheFormWindow) {
  open_form(server_->origin() + "/page");
  for (const char* command : {"open_form", "close_form", "inject_form"}) {
    EXPECT_EQ(invoke_from("form", command, {{"url", "https://x.gov.uk/"}, {"initScript", ""}, {"script", ""}}),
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
      10s);
  auto frame = nlohmann::json::parse(result);
  EXPECT_EQ(frame["bridge"], "undefined");
  auto raw = nlohmann::json::parse(frame["raw"].get<std::string>());
  EXPECT_EQ(raw["ok"], false);
  EXPECT_EQ(raw["error"], "Command page_message not allowed by ACL");
  EXPECT_TRUE(wait_events(0).empty());
}

TEST_F(Engine, PageOnPort8080IsRefused) {
  PageServer other(8080);
  if (!other.ok()) GTEST_SKIP() << "port 8080 is in use";
  open_form(other.origin() + "/page");
  EXPECT_EQ(eval("form", "try { await FormPageBridge.postMessage('x'); return 'sent'; } catch (e) { return e; }"),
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
                           " catch (e) { return e; }"),
              ::testing::StartsWith("\"bridge message refused: "));
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('y'.repeat(200000));"), "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"].get<std::string>().size(), 200000u);
  EXPECT_EQ(eval("form", "return window.big;"), "1");
  // An address that does not parse is refused (and, as always, the old window is asked to close).
  EXPECT_EQ(invoke_from("main", "open_form", {{"url", "nope"}, {"initScript", ""}}),
            R"({"error":"relative URL without a base"})");
}

TEST_F(Engine, ADeepMessageFromAPageIsRefusedAndTheAppStaysUp) {
  open_form(server_->origin() + "/page");
  // As deep as once overflowed the stack of a Debug or sanitizer build while the message was copied.
  EXPECT_EQ(eval("form", "let deep = 0; for (let i = 0; i < 20000; i++) deep = [deep];"
                         "try { await __QUILLORY__.invoke('page_message', {message: 'x', deep}); return 'sent'; }"
                         " catch (e) { return e; }"),
            "\"bridge message refused: nested more than 64 levels deep\"");
  EXPECT_EQ(eval("form", "return await FormPageBridge.postMessage('after');"), "null");
  auto events = wait_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], "after");
  EXPECT_EQ(eval("main", "return location.href;"), "\"quillory://localhost/\"");
}

TEST_F(Engine, CloseThenReopenLeavesOneWindow) {
  open_form(server_->origin() + "/one");
  const std::string two = server_->origin() + "/two";
  EXPECT_EQ(eval("main", "__QUILLORY__.invoke('close_form');"
                         "return await __QUILLORY__.invoke('open_form', {url: '" + two + "', initScript: ''});"),
            "null");
  wait_events(2);
  // Whatever the two commands left queued on the main loop runs before the windows are counted.
  EXPECT_TRUE(gtk_->pump_until([] { return !g_main_context_pending(nullptr); }, 10s));
  GList* tops = gtk_window_list_toplevels();
  int shown = 0;
  for (GList* l = tops; l; l = l->next) shown += gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
  g_list_free(tops);
  EXPECT_EQ(shown, 2);  // main and one form
  EXPECT_EQ(eval("form", "return location.href;"), "\"" + two + "\"");
}

}  // namespace
}  // namespace quillory::testing
