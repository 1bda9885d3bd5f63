// The GTK backend's own state, shared by its source files: one window with its
// web view per label, and the backend's state behind `GtkBackend`.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <quillory/framework/crash_bound.h>
#include <quillory/framework/gtk_backend.h>
#include <quillory/framework/load_tracker.h>

namespace quillory::framework {

inline constexpr std::string_view kGtkTarget = "quillory::framework::gtk";

// A window of the app's own pages whose page process ends loads its page again
// after a short pause; at the kCrashLimit-th end within kCrashPeriod it shows an
// error page that offers to try again instead. The pause keeps a burst of ends
// from meeting a page process while it starts, which the engine does not survive.
inline constexpr std::size_t kCrashLimit = 5;
inline constexpr auto kCrashPeriod = std::chrono::minutes(1);

struct Window;
struct OwnSessionWatch;
// Ends the following of a window's own web-site session (own_session.h).
void end_own_session(Window* window, std::function<void()> ended);
// Hands a load event of the window, under the address being loaded, to its hook.
void report_load(Window* window, PageLoad load);

struct Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowContent content = WindowContent::App;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  LoadTracker loads{[this](PageLoad load) { report_load(this, std::move(load)); }};
  // The user pressed a pointer button or a key on the view, and neither a
  // navigation nor a script of the app has come since.
  bool input_pending = false;
  // The address of the navigation that input started, until that navigation's
  // response or the next navigation; and the download it may become (a file the
  // user asked for from the top-level page).
  std::string gesture_url;
  std::string approved_download;
  // The save dialog open over the window, while the claimant chooses.
  GtkNativeDialog* save_dialog = nullptr;
  std::string label;
  GtkBackend::Impl* impl = nullptr;
  // Ended page processes of a window of the app's own pages, and the page's
  // reload (or error page) waiting after the last one. The error page's "Try
  // again" starts the window's page afresh at the address it was opened at.
  CrashBound crashes{kCrashLimit, kCrashPeriod};
  std::string start_url;
  guint reload_source = 0;
  // The following of the window's web-site session, when it has one of its own.
  std::shared_ptr<OwnSessionWatch> own_session;

  ~Window() {
    if (reload_source) g_source_remove(reload_source);
    end_own_session(this, nullptr);
  }
};

// What the backend keeps to follow the desktop's text scale (text_scale.h): each
// window's zoom from the zoom keys, by label, so that a window opened again keeps
// it; the handlers that hear the desktop's font resolution change; and the
// pending pass that applies a change to every window.
struct TextScaleState {
  std::map<std::string, double, std::less<>> zoom;
  gulong settings_handler = 0;
  gulong screen_handler = 0;
  guint pending = 0;
};

struct GtkBackend::Impl {
  GtkBackendOptions options;
  std::thread::id main_thread;
  App* app = nullptr;
  WebKitWebContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::atomic<bool> ended{false};
  // Shared with what is still to be done for this backend after a window went
  // (own_session.h): false once the backend is gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool automated = false;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  TextScaleState text_scale;

  Window* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  // The window whose web view this is, if any.
  Window* find_view(const WebKitWebView* view) {
    for (const auto& [label, window] : windows)
      if (view && window->view == view) return window.get();
    return nullptr;
  }
};

inline std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace quillory::framework
