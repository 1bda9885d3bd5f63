// The GTK 3 + WebKitGTK backend: one GtkWindow with one WebKitWebView per label,
// the "quillory" scheme serving the embedded files, and the page bridge over a
// script message handler with reply (in a script world of the app's own beside
// outside pages).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <quillory/framework/app.h>

typedef struct _WebKitWebView WebKitWebView;

namespace quillory::framework {

struct GtkBackendOptions {
  // Lets a WebDriver server drive the windows (test builds).
  bool automation = false;
  // When set (test builds only), addresses go to this program, as its one
  // argument, in place of the desktop's handler; exit status 0 means taken.
  std::string address_opener;
  // When set (test builds only), a download the user started goes to this
  // program in place of the save dialog: its one argument is the suggested file
  // name; on exit status 0 the first line it prints is the chosen file's path,
  // and no line means no file was chosen.
  std::string save_dialog;
};

class GtkBackend : public Backend {
 public:
  // Initialises GTK on the calling thread, which becomes the main thread.
  static std::unique_ptr<GtkBackend> create(GtkBackendOptions options = {});
  ~GtkBackend() override;

  bool post(std::function<void()> task) override;
  bool is_main_thread() const override;
  std::optional<std::string> create_window(App& app, const WindowBuilder& builder) override;
  void close_window(const std::string& label) override;
  void evaluate_script(const std::string& label, const std::string& script, std::function<void()> done) override;
  void evaluate_script_in_document(const std::string& label, const std::string& script, const std::string& document,
                                   const std::function<bool(const std::string&)>& allowed,
                                   std::function<void(bool)> done) override;
  std::optional<std::string> open_address(const std::string& address) override;
  bool present_window(const std::string& label, const std::string& activation) override;
  void run(std::function<void()> ready) override;
  void quit() override;
  void attach(App& app) override;

  // --- helpers for tests and tools (main thread) ---
  WebKitWebView* web_view(const std::string& label) const;
  // Runs `body` as the body of an async function in the page and reports its
  // result as JSON text (or the error's text): in the world of the page's own
  // scripts, or in that of the app's scripts (the bridge and what the app runs).
  using ScriptResult = std::function<void(bool ok, std::string text)>;
  enum class ScriptWorld { Page, App };
  void call_async_function(const std::string& label, const std::string& body, ScriptResult done,
                           ScriptWorld world = ScriptWorld::Page);
  // Iterates the main loop until `done` answers true; false on time-out.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  struct Impl;

 private:
  explicit GtkBackend(GtkBackendOptions options);
  std::unique_ptr<Impl> impl_;
};

// Backend factory for the application builder.
BackendFactory gtk_backend_factory(GtkBackendOptions options = {});

}  // namespace quillory::framework
