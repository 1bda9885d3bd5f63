/*
 * Runs the shell side of an app: AppBuilder::build makes an App from a backend factory, and
 * App::run creates the configured windows, runs the setup hook and reports Ready, then Exit once
 * the loop ends. Window labels are tracked in windows_ under mutex_: Reserved while a window is
 * being made, Open once made, Closing once a close is asked for, and erased when the backend
 * reports the window destroyed. A page's bridge message goes through handle_bridge_message: it is
 * counted in CallsInFlight, checked by authenticate (key, access grant, busy feed, body size and
 * depth), then handed by dispatch to the EventHub or the app's command handler. Each call is
 * answered once through its Responder, and the hooks registered on it run after that answer.
 */
#include <quillory/framework/app.h>

#include <algorithm>
#include <future>
#include <random>

#include <fmt/format.h>

#include <quillory/config/access.h>
#include <quillory/config/origin.h>
#include <quillory/framework/json_text.h>
#include <quillory/log/log.h>

#include "bridge_script.h"
#include "events.h"

namespace quillory::framework {

namespace {
constexpr std::string_view kTarget = "quillory::framework";

// Four draws from std::random_device, each written as at least eight lowercase hexadecimal digits,
// joined into one key for this App.
std::string make_bridge_key() {
  std::random_device rd;
  std::string key;
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", rd());
  return key;
}

// Compares without stopping at the first difference.
bool same_key(std::string_view a, std::string_view b) {
  // A length difference ends the comparison at once; for equal lengths the loop ORs the XOR of
  // every byte pair, so it runs to the end wherever the first difference lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// The calls of each page that have not been answered yet, and the bytes of their
// bodies. Answers may come from other threads; each releases what its call took.
class CallsInFlight : public std::enable_shared_from_this<CallsInFlight> {
 public:
  // Counts a call in until it is answered; the refusal's text when the page has
  // as many calls in flight as it may.
  std::optional<std::string> take(const std::string& label, const Responder& responder) {
    // take counts one call and no bytes, and hold counts bytes and no call, so a page's calls and
    // its bytes are checked against their own limits.
    return enter(label, responder, 1, 0);
  }
  // Counts a call's body in until the call is answered; the refusal's text when
  // the page's calls would hold more than they may.
  std::optional<std::string> hold(const std::string& label, const Responder& responder, std::size_t bytes) {
    return enter(label, responder, 0, bytes);
  }

 private:
  // Per web-view label: calls and body bytes taken and not yet released by an answer.
  struct Page {
    std::size_t calls = 0;
    std::size_t bytes = 0;
  };
  // Both limits are checked before either count grows, so a refusal leaves the page unchanged and
  // registers no hook. The hook is registered after the lock is released: when_answered runs the
  // hook at once if the call is already answered, and release locks the same non-recursive mutex.
  // Example: with a page at kMaxCallsInFlight calls, page.calls + 1 exceeds the limit and the call
  // is refused.
  std::optional<std::string> enter(const std::string& label, const Responder& responder, std::size_t calls,
                                   std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      Page& page = pages_[label];
      if (page.calls + calls > kMaxCallsInFlight)
        return fmt::format("too many calls in flight from this page: at most {}", kMaxCallsInFlight);
      if (page.bytes + bytes > kMaxBodyBytesInFlight)
        return fmt::format("too much in flight from this page: its calls hold at most {} bytes", kMaxBodyBytesInFlight);
      page.calls += calls;
      page.bytes += bytes;
    }
    // The hook holds a shared_ptr to this object, so an answer arriving late still finds the
    // counts; shared_from_this needs the object to be owned by a shared_ptr, as App's make_shared
    // provides.
    responder.when_answered([self = shared_from_this(), label, calls, bytes] { self->release(label, calls, bytes); });
    return std::nullopt;
  }
  // The entry is found with operator[] and is never erased; a page that has drained keeps an entry
  // of zeros.
  void release(const std::string& label, std::size_t calls, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    Page& page = pages_[label];
    page.calls -= calls;
    page.bytes -= bytes;
  }
  std::mutex mutex_;
  std::map<std::string, Page, std::less<>> pages_;
};

// Leading slashes are dropped and exactly "index.html" maps to the origin's root. Example: "//a/b"
// gives kOwnOrigin + "/a/b"; "/index.html" gives kOwnOrigin + "/"; "x/index.html" is kept as it
// is.
std::string own_origin_url(std::string_view path) {
  std::string url = std::string(config::kOwnOrigin) + "/";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path != "index.html") url += path;
  return url;
}

// Window content is always App here; builder members that are not copied from the config keep
// their defaults.
WindowBuilder WindowBuilder::from_config(const config::WindowConfig& config) {
  WindowBuilder b;
  b.label = config.label;
  b.content = WindowContent::App;
  b.url = config.url;
  b.title = config.title;
  b.width = config.width;
  b.height = config.height;
  b.min_width = config.min_width;
  b.min_height = config.min_height;
  b.max_width = config.max_width;
  b.max_height = config.max_height;
  b.center = config.center;
  b.resizable = config.resizable;
  b.visible = config.visible;
  b.decorations = config.decorations;
  return b;
}

// ---------------------------------------------------------------- MessageLimits

std::size_t MessageLimits::for_command(std::string_view command) const {
  // A command with no entry of its own gets the other_commands limit.
  auto it = commands.find(command);
  return it == commands.end() ? other_commands : it->second;
}

// ---------------------------------------------------------------- Responder

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) { state_->deliver = std::move(deliver); }

// Only the first caller flips answered and moves the deliver function and hooks out; later
// callers, and a Responder with no state, get an empty Taken, so a second resolve or reject
// delivers nothing. Delivery and hooks run outside the lock.
Responder::Taken Responder::take() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  if (state_->answered) return {};
  state_->answered = true;
  return {std::move(state_->deliver), std::move(state_->hooks)};
}

void Responder::resolve(const nlohmann::json& value) const {
  if (Taken taken = take(); taken.deliver) {
    // Compact JSON without ASCII escaping; invalid UTF-8 is replaced instead of making dump throw.
    taken.deliver(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // Hooks run on the answering thread, after the page's answer has been handed to deliver.
    for (const auto& hook : taken.hooks) hook();
  }
}

void Responder::reject(std::string_view error) const {
  if (Taken taken = take(); taken.deliver) {
    taken.deliver(false, std::string(error));
    for (const auto& hook : taken.hooks) hook();
  }
}

bool Responder::answered() const {
  // A Responder without state counts as answered.
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

// A hook registered after the answer, or on a Responder without state, runs at once on the
// caller's thread, outside the lock.
void Responder::when_answered(std::function<void()> hook) const {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    if (!state_->answered) {
      state_->hooks.push_back(std::move(hook));
      return;
    }
  }
  hook();
}

// ---------------------------------------------------------------- AppBuilder

AppBuilder::AppBuilder() : handler_([](App&, Invoke&) { return false; }) {}

// The handler and its message limits are replaced together.
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler, MessageLimits limits) {
  handler_ = std::move(handler);
  limits_ = std::move(limits);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// A factory that throws gives its exception text; a missing factory or a null backend gives the
// fixed error. The handler, setup hook and limits are copied into the App, so the builder keeps
// them.
AppBuilder::Result AppBuilder::build(config::AppContext context, const BackendFactory& backend) {
  Result result;
  std::unique_ptr<Backend> engine;
  try {
    engine = backend ? backend() : nullptr;
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  if (!engine) {
    result.error = "no window backend available";
    return result;
  }
  result.app = std::make_unique<App>(std::move(context), std::move(engine), handler_, setup_, limits_);
  return result;
}

// ---------------------------------------------------------------- App

App::App(config::AppContext context, std::unique_ptr<Backend> backend, CommandHandler handler, SetupHook setup,
         MessageLimits limits)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      handler_(std::move(handler)),
      setup_(std::move(setup)),
      limits_(std::move(limits)),
      bridge_key_(make_bridge_key()),
      events_(std::make_unique<EventHub>(*this)),
      in_flight_(std::make_shared<CallsInFlight>()),
      executor_(Executor::create()) {
  // Attach runs in the constructor body, after every member above is initialised.
  backend_->attach(*this);
}

App::~App() { executor_->shutdown(); }

// Windows with create set are made in config order; the first failure quits the loop and skips the
// later windows, setup and Ready. Setup runs only after every window is made. Exit is reported
// only when startup did not fail, and the executor is shut down before run returns.
std::optional<std::string> App::run(const RunEventHandler& on_event) {
  std::optional<std::string> failure;
  backend_->run([&] {
    for (const auto& window : context_.config.windows) {
      if (!window.create) continue;
      if (auto error = create_window(WindowBuilder::from_config(window))) {
        failure = *error;
        backend_->quit();
        return;
      }
    }
    if (setup_) {
      if (auto error = setup_(*this)) {
        failure = *error;
        backend_->quit();
        return;
      }
    }
    if (on_event) on_event(*this, RunEvent::Ready);
  });
  if (on_event && !failure) on_event(*this, RunEvent::Exit);
  executor_->shutdown();
  return failure;
}

void App::exit() { backend_->quit(); }

bool App::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.count(label) != 0;
}

bool App::window_closing(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second == WindowState::Closing;
}

// Exceptions from still_wanted or the backend become the error text; still_wanted can refuse a
// creation that was queued while the caller waited.
std::optional<std::string> App::create_on_main(const WindowBuilder& builder) {
  std::optional<std::string> error;
  try {
    if (builder.still_wanted) error = builder.still_wanted();
    if (!error) error = backend_->create_window(*this, builder);
  } catch (const std::exception& e) {
    error = std::string(e.what());
  }
  if (error) return error;
  // A close asked for while the window was being made found nothing to close:
  // carry it out now, so that no window stays open that was meant to be gone.
  bool closing;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(builder.label);
    closing = it != windows_.end() && it->second == WindowState::Closing;
  }
  if (closing) backend_->close_window(builder.label);
  return std::nullopt;
}

// The label is reserved under the lock before anything is made, so a second creation with the same
// label is refused even while the first is in progress.
std::optional<std::string> App::create_window(WindowBuilder builder) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.count(builder.label)) return fmt::format("a window with label `{}` already exists", builder.label);
    windows_.emplace(builder.label, WindowState::Reserved);
  }
  std::optional<std::string> error;
  if (backend_->is_main_thread()) {
    error = create_on_main(builder);
  } else {
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto result = done->get_future();
    // The posted task gets its own copy of the builder and a promise, and this thread blocks on
    // the future until the loop has run it.
    auto shared = std::make_shared<WindowBuilder>(builder);
    if (!backend_->post([this, done, shared] { done->set_value(create_on_main(*shared)); })) {
      error = "the event loop has ended";
    } else {
      error = result.get();
    }
  }
  std::lock_guard lock(mutex_);
  auto it = windows_.find(builder.label);
  // On failure a Reserved or Closing entry is removed and waiters in wait_window_gone are woken.
  // On success only a Reserved entry becomes Open; a Closing one stays Closing, and one already
  // erased by window_destroyed is left gone.
  if (error) {
    if (it != windows_.end() && it->second != WindowState::Open) windows_.erase(it);
    gone_.notify_all();
  } else if (it != windows_.end() && it->second == WindowState::Reserved) {
    it->second = WindowState::Open;
  }
  return error;
}

// An unknown label is ignored. The entry stays, marked Closing, until window_destroyed erases it;
// a window still being made is closed by create_on_main once made.
void App::close_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second = WindowState::Closing;
  }
  backend_->post([this, label] { backend_->close_window(label); });
}

// True when the label is gone within the timeout; woken by the notifies in create_window and
// window_destroyed.
bool App::wait_window_gone(const std::string& label, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return gone_.wait_for(lock, timeout, [&] { return windows_.count(label) == 0; });
}

std::optional<std::string> App::evaluate_script(const std::string& label, std::string script) {
  if (!backend_->post([this, label, script = std::move(script)] { backend_->evaluate_script(label, script); }))
    return std::string("the event loop has ended");
  return std::nullopt;
}

// Exactly kDocumentIdLength lowercase hexadecimal digits; uppercase digits are refused.
bool is_document_id(std::string_view text) {
  return text.size() == kDocumentIdLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> App::evaluate_script_in_document(const std::string& label, std::string script,
                                                            std::string document,
                                                            std::function<bool(const std::string& url)> allowed,
                                                            std::function<void(bool started)> done) {
  auto task = [this, label, script = std::move(script), document = std::move(document), allowed = std::move(allowed),
               done = std::move(done)]() mutable {
    // The id is checked on the loop thread inside the task; a malformed id reports done(false) and
    // nothing is run.
    if (!is_document_id(document)) return done(false);
    backend_->evaluate_script_in_document(label, script, document, allowed, std::move(done));
  };
  if (!backend_->post(std::move(task))) return std::string("the event loop has ended");
  return std::nullopt;
}

// The payload is already JSON text; emit_text_to's text is encoded as a JSON string when it is
// delivered.
std::optional<std::string> App::emit_to(const std::string& label, std::string_view event, std::string payload_json) {
  return events_->post(label, event, std::move(payload_json), false);
}

std::optional<std::string> App::emit_text_to(const std::string& label, std::string_view event, std::string text) {
  return events_->post(label, event, std::move(text), true);
}

void App::spawn(std::function<void()> task) { executor_->spawn(std::move(task)); }

std::string App::bridge_script() const {
  std::string script = detail::kBridgeScript;
  auto at = script.find("@KEY@");
  // Only the first "@KEY@" is replaced; 5 is the marker's length.
  script.replace(at, 5, bridge_key_);
  return script;
}

// The call is counted before anything else, so a malformed message is counted too; each refusal in
// authenticate answers the responder, which releases the count. A handler that returns true keeps
// the call counted until it answers.
void App::handle_bridge_message(const std::string& webview_label, const std::string& page_url,
                                const BridgeMessage& message, Responder responder) {
  // Bounds: the page's calls in flight, counted before anything of the message is read.
  if (auto refusal = in_flight_->take(webview_label, responder)) return responder.reject(*refusal);
  // Authentication: the key and the grant, then the command's own bounds and the body.
  std::optional<Invoke> invoke = authenticate(webview_label, page_url, message, responder);
  if (invoke) dispatch(*invoke);
}

// Member lengths are checked before any member is copied: an over-long command name or a key of
// the wrong length is refused without being read. A message without a command is refused only
// after the key check.
std::optional<Invoke> App::authenticate(const std::string& webview_label, const std::string& page_url,
                                        const BridgeMessage& message, const Responder& responder) {
  auto refuse = [&](std::string_view text) -> std::optional<Invoke> {
    responder.reject(text);
    return std::nullopt;
  };
  auto read_member = [&](const char* member) {
    std::string text;
    message.read(member, [&](std::string_view value) { text = value; });
    return text;
  };
  if (!message.is_record()) return refuse("invalid bridge message");
  std::string command;
  if (auto length = message.length("cmd")) {
    if (*length > kMaxCommandNameBytes) return refuse("invalid bridge message");
    command = read_member("cmd");
  }
  // A call without the key comes from something other than the bridge in the
  // top-level document (a frame, or a script posting to the channel itself).
  if (message.length("key") != bridge_key_.size() || !same_key(read_member("key"), bridge_key_))
    return refuse(fmt::format("Command {} not allowed by ACL", command));
  if (command.empty()) return refuse("invalid bridge message");
  // Each web view belongs to the window with its label.
  auto decision = config::check_command_access(context_.authority, command, webview_label, webview_label, page_url);
  if (!decision.allowed) return refuse(decision.error);
  // A feed command names a window; while that window's event queue is at its limits the call is
  // refused.
  if (auto fed = limits_.feeds.find(command); fed != limits_.feeds.end()) {
    if (auto busy = events_->refuse_while_busy(fed->second)) return refuse(*busy);
  }

  // The body, the arguments' JSON text: its size in bytes is known before it is
  // copied, and its depth before it is parsed. A UTF-16 code unit is one to three
  // bytes: a body of more units than the limit is over it, and one of at most a
  // third of the limit is within it; between the two its bytes are counted.
  const std::size_t limit = limits_.for_command(command);
  const std::optional<std::size_t> units = message.length("args");
  if (!units) return refuse("invalid bridge message");
  const auto over = [&](std::size_t bytes) {
    return refuse(fmt::format("bridge message refused: at least {} bytes, more than command `{}` takes ({} bytes)",
                              bytes, command, limit));
  };
  if (*units > limit) return over(*units);
  std::size_t length = *units;
  if (*units > limit / 3) {
    const std::optional<std::size_t> bytes = message.byte_length("args");
    if (!bytes) return refuse("invalid bridge message");
    if (*bytes > limit) return over(*bytes);
    length = *bytes;
  }
  // The bytes held are the units when counting was skipped, else the counted bytes.
  if (auto refusal = in_flight_->hold(webview_label, responder, length)) return refuse(*refusal);
  Invoke invoke;
  std::optional<std::string> refusal;
  // The copied body's size is checked again, and its depth is checked before it is parsed; a body
  // of null leaves invoke.args as constructed.
  message.read("args", [&](std::string_view body) {
    if (body.size() > limit) {
      refusal = fmt::format("bridge message refused: {} bytes, more than command `{}` takes ({} bytes)", body.size(),
                            command, limit);
    } else if (json_nested_deeper_than(body, kMaxBridgeMessageDepth)) {
      refusal = fmt::format("bridge message refused: nested more than {} levels deep", kMaxBridgeMessageDepth);
    } else if (std::optional<nlohmann::json> args = read_json(body)) {
      // A lone surrogate in a page's string is replaced, as the page's own text
      // encoding would replace it, so that the message is carried whole.
      if (!args->is_null()) invoke.args = std::move(*args);
    } else {
      refusal = "invalid bridge message";
    }
  });
  if (refusal) return refuse(*refusal);
  invoke.command = std::move(command);
  invoke.window_label = webview_label;
  invoke.webview_label = webview_label;
  invoke.page_url = page_url;
  invoke.grants = std::move(decision.grants);
  invoke.responder = responder;
  return invoke;
}

// Other "plugin:" commands never reach the handler and are answered "not found", as is any command
// the handler returns false for. A handler's exception is logged and its text rejected; if the
// handler had already answered, that rejection delivers nothing.
void App::dispatch(Invoke& invoke) {
  // Of the framework's own command groups only event listening is offered.
  if (invoke.command == "plugin:event|listen" || invoke.command == "plugin:event|unlisten")
    return events_->handle(invoke);
  bool handled = false;
  if (invoke.command.rfind("plugin:", 0) != 0) {
    try {
      handled = handler_ && handler_(*this, invoke);
    } catch (const std::exception& e) {
      QLOG(log::Level::Error, kTarget, "command {} failed: {}", invoke.command, e.what());
      return invoke.responder.reject(e.what());
    }
  }
  if (!handled) invoke.responder.reject(fmt::format("Command {} not found", invoke.command));
}

// The window's listeners are dropped first. The loop is quit outside the lock once no entry is
// left; an entry still Reserved keeps the loop running.
void App::window_destroyed(const std::string& label) {
  events_->document_replaced(label);
  bool none_left;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    none_left = windows_.empty();
    gone_.notify_all();
  }
  if (none_left) backend_->quit();
}

void App::document_replaced(const std::string& label) { events_->document_replaced(label); }

}  // namespace quillory::framework
