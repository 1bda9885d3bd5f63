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

namespace quillory::framework {

namespace {
constexpr std::string_view kTarget = "quillory::framework";

std::string make_bridge_key() {
  std::random_device rd;
  std::string key;
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", rd());
  return key;
}

// Compares without stopping at the first difference.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// JSON text of a string, never throwing on invalid UTF-8.
std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}
}  // namespace

std::string own_origin_url(std::string_view path) {
  std::string url = std::string(config::kOwnOrigin) + "/";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path != "index.html") url += path;
  return url;
}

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
  auto it = commands.find(command);
  return it == commands.end() ? other_commands : it->second;
}

std::size_t MessageLimits::largest() const {
  std::size_t most = other_commands;
  for (const auto& [name, bytes] : commands) most = std::max(most, bytes);
  return most;
}

// ---------------------------------------------------------------- Responder

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) { state_->deliver = std::move(deliver); }

Responder::Deliver Responder::take_deliver() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  if (state_->answered) return {};
  state_->answered = true;
  return std::move(state_->deliver);
}

void Responder::resolve(const nlohmann::json& value) const {
  if (Deliver deliver = take_deliver())
    deliver(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::reject(std::string_view error) const {
  if (Deliver deliver = take_deliver()) deliver(false, std::string(error));
}

bool Responder::answered() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

// ---------------------------------------------------------------- AppBuilder

AppBuilder::AppBuilder() : handler_([](App&, Invoke&) { return false; }) {}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler, MessageLimits limits) {
  handler_ = std::move(handler);
  limits_ = std::move(limits);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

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
      executor_(Executor::create()) {
  backend_->attach(*this);
}

App::~App() { executor_->shutdown(); }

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
    auto shared = std::make_shared<WindowBuilder>(builder);
    if (!backend_->post([this, done, shared] { done->set_value(create_on_main(*shared)); })) {
      error = "the event loop has ended";
    } else {
      error = result.get();
    }
  }
  std::lock_guard lock(mutex_);
  auto it = windows_.find(builder.label);
  if (error) {
    if (it != windows_.end() && it->second != WindowState::Open) windows_.erase(it);
    gone_.notify_all();
  } else if (it != windows_.end() && it->second == WindowState::Reserved) {
    it->second = WindowState::Open;
  }
  return error;
}

void App::close_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second = WindowState::Closing;
  }
  backend_->post([this, label] { backend_->close_window(label); });
}

bool App::wait_window_gone(const std::string& label, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return gone_.wait_for(lock, timeout, [&] { return windows_.count(label) == 0; });
}

std::optional<std::string> App::evaluate_script(const std::string& label, std::string script) {
  if (!backend_->post([this, label, script = std::move(script)] { backend_->evaluate_script(label, script); }))
    return std::string("the event loop has ended");
  return std::nullopt;
}

std::optional<std::string> App::emit_to(const std::string& label, std::string_view event, std::string payload_json) {
  return post_event(label, event, std::move(payload_json), false);
}

std::optional<std::string> App::emit_text_to(const std::string& label, std::string_view event, std::string text) {
  return post_event(label, event, std::move(text), true);
}

std::optional<std::string> App::post_event(const std::string& label, std::string_view event, std::string payload,
                                           bool as_text) {
  if (!backend_->post([this, label, event = std::string(event), payload = std::move(payload), as_text] {
        deliver_event(label, event, payload, as_text);
      }))
    return std::string("the event loop has ended");
  return std::nullopt;
}

void App::deliver_event(const std::string& label, const std::string& event, const std::string& payload,
                        bool as_text) {
  auto it = listeners_.find(label);
  if (it == listeners_.end()) return;
  bool listening = false;
  for (const auto& entry : it->second) listening = listening || entry.first == event;
  if (!listening || !has_window(label)) return;
  // Built in one buffer: the payload is its largest part.
  std::string script = fmt::format("window.__QUILLORY__&&window.__QUILLORY__.__dispatch({},", json_string(event));
  script.reserve(script.size() + payload.size() + (as_text ? payload.size() / 16 + 2 : 0) + 2);
  if (as_text) {
    append_json_string(script, payload);
  } else {
    script += payload;
  }
  script += ");";
  backend_->evaluate_script(label, script);
}

void App::spawn(std::function<void()> task) { executor_->spawn(std::move(task)); }

std::string App::bridge_script() const {
  std::string script = detail::kBridgeScript;
  auto at = script.find("@KEY@");
  script.replace(at, 5, bridge_key_);
  return script;
}

void App::handle_bridge_message(const std::string& webview_label, const std::string& page_url,
                                std::string_view message_json, Responder responder) {
  // Bounds first, on the bare text: nothing below copies a message that no
  // command takes, or walks one deeper than any caller nests.
  if (message_json.size() > limits_.largest()) {
    responder.reject(fmt::format("bridge message refused: {} bytes, more than any command takes ({} bytes)",
                                 message_json.size(), limits_.largest()));
    return;
  }
  if (json_nested_deeper_than(message_json, kMaxBridgeMessageDepth)) {
    responder.reject(fmt::format("bridge message refused: nested more than {} levels deep", kMaxBridgeMessageDepth));
    return;
  }
  // Text that does not parse is not an object either. A lone surrogate in a
  // page's string is replaced, as the page's own text encoding would replace it,
  // so that the message is carried whole.
  std::optional<nlohmann::json> parsed = read_json(message_json);
  if (!parsed || !parsed->is_object()) {
    responder.reject("invalid bridge message");
    return;
  }
  nlohmann::json& message = *parsed;
  std::string command;
  if (auto it = message.find("cmd"); it != message.end() && it->is_string()) command = it->get<std::string>();
  auto key = message.find("key");
  // A call without the key comes from something other than the bridge in the
  // top-level document (a frame, or a script posting to the channel itself).
  if (key == message.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), bridge_key_)) {
    responder.reject(fmt::format("Command {} not allowed by ACL", command));
    return;
  }
  if (command.empty()) {
    responder.reject("invalid bridge message");
    return;
  }
  // Each web view belongs to the window with its label.
  auto decision = config::check_command_access(context_.authority, command, webview_label, webview_label, page_url);
  if (!decision.allowed) {
    responder.reject(decision.error);
    return;
  }
  if (const std::size_t limit = limits_.for_command(command); message_json.size() > limit) {
    responder.reject(fmt::format("bridge message refused: {} bytes, more than command `{}` takes ({} bytes)",
                                 message_json.size(), command, limit));
    return;
  }
  Invoke invoke;
  invoke.command = command;
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) invoke.args = std::move(*it);
  invoke.window_label = webview_label;
  invoke.webview_label = webview_label;
  invoke.page_url = page_url;
  invoke.grants = std::move(decision.grants);
  invoke.responder = responder;

  // Of the framework's own command groups only event listening is offered.
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
    auto event = invoke.args.is_object() ? invoke.args.find("event") : invoke.args.end();
    const char* id_key = command == "plugin:event|listen" ? "handler" : "eventId";
    auto id = invoke.args.is_object() ? invoke.args.find(id_key) : invoke.args.end();
    if (event == invoke.args.end() || !event->is_string()) {
      responder.reject(fmt::format("invalid args `event` for command `{}`: expected a string", command));
      return;
    }
    if (id == invoke.args.end() || !id->is_number_integer()) {
      responder.reject(fmt::format("invalid args `{}` for command `{}`: expected an integer", id_key, command));
      return;
    }
    auto entry = std::make_pair(event->get<std::string>(), id->get<std::int64_t>());
    if (command == "plugin:event|listen") {
      // What a page can make the shell keep is bounded: the name's length and the
      // number of its listeners (they go when the page is replaced).
      auto& page = listeners_[webview_label];
      if (entry.first.size() > kMaxEventNameBytes) {
        responder.reject(fmt::format("invalid args `event` for command `{}`: an event name has at most {} bytes",
                                     command, kMaxEventNameBytes));
        return;
      }
      if (page.size() >= kMaxListenersPerPage && !page.count(entry)) {
        responder.reject(fmt::format("too many event listeners on this page: at most {}", kMaxListenersPerPage));
        return;
      }
      page.insert(entry);
      responder.resolve(id->get<std::int64_t>());
    } else {
      listeners_[webview_label].erase(entry);
      responder.resolve(nullptr);
    }
    return;
  }
  bool handled = false;
  if (command.rfind("plugin:", 0) != 0) {
    try {
      handled = handler_ && handler_(*this, invoke);
    } catch (const std::exception& e) {
      QLOG(log::Level::Error, kTarget, "command {} failed: {}", command, e.what());
      responder.reject(e.what());
      return;
    }
  }
  if (!handled) responder.reject(fmt::format("Command {} not found", command));
}

void App::window_destroyed(const std::string& label) {
  listeners_.erase(label);
  bool none_left;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    none_left = windows_.empty();
    gone_.notify_all();
  }
  if (none_left) backend_->quit();
}

void App::document_replaced(const std::string& label) { listeners_.erase(label); }

}  // namespace quillory::framework
