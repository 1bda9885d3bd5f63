// The GTK backend's own state, shared by its source files: one window with its
// web view per label, and the backend's state behind `GtkBackend`.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <quillory/framework/gtk_backend.h>

namespace quillory::framework {

inline constexpr std::string_view kGtkTarget = "quillory::framework::gtk";

struct Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowContent content = WindowContent::App;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  // A load has started and is not reported yet: it is reported with the address
  // of its main-frame request as soon as that is known.
  bool start_pending = false;
  // The address whose load is going on (its request, then where it was sent or
  // failed): its end is reported with it, whatever the view shows by then.
  std::string loading_url;
  // A load failed and the page that says so is on its way: its load is reported
  // with the failed address (its own request is for a blank page).
  std::string error_page_url;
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
};

struct GtkBackend::Impl {
  GtkBackendOptions options;
  std::thread::id main_thread;
  App* app = nullptr;
  WebKitWebContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::atomic<bool> ended{false};
  bool automated = false;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;

  Window* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

inline std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace quillory::framework
