#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <quillory/config/access.h>
#include <quillory/config/url.h>
#include <quillory/framework/args.h>
#include <quillory/framework/text.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::shell {

using framework::App;
using framework::Invoke;
using log::Level;

namespace {
const std::string kForm(kFormLabel);
const std::string kMain(kMainLabel);

// Requests about the window `form` take effect in the order they are sent. Each
// open_form and close_form takes a number in the order the calls arrive (on the
// main thread). An open_form makes its window only when no close_form has
// arrived after it; that is checked on the main thread at the moment the window
// is made, so a close is either seen there or finds the window to close. (A
// later open_form closes the window of an earlier one itself.)
std::atomic<std::uint64_t> g_last_request{0};
std::atomic<std::uint64_t> g_last_close{0};

std::uint64_t take_request_number(bool close) {
  std::uint64_t n = ++g_last_request;
  if (close) g_last_close = n;
  return n;
}

void open_form_in_order(App& app, const Invoke& invoke, std::uint64_t number);

// Where the accounts' form sessions are kept.
std::filesystem::path sessions_folder(const App& app) {
  return form_sessions_folder(app.context().config.identity.identifier);
}

// The answer of a forget_form_session whose window did not go in time.
constexpr std::string_view kFormStillOpen =
    "the form window did not close in time; what it holds of the session ends when it closes";

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The kinds of page message the front end's engine sends ({"type": …, …}); the log
// names these types and no other, since a page can put any text in a type.
constexpr std::string_view kEngineMessageTypes[] = {"look", "error", "changed", "unsent"};

// Reads what a page message is without keeping any of its text: the kind of its
// JSON value ("text" when it is not JSON) and, for an object, the string value of
// its "type" key. It walks the text once, with no tree and no recursion, so a
// long or deeply nested message costs no more than its length.
class MessageKindReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string_view kind = "text";
  std::optional<std::string> type;

  bool null() override { return value("JSON null"); }
  bool boolean(bool) override { return value("JSON boolean"); }
  bool number_integer(number_integer_t) override { return value("JSON number"); }
  bool number_unsigned(number_unsigned_t) override { return value("JSON number"); }
  bool number_float(number_float_t, const string_t&) override { return value("JSON number"); }
  bool string(string_t& text) override {
    if (type_value_next_) type = text;
    return value("JSON string");
  }
  bool binary(binary_t&) override { return value("JSON value"); }
  bool start_object(std::size_t) override { return open("JSON object"); }
  bool start_array(std::size_t) override { return open("JSON array"); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    type_value_next_ = depth_ == 1 && top_is_object_ && name == "type";
    if (type_value_next_) type.reset();  // a later "type" key stands, as in the page's own reading
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int depth_ = 0;
  bool top_is_object_ = false;
  bool type_value_next_ = false;

  bool value(std::string_view what) {
    if (depth_ == 0) kind = what;
    type_value_next_ = false;
    return true;
  }
  bool open(std::string_view what) {
    if (depth_ == 0) top_is_object_ = what == "JSON object";
    value(what);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
};

// What the log says of a page message: its kind, the type of an engine message,
// and its length in characters, never its text. A message carries what the page
// shows and what the engine met there (the claimant's answers among them), and
// the log is a plain file.
std::string page_message_summary(std::string_view message) {
  MessageKindReader reader;
  bool json = nlohmann::json::sax_parse(message.begin(), message.end(), &reader, nlohmann::json::input_format_t::json,
                                        true);
  std::string kind = json ? std::string(reader.kind) : "text";
  if (json && reader.kind == "JSON object" && reader.type) {
    for (std::string_view engine : kEngineMessageTypes) {
      if (*reader.type == engine) kind += fmt::format(", type \"{}\"", engine);
    }
  }
  return fmt::format("{}, {} chars", kind, framework::char_count(message));
}

framework::WindowBuilder form_window(std::string href, std::string init_script) {
  framework::WindowBuilder b;
  b.label = kForm;
  b.content = framework::WindowContent::External;
  b.url = std::move(href);
  b.title = "Your PIP form";
  b.width = 960;
  b.height = 900;
  b.init_scripts.push_back(std::move(init_script));
  b.on_navigation = on_form_navigation;
  b.on_page_load = on_form_page_load;
  return b;
}
}  // namespace

framework::MessageLimits message_limits() {
  framework::MessageLimits limits;
  limits.commands = {
      // An address and the short start-up script that gives each page its bridge.
      {"open_form", 64 * 1024},
      {"close_form", 1024},
      {"inject_form", kMaxInjectFormMessageBytes},
      {"page_message", kMaxPageMessageBytes},
      {"open_address", kMaxOpenAddressLength + 1024},
      {"forget_form_session", kMaxAccountKeyBytes + 1024},
  };
  // A page message becomes an event in `main`: while too many wait there, the
  // page's call is refused, so that `main` stays responsive.
  limits.feeds = {{"page_message", kMain}};
  return limits;
}

std::string form_load_payload(std::string_view url, bool finished) {
  return fmt::format("{{\"url\":{},\"finished\":{}}}", json_string(url), finished);
}

std::string form_load_payload(const framework::PageLoad& load) {
  bool finished = load.event == framework::PageLoad::Event::Finished;
  std::string payload = form_load_payload(load.url, finished);
  if (!finished) return payload;
  payload.pop_back();  // the closing brace
  if (!load.error.empty()) {
    payload += fmt::format(",\"error\":{}", json_string(load.error));
  } else if (load.status != 0) {
    payload += fmt::format(",\"status\":{}", load.status);
  }
  return payload + "}";
}

bool dispatch_command(App& app, Invoke& invoke) {
  const std::string& name = invoke.command;
  if (name == "open_form") {
    app.spawn([&app, call = invoke, number = take_request_number(false)] { open_form_in_order(app, call, number); });
  } else if (name == "close_form") {
    close_form(app, invoke);
  } else if (name == "inject_form") {
    inject_form(app, invoke);
  } else if (name == "page_message") {
    page_message(app, invoke);
  } else if (name == "open_address") {
    open_address(app, invoke);
  } else if (name == "forget_form_session") {
    forget_form_session(app, invoke);
  } else {
    return false;
  }
  return true;
}

void open_form(App& app, const Invoke& invoke) { open_form_in_order(app, invoke, take_request_number(false)); }

namespace {
void open_form_in_order(App& app, const Invoke& invoke, std::uint64_t number) {
  auto url = framework::read_string_arg(invoke, "url");
  if (!url.value) return invoke.responder.reject(url.error);
  auto init = framework::read_string_arg(invoke, "initScript");
  if (!init.value) return invoke.responder.reject(init.error);
  auto account = framework::read_string_arg(invoke, "account");
  if (!account.value) return invoke.responder.reject(account.error);
  if (auto refused = check_account_key(*account.value)) return invoke.responder.reject(*refused);

  if (app.has_window(kForm)) app.close_window(kForm);

  auto parsed = config::parse_url(*url.value);
  if (!parsed.url) return invoke.responder.reject(parsed.error);
  std::string href = parsed.url->href();
  QLOG(Level::Info, kLogTarget, "open_form {}", framework::address_for_log(href));

  // An old window closes first, so that the new one can take the label.
  app.wait_window_gone(kForm, std::chrono::milliseconds(kOldFormWaitMs));
  auto builder = form_window(std::move(href), std::move(*init.value));
  builder.still_wanted = [number]() -> std::optional<std::string> {
    if (g_last_close > number) return std::string(kClosedBeforeOpen);
    return std::nullopt;
  };
  // The window's pages have a session of their own, begun with the account's kept
  // cookies: nothing of another account's window (a cookie, site data, a reply
  // still on its way) can reach it.
  builder.own_session = [folder = sessions_folder(app), account = *account.value] {
    return form_sessions().begin(folder, account);
  };
  if (auto error = app.create_window(std::move(builder))) {
    return invoke.responder.reject(*error);
  }
  invoke.responder.resolve(nullptr);
}
}  // namespace

void close_form(App& app, const Invoke& invoke) {
  take_request_number(true);
  if (app.has_window(kForm)) app.close_window(kForm);
  invoke.responder.resolve(nullptr);
}

void forget_form_session(App& app, const Invoke& invoke) {
  auto account = framework::read_string_arg(invoke, "account");
  if (!account.value) return invoke.responder.reject(account.error);
  if (auto refused = check_account_key(*account.value)) return invoke.responder.reject(*refused);
  // As close_form: an open_form still on its way makes no window.
  take_request_number(true);
  QLOG(Level::Info, kLogTarget, "forget_form_session");
  // No window of the account writes its session from now on, so the file can go
  // at once; the answer waits, for a bounded time, until the window (and with it
  // what it holds of the session) is gone.
  auto removed = form_sessions().forget(sessions_folder(app), *account.value);
  if (app.has_window(kForm)) app.close_window(kForm);
  app.spawn([&app, responder = invoke.responder, removed] {
    if (!app.wait_window_gone(kForm, std::chrono::milliseconds(kOldFormWaitMs)))
      return responder.reject(kFormStillOpen);
    if (removed) return responder.reject(*removed);
    responder.resolve(nullptr);
  });
}

bool form_capability_allows(const App& app, std::string_view url) {
  return config::check_command_access(app.context().authority, "page_message", kFormLabel, kFormLabel, url).allowed;
}

void inject_form(App& app, Invoke& invoke) {
  auto script = framework::take_string_arg(invoke, "script");
  if (!script.value) return invoke.responder.reject(script.error);
  // The document a script was made for, when it was made for one: it runs there or nowhere.
  std::optional<std::string> document;
  if (invoke.args.is_object() && invoke.args.contains("document")) {
    auto read = framework::read_string_arg(invoke, "document");
    if (!read.value) return invoke.responder.reject(read.error);
    if (!framework::is_document_id(*read.value))
      return invoke.responder.reject("invalid args `document` for command `inject_form`: not a document's token");
    document = std::move(read.value);
  }
  if (!app.has_window(kForm)) return invoke.responder.reject("the form window is closed");
  const std::string& text = *script.value;
  // Only the length: a script carries the claimant's answers and files.
  QLOG(Level::Info, kLogTarget, "inject_form: {} chars{}", framework::char_count(text), document ? ", for one page" : "");
  if (document) {
    // Answered once the page has been checked: the script has started in the
    // document it was made for, at an address the form capability allows, or
    // nothing of it has run.
    auto started = [responder = invoke.responder](bool ran) {
      if (ran) return responder.resolve(nullptr);
      responder.reject(kPageChanged);
    };
    auto allowed = [&app](const std::string& url) { return form_capability_allows(app, url); };
    if (auto error = app.evaluate_script_in_document(kForm, std::move(*script.value), std::move(*document), allowed,
                                                     started)) {
      QLOG(Level::Error, kLogTarget, "inject_form failed: {}", *error);
      return invoke.responder.reject(*error);
    }
    return;
  }
  if (auto error = app.evaluate_script(kForm, std::move(*script.value))) {
    QLOG(Level::Error, kLogTarget, "inject_form failed: {}", *error);
    return invoke.responder.reject(*error);
  }
  invoke.responder.resolve(nullptr);
}

void page_message(App& app, Invoke& invoke) {
  auto message = framework::take_string_arg(invoke, "message");
  if (!message.value) return invoke.responder.reject(message.error);
  QLOG(Level::Info, kLogTarget, "form page message: {}", page_message_summary(*message.value));
  (void)app.emit_text_to(kMain, "form-message", std::move(*message.value));
  invoke.responder.resolve(nullptr);
}

namespace {
// Top-level names that never lead to a public site: loopback (RFC 6761), link-local
// and private networks (RFC 6762, RFC 8375, ICANN's private-use name and the common
// home-router ones), and names reserved for tests, examples, onion and ".alt" routing
// and reverse look-ups.
constexpr std::string_view kPrivateSuffixes[] = {"localhost", "local",   "internal", "home.arpa", "lan",
                                                 "home",      "corp",    "intranet", "test",      "invalid",
                                                 "example",   "onion",   "alt",      "arpa"};

bool has_suffix_label(std::string_view host, std::string_view suffix) {
  return host == suffix || (host.size() > suffix.size() && host.ends_with(suffix) &&
                            host[host.size() - suffix.size() - 1] == '.');
}

// A host name in public DNS: at least two labels, none empty, no address literal
// (the parser gives IPv6 in brackets and every IPv4 form in dotted digits) and
// no private or reserved top-level name.
bool is_public_name(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);  // the fully qualified form
  if (host.empty() || host.size() > 253 || host.front() == '[') return false;
  if (host.find('.') == std::string_view::npos || host.starts_with('.') ||
      host.find("..") != std::string_view::npos)
    return false;
  std::string_view last = host.substr(host.rfind('.') + 1);
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::none_of(std::begin(kPrivateSuffixes), std::end(kPrivateSuffixes),
                      [&](std::string_view suffix) { return has_suffix_label(host, suffix); });
}
}  // namespace

CheckedAddress check_address(std::string_view url) {
  // Checked before parsing: a page's link is never this long.
  if (url.size() > kMaxOpenAddressLength)
    return {std::nullopt, fmt::format("cannot open this address: it is longer than {} characters", kMaxOpenAddressLength)};
  auto parsed = config::parse_url(url);
  if (!parsed.url) return {std::nullopt, fmt::format("cannot open this address: {}", parsed.error)};
  const config::Url& address = *parsed.url;
  if (address.scheme == "tel") {
    // A number: digits, an optional leading "+", and the visual separators "-", ".", "(" and ")".
    const std::string& number = address.path;
    bool digits = false, ok = !number.empty() && !address.query && !address.fragment;
    for (std::size_t i = 0; ok && i < number.size(); ++i) {
      char c = number[i];
      if (c >= '0' && c <= '9') {
        digits = true;
      } else if (!(c == '-' || c == '.' || c == '(' || c == ')' || (c == '+' && i == 0))) {
        ok = false;
      }
    }
    if (!ok || !digits) return {std::nullopt, "cannot open this address: not a telephone number"};
    return {address.href(), {}};
  }
  if (address.scheme == "https") {
    if (!address.username.empty() || !address.password.empty())
      return {std::nullopt, "cannot open this address: it carries a user name or password"};
    if (!address.host || !is_public_name(*address.host))
      return {std::nullopt, "cannot open this address: its host is not a public name"};
    return {address.href(), {}};
  }
  return {std::nullopt, fmt::format("only tel: and https: addresses can be opened, not {}:", address.scheme)};
}

void open_address(App& app, const Invoke& invoke) {
  auto url = framework::read_string_arg(invoke, "url");
  if (!url.value) return invoke.responder.reject(url.error);
  auto checked = check_address(*url.value);
  if (!checked.address) return invoke.responder.reject(checked.error);
  if (auto error = app.backend().open_address(*checked.address)) {
    return invoke.responder.reject(fmt::format("the address could not be opened: {}", *error));
  }
  invoke.responder.resolve(nullptr);
}

bool on_form_navigation(const std::string& url) {
  QLOG(Level::Info, kLogTarget, "form window navigating to {}", framework::address_for_log(url));
  return true;
}

void on_form_page_load(App& app, const std::string&, const framework::PageLoad& load) {
  bool finished = load.event == framework::PageLoad::Event::Finished;
  QLOG(Level::Info, kLogTarget, "form window page load: {} finished={}", framework::address_for_log(load.url), finished);
  (void)app.emit_to(kMain, "form-load", form_load_payload(load));
}

}  // namespace quillory::shell
