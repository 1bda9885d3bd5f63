// The shell on the real engine under a virtual display: an application with the
// window `main` showing a page that records every event it hears, and pages
// served on 127.0.0.1:4100 by the test itself. One application per test program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <quillory/framework/gtk_backend.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

#include "proc_memory.h"

namespace quillory::testing {

using namespace std::chrono_literals;

// A free port on loopback: nothing listens there.
inline int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  close(fd);
  return ntohs(addr.sin_port);
}

// A tiny HTTP/1.0 server for fixed pages, one connection at a time.
class PageServer {
 public:
  static inline const std::string kReset = "RESET";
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
  // Answers requests for `path` (without its query) with `head` (the status line and
  // headers, without the blank line) and `body`, in place of a page; with the head
  // kReset, cuts the connection instead of answering.
  void route(const std::string& path, std::string head, std::string body) {
    std::lock_guard lock(mutex_);
    routes_[path] = {std::move(head), std::move(body)};
  }
  // Serves `path` as an ordinary page again.
  void unroute(const std::string& path) {
    std::lock_guard lock(mutex_);
    routes_.erase(path);
  }
  // How often `path` (without its query) was asked for.
  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  std::string answer(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    std::lock_guard lock(mutex_);
    ++hits_[path];
    if (auto it = routes_.find(path); it != routes_.end() && it->second.first == kReset) return kReset;
    if (auto it = routes_.find(path); it != routes_.end())
      return it->second.first + "\r\nContent-Length: " + std::to_string(it->second.second.size()) +
             "\r\nConnection: close\r\n\r\n" + it->second.second;
    std::string body = page(path);
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  std::string page(const std::string& path) const {
    if (path == "/with-frame")
      return "<html><body><p>top</p><script>window.frameResult=null;addEventListener('message',"
             "e=>{window.frameResult=e.data});</script><iframe src='http://localhost:" +
             std::to_string(port_) + "/frame'></iframe></body></html>";
    if (path == "/frame")
      return "<html><body><script>(async()=>{const r={bridge:typeof window.__QUILLORY__,"
             "channel:typeof (window.webkit&&window.webkit.messageHandlers.quillory)};"
             "try{r.raw=await window.webkit.messageHandlers.quillory.postMessage("
             "{cmd:'page_message',args:{message:'from frame'}})}catch(e){r.raw='threw'}"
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
      std::string resp = answer(path);
      if (resp == kReset) {
        // Closed at once with unread data discarded: the client sees a reset.
        linger hard{1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      } else {
        (void)!write(c, resp.data(), resp.size());
      }
      close(c);
    }
  }
  int port_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> routes_;
  std::map<std::string, int> hits_;
};

inline std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// The page in `main`: records every event it hears.
inline const char* kMainPage = R"(<!DOCTYPE html><html><body><div id="root">main</div><script>
window.events = [];
Promise.all([
  __QUILLORY__.listen('form-load', e => events.push({event: 'form-load', payload: e.payload})),
  __QUILLORY__.listen('form-message', e => events.push({event: 'form-message', payload: e.payload}))
]).then(() => { window.ready = true; });
</script></body></html>)";

inline const char* kInitScript =
    "window.FormPageBridge = { postMessage: function (message) {"
    " return window.__QUILLORY__.invoke('page_message', { message: message }); } };";

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/quillory-engine-XXXXXX";
    data_home_ = new std::string(mkdtemp(tmpl));
    setenv("XDG_DATA_HOME", data_home_->c_str(), 1);
    start_app();
    server_ = new PageServer(4100);
  }

  static void TearDownTestSuite() {
    delete server_;
    stop_app();
    remove_engine_folder(*data_home_);
  }

  // The application with its window `main` ready, on the data folder of the suite.
  static void start_app() {
    log::reset_for_tests();
    auto assets = config::AssetTable::from_compressed({{"/index.html", brotli(kMainPage)}});
    framework::AppBuilder builder;
    builder.invoke_handler(shell::dispatch_command, shell::message_limits());
    auto built = builder.build(config::build_app_context(std::move(assets)), [] {
      auto backend = framework::GtkBackend::create(options_);
      gtk_ = backend.get();
      return std::unique_ptr<framework::Backend>(std::move(backend));
    });
    app_ = built.app.release();
    ASSERT_TRUE(app_) << built.error;
    ASSERT_EQ(app_->create_window(framework::WindowBuilder::from_config(app_->context().config.windows.at(0))),
              std::nullopt);
    ASSERT_EQ(shell::setup_logging(*app_), std::nullopt);
    gtk_->pump_until([] { return !webkit_web_view_is_loading(gtk_->web_view("main")); }, 30s);
    ASSERT_EQ(eval("main", "for (let i = 0; i < 3000 && !window.ready; i++) await new Promise(r => setTimeout(r, 10));"
                           "return window.ready === true && location.href;"),
              "\"quillory://localhost/\"");
  }

  // Ends the application, as a quit does: its windows close with it.
  static void stop_app() {
    delete app_;
    app_ = nullptr;
    gtk_ = nullptr;
    log::reset_for_tests();
  }

  // Removes a folder the engine writes into. The engine's processes outlive the
  // app and may still be writing there as it goes: the removal is tried again
  // until nothing is in the way.
  static void remove_engine_folder(const std::filesystem::path& folder) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::error_code error;
    while (std::filesystem::remove_all(folder, error), error && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(error) << folder << ": " << error.message();
  }

  void SetUp() override {
    if (!server_->ok()) GTEST_SKIP() << "port 4100 is in use";
    eval("main", "window.events = []; return null;");
  }

  using World = framework::GtkBackend::ScriptWorld;

  // Runs an async function body in a window's page, as the page's own script (or, in World::App,
  // beside the bridge, as the app's scripts run); its JSON result or "error: …".
  // The answer is kept in shared state, so one that comes after the wait has given up writes into
  // memory that is still alive rather than into this function's finished frame.
  // `limit` is a hang guard: past it the answer is "error: no answer within …".
  static std::string eval(const std::string& label, const std::string& body, World world = World::Page,
                          std::chrono::seconds limit = 60s) {
    struct Answer {
      bool done = false;
      std::string text;
    };
    auto answer = std::make_shared<Answer>();
    gtk_->call_async_function(label, body, [answer](bool ok, std::string text) {
      answer->text = ok ? text : "error: " + text;
      answer->done = true;
    }, world);
    if (!gtk_->pump_until([answer] { return answer->done; }, limit))
      return "error: no answer within " + std::to_string(limit.count()) + " s";
    return answer->text;
  }

  // A command call through the window's bridge, as the app's scripts there make it.
  static std::string invoke_from(const std::string& label, const std::string& command, const nlohmann::json& args) {
    return eval(label, "try { return {ok: await __QUILLORY__.invoke(" + nlohmann::json(command).dump() + ", " +
                           args.dump() + ")}; } catch (e) { return {error: e}; }", World::App);
  }

  // Opens `form` at `url` and waits for its first load to finish. Events of the
  // window before may still reach `main` after the clearing: the wait is for the
  // end of this load by its address, not for a number of events.
  static void open_form(const std::string& url, const std::string& account = "07700900001",
                        const std::string& init_script = kInitScript) {
    eval("main", "window.events = []; return null;");
    ASSERT_EQ(invoke_from("main", "open_form", {{"url", url}, {"initScript", init_script}, {"account", account}}), R"({"ok":null})");
    ASSERT_TRUE(wait_event([&](const nlohmann::ordered_json& e) {
      return e["event"] == "form-load" && e["payload"].value("url", "") == url && e["payload"].value("finished", false);
    })) << "no finished load of " << url;
    eval("main", "window.events = []; return null;");
  }

  // A press and release of the first pointer button at the middle of the element that
  // `selector` finds in the form's page, handed to GTK as the display hands it the
  // claimant's own.
  static void click(const std::string& selector) {
    auto box = nlohmann::json::parse(eval("form", "const r = document.querySelector(" + nlohmann::json(selector).dump() +
                                                      ").getBoundingClientRect();"
                                                      "return [r.left + r.width / 2, r.top + r.height / 2];"));
    ASSERT_TRUE(box.is_array()) << box.dump();
    GtkWidget* view = GTK_WIDGET(gtk_->web_view("form"));
    GdkWindow* window = gtk_widget_get_window(view);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = box[0].get<double>();
      event->button.y = box[1].get<double>();
      int root_x = 0, root_y = 0;
      gdk_window_get_root_coords(window, static_cast<int>(event->button.x), static_cast<int>(event->button.y),
                                 &root_x, &root_y);
      event->button.x_root = root_x;
      event->button.y_root = root_y;
      event->button.button = 1;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
      gdk_event_set_device(event, pointer);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }

  static nlohmann::ordered_json wait_events(size_t n) {
    nlohmann::ordered_json events;
    gtk_->pump_until(
        [&] {
          events = nlohmann::ordered_json::parse(nlohmann::json::parse(eval("main", "return JSON.stringify(window.events);")).get<std::string>());
          return events.size() >= n;
        },
        30s);
    return events;
  }

  // Waits until `main` has heard an event that `wanted` accepts.
  static bool wait_event(const std::function<bool(const nlohmann::ordered_json&)>& wanted) {
    return gtk_->pump_until(
        [&] {
          const auto events = wait_events(0);
          return std::any_of(events.begin(), events.end(), wanted);
        },
        30s);
  }

  // Waits until `main` has heard the page message `text`.
  static bool wait_message(const std::string& text) {
    return wait_event([&](const nlohmann::ordered_json& e) { return e["event"] == "form-message" && e["payload"] == text; });
  }

  static std::vector<std::string> log_lines() {
    std::ifstream in(std::filesystem::path(*data_home_) / "com.quillorybenefits.app" / "logs" / "Quillory.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 22 ? line.substr(22) : line);
    return lines;
  }

  // How many lines of the log are `line` (without its timestamp).
  static long log_count(const std::string& line) {
    auto lines = log_lines();
    return std::count(lines.begin(), lines.end(), line);
  }

  // The backend's options; a suite may set them before the app is made.
  static inline framework::GtkBackendOptions options_;
  static inline std::string* data_home_ = nullptr;
  static inline framework::App* app_ = nullptr;
  static inline framework::GtkBackend* gtk_ = nullptr;
  static inline PageServer* server_ = nullptr;
};

}  // namespace quillory::testing
