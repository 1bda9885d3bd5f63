// A small desktop web-view framework: an application built from an AppContext,
// a registry of windows by label, the page bridge with its grant check, event
// delivery to pages, a main-loop poster and a worker executor for asynchronous
// commands. The engine sits behind `Backend` (GTK/WebKit, or a fake for tests).
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <quillory/config/app_context.h>
#include <quillory/framework/executor.h>

namespace quillory::framework {

class App;
class EventHub;
class CallsInFlight;

// A page-load report: the page's address and whether the load started or finished.
// A finished report also says how the load ended: the HTTP status of the page's
// own response when a new page came in over HTTP, or why the load failed.
struct PageLoad {
  enum class Event { Started, Finished };
  PageLoad() = default;
  PageLoad(Event e, std::string address) : event(e), url(std::move(address)) {}
  Event event = Event::Started;
  std::string url;
  // Finished only: the status of the response that the new page was made from;
  // 0 when no new page came from an HTTP response (a failed or stopped load, a
  // page of the app's own files).
  unsigned status = 0;
  // Finished only: why the load failed, in plain words; empty when it did not.
  std::string error;
};

// Called for each navigation of a web view's own document (never for its frames),
// once the response has arrived and before the new page replaces the current
// one; false stops it and the current page stays.
using NavigationHook = std::function<bool(const std::string& url)>;
// Called when a page of a web view starts loading (with the address of the page
// being loaded) and when it has finished loading.
using PageLoadHook = std::function<void(App& app, const std::string& webview_label, const PageLoad& load)>;

// Bounds on what a page can make the application keep through event listening.
inline constexpr std::size_t kMaxEventNameBytes = 256;
inline constexpr std::size_t kMaxListenersPerPage = 256;

// The length of the token that a page's bridge makes for its document (`documentId`).
inline constexpr std::size_t kDocumentIdLength = 32;
// True for a text of that form: kDocumentIdLength lower-case hexadecimal digits.
bool is_document_id(std::string_view text);

// Bounds on the calls a page makes through the bridge. The calls of one page that
// have not been answered yet, and the bodies they hold, are bounded; past the
// bound a call is refused at once, before anything of it is read.
inline constexpr std::size_t kMaxCallsInFlight = 32;
inline constexpr std::size_t kMaxBodyBytesInFlight = 16 * 1024 * 1024;
// A call's body (its arguments' JSON text) nests at most this deep; a command's
// name is at most this long.
inline constexpr std::size_t kMaxBridgeMessageDepth = 64;
inline constexpr std::size_t kMaxCommandNameBytes = 256;
// Bounds on the events waiting to run in one window's page (posted and not yet
// run there): a call of a command that feeds that window is refused while they
// are reached, so that the page stays responsive.
inline constexpr std::size_t kMaxQueuedEvents = 16;
inline constexpr std::size_t kMaxQueuedEventBytes = 4 * 1024 * 1024;

struct MessageLimits {
  // The most bytes of JSON text a call's body may have, per command name; a
  // command not named here (the framework's own event listening among them)
  // takes at most `other_commands`.
  std::map<std::string, std::size_t, std::less<>> commands;
  std::size_t other_commands = 16 * 1024;
  // Commands whose calls send an event to a window (by the window's label): they
  // are refused while that window's events are at their bound.
  std::map<std::string, std::string, std::less<>> feeds;

  std::size_t for_command(std::string_view command) const;
};

// A message a page posted through the bridge, as the engine holds it: a record
// of string members ("key", "cmd", and "args", the JSON text of the call's
// arguments), read one member at a time, so that the key, the command's name and
// the body's length are checked before the body is copied.
class BridgeMessage {
 public:
  virtual ~BridgeMessage() = default;
  // False when the message is not a record at all.
  virtual bool is_record() const = 0;
  // The length of a string member in UTF-16 code units, as the page's scripts
  // count it (never more than its length in UTF-8 bytes, nor less than a third of
  // it); nothing when the member is missing or is not a string. Copies nothing.
  virtual std::optional<std::size_t> length(const char* member) const = 0;
  // The length of a string member in the UTF-8 bytes that `read` would lend (a
  // lone surrogate as the three of U+FFFD), counted without copying the member:
  // the bound on a message's size, which its length in UTF-16 code units is not
  // (a character can be three bytes); nothing when the member is missing or is
  // not a string, or could not be counted. May walk the member's text once.
  virtual std::optional<std::size_t> byte_length(const char* member) const = 0;
  // Lends the text of a string member that `length` measured, as UTF-8 (a lone
  // surrogate as U+FFFD), to `use` while it is held.
  virtual void read(const char* member, const std::function<void(std::string_view)>& use) const = 0;
};

// One cookie of the web engine's cookie jar, with what it takes to put it back.
struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  // Seconds since the epoch; none for a cookie that ends with the session.
  std::optional<std::int64_t> expires;
  bool secure = false;
  bool http_only = false;
  enum class SameSite { None, Lax, Strict };
  SameSite same_site = SameSite::None;

  bool operator==(const Cookie&) const = default;
};

// A web-site session of a window's own: its cookie jar, site storage, caches and
// network work belong to that window alone and end with it. It begins with
// `cookies`; each time the window's cookies change, `changed` is called on the
// main thread with every cookie the window then holds.
struct OwnSession {
  std::vector<Cookie> cookies;
  std::function<void(std::vector<Cookie>)> changed;
};

// What a window shows first.
enum class WindowContent { App, External };

// Everything needed to make one window with its single web view (same label).
struct WindowBuilder {
  std::string label;
  WindowContent content = WindowContent::App;
  // App: a path of the embedded files ("index.html" is served at "/"); External: an absolute address.
  std::string url = "index.html";
  std::optional<std::string> title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  // Scripts run at the start of every page, in the top-level document only, in
  // the app's script world (External: a world apart from the page's own scripts).
  std::vector<std::string> init_scripts;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  // Asked on the main thread just before the window is made, in turn with the
  // commands that run there; an error text stops the creation and is its answer.
  std::function<std::optional<std::string>()> still_wanted;
  // When set (windows of outside pages), the window's pages have a web-site
  // session of their own, which this gives on the main thread as the window is
  // made; the window's first page loads once the session's cookies are in.
  // Otherwise the window shares the session of the app's own pages.
  std::function<OwnSession()> own_session;

  static WindowBuilder from_config(const config::WindowConfig& config);
};

// The means to answer one command call. Answers once; later answers are ignored.
// Safe to use from any thread: the answer reaches the page on the main thread.
class Responder {
 public:
  // `deliver(ok, json_text)`: ok with the result's JSON text, or not ok with the error text.
  using Deliver = std::function<void(bool ok, std::string text)>;
  Responder() = default;
  explicit Responder(Deliver deliver);
  void resolve(const nlohmann::json& value = nullptr) const;
  void reject(std::string_view error) const;
  bool answered() const;
  // Runs `hook` once the call has been answered (at once if it has been), on the
  // thread that answered it.
  void when_answered(std::function<void()> hook) const;

 private:
  // Marks the call answered and hands over the delivery and the hooks, the first
  // time only; empty afterwards (and for a default-made responder).
  struct Taken {
    Deliver deliver;
    std::vector<std::function<void()>> hooks;
  };
  Taken take() const;

  struct State {
    std::mutex mutex;
    bool answered = false;
    Deliver deliver;
    std::vector<std::function<void()>> hooks;
  };
  std::shared_ptr<State> state_;
};

// One command call that passed the grant check.
struct Invoke {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  std::string webview_label;
  std::string page_url;
  std::vector<const config::CommandGrant*> grants;
  Responder responder;
};

// The application's command table: takes charge of a call and answers true, or
// answers false for a name it does not know.
using CommandHandler = std::function<bool(App& app, Invoke& invoke)>;
// Runs once the event loop is ready and the configured windows exist; an error stops start-up.
using SetupHook = std::function<std::optional<std::string>(App& app)>;
// Called for each run event; the shell's does nothing.
enum class RunEvent { Ready, Exit };
using RunEventHandler = std::function<void(App& app, RunEvent event)>;

// The engine behind the framework. Every method but `post` and `is_main_thread`
// is called on the main thread.
class Backend {
 public:
  virtual ~Backend() = default;
  // Queues `task` on the event loop; tasks run later, in the order posted, from
  // any thread (the main thread included). False when the loop has ended.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
  // Makes the window and its web view; an error text on failure.
  virtual std::optional<std::string> create_window(App& app, const WindowBuilder& builder) = 0;
  // Asks a window to close, as the user's own closing would.
  virtual void close_window(const std::string& label) = 0;
  // Runs a script in the top-level document of a web view's current page, in the
  // world of the window's start-up scripts and bridge; `done` (when given) is
  // called on the main thread once it has run, or could not run.
  virtual void evaluate_script(const std::string& label, const std::string& script,
                               std::function<void()> done = {}) = 0;
  // Runs a script as evaluate_script does, but only in one document: the
  // current page's top-level document, when its bridge made `document` (its
  // `documentId`) and the web view's address is one `allowed` accepts, both
  // checked as the script is handed over. `done(true)` on the main thread once
  // the script has started there; `done(false)` when there is no such window, or
  // it shows another document or another address, and nothing has run.
  virtual void evaluate_script_in_document(const std::string& label, const std::string& script,
                                           const std::string& document,
                                           const std::function<bool(const std::string& url)>& allowed,
                                           std::function<void(bool started)> done) = 0;
  // Hands an address to the desktop's own handler for its scheme (a telephone
  // number to the dialler, a web page to the browser); an error text when no
  // handler takes it.
  virtual std::optional<std::string> open_address(const std::string& address) = 0;
  // Brings a window to the front of the desktop, as a new start of the app asks
  // (`activation` is the desktop's token for that start, or empty); false when
  // there is no such window.
  virtual bool present_window(const std::string& label, const std::string& activation) = 0;
  // Runs the event loop: `ready` is called once it runs; returns when it ends.
  virtual void run(std::function<void()> ready) = 0;
  virtual void quit() = 0;
  // Called once the application exists, before the loop runs.
  virtual void attach(App& app) { (void)app; }
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

class AppBuilder {
 public:
  AppBuilder();
  // Replaces the default command handler, which handles nothing; `limits` bound
  // the messages of its commands.
  AppBuilder& invoke_handler(CommandHandler handler, MessageLimits limits = {});
  AppBuilder& setup(SetupHook hook);
  // Builds the application; an error text when the backend cannot be made.
  struct Result {
    std::unique_ptr<App> app;
    std::string error;
  };
  Result build(config::AppContext context, const BackendFactory& backend);

 private:
  CommandHandler handler_;
  MessageLimits limits_;
  SetupHook setup_;
};

class App {
 public:
  App(config::AppContext context, std::unique_ptr<Backend> backend, CommandHandler handler, SetupHook setup,
      MessageLimits limits = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const config::AppContext& context() const { return context_; }
  Backend& backend() { return *backend_; }

  // Runs the event loop. When it is ready the configured windows are created and
  // the setup hook runs; their error, if any, ends the loop and is returned.
  std::optional<std::string> run(const RunEventHandler& on_event = {});
  // Ends the event loop.
  void exit();

  // --- windows (any thread) ---
  // True while a window with the label is registered (being made, open or closing).
  bool has_window(const std::string& label) const;
  // Reserves the label under the registry lock, then has the window made on the
  // main thread (waiting for it when called from another thread).
  std::optional<std::string> create_window(WindowBuilder builder);
  // Posts a close request; the window closes later on the main thread.
  void close_window(const std::string& label);
  // True once a close has been requested for the registered window.
  bool window_closing(const std::string& label) const;
  // Waits until no window with the label is registered; false on time-out.
  bool wait_window_gone(const std::string& label, std::chrono::milliseconds timeout) const;
  // Posts a script to run in a web view's current page; an error text when it cannot be handed over.
  std::optional<std::string> evaluate_script(const std::string& label, std::string script);
  // Posts a script to run only in the document whose bridge made `document`, at an
  // address `allowed` accepts (Backend::evaluate_script_in_document); `done` tells
  // on the main thread whether it started there. An error text when it cannot be
  // handed over (and `done` is not called); a `document` that no bridge makes (not
  // 32 lower-case hexadecimal digits) never starts.
  std::optional<std::string> evaluate_script_in_document(const std::string& label, std::string script,
                                                         std::string document,
                                                         std::function<bool(const std::string& url)> allowed,
                                                         std::function<void(bool started)> done);
  // Posts an event with a JSON payload (its text is delivered verbatim) to the
  // listeners of a web view; an error text when it cannot be posted.
  std::optional<std::string> emit_to(const std::string& label, std::string_view event, std::string payload_json);
  // The same with a text as the payload: it is written as a JSON string only when
  // it is delivered, so that a long text is not held twice meanwhile.
  std::optional<std::string> emit_text_to(const std::string& label, std::string_view event, std::string text);
  // Runs `task` on the worker executor.
  void spawn(std::function<void()> task);

  // --- bridge (main thread; called by the backend) ---
  // The per-process key that the bridge script keeps in its closure.
  const std::string& bridge_key() const { return bridge_key_; }
  // The bridge script, with the key, to inject at document start in the top frame.
  std::string bridge_script() const;
  // One message posted by a page through the bridge. `page_url` is the web view's
  // current address, as the engine reports it. The page's calls in flight are
  // bounded first; then the key, the command's name, its grant and its size limit
  // are checked before the body is copied, and its depth before it is parsed; the
  // body is read once from the engine, and each of its strings copied once more,
  // into the call's arguments.
  void handle_bridge_message(const std::string& webview_label, const std::string& page_url,
                             const BridgeMessage& message, Responder responder);

  // --- notifications from the backend (main thread) ---
  void window_destroyed(const std::string& label);
  // A new document replaced the page: its event listeners are gone.
  void document_replaced(const std::string& label);

 private:
  enum class WindowState { Reserved, Open, Closing };
  std::optional<std::string> create_on_main(const WindowBuilder& builder);
  // The call a message makes, once its key, grant and bounds have let it through;
  // nothing after it has been refused.
  std::optional<Invoke> authenticate(const std::string& webview_label, const std::string& page_url,
                                     const BridgeMessage& message, const Responder& responder);
  void dispatch(Invoke& invoke);

  config::AppContext context_;
  std::unique_ptr<Backend> backend_;
  CommandHandler handler_;
  SetupHook setup_;
  MessageLimits limits_;
  std::string bridge_key_;

  mutable std::mutex mutex_;
  mutable std::condition_variable gone_;
  std::map<std::string, WindowState, std::less<>> windows_;
  std::unique_ptr<EventHub> events_;
  std::shared_ptr<CallsInFlight> in_flight_;

  std::shared_ptr<Executor> executor_;
};

// Address of an embedded path at the own origin ("index.html" -> "quillory://localhost/").
std::string own_origin_url(std::string_view path);

}  // namespace quillory::framework
