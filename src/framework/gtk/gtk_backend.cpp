#include <quillory/framework/gtk_backend.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <quillory/framework/crash_bound.h>
#include <quillory/framework/load_tracker.h>
#include <quillory/framework/text.h>
#include <quillory/log/log.h>

#include "backend_state.h"
#include "downloads.h"
#include "load_failure.h"
#include "own_scheme.h"
#include "own_session.h"
#include "text_scale.h"

namespace quillory::framework {

namespace {
constexpr std::string_view kTarget = kGtkTarget;
constexpr const char* kChannel = "quillory";

// The pause before a window of the app's own pages loads its page again after
// its page process ended (the bound on such ends is in backend_state.h).
constexpr auto kReloadDelay = std::chrono::seconds(1);

// The script world of the app's own scripts in a window of outside pages: the
// bridge, the window's start-up scripts and every script the app runs there.
// The page's own scripts live in the page's world and share only the document
// with it: they cannot see the bridge, nor change the built-ins the app's
// scripts call, while events still reach the page.
constexpr const char* kAppWorld = "quillory";

// The engine's own switches for GPU compositing. When the environment sets either
// (to any value), the claimant or their system has chosen how pages are drawn, and
// the engine's default and its own reading of the switch decide.
constexpr const char* kEngineCompositingSwitches[] = {"WEBKIT_FORCE_COMPOSITING_MODE",
                                                       "WEBKIT_DISABLE_COMPOSITING_MODE"};

// Settings for a new web view. Pages are drawn without GPU compositing: on a
// software GL driver (a virtual display, many older or remote desktops) the
// engine's GPU raster thread can crash the page, and compositing is the largest
// cost in memory and time at start-up. The choice is made on each view, not
// through the process's environment, so that what the app launches (the address
// opener) inherits nothing of it.
bool compositing_chosen_elsewhere() {
  bool chosen = false;
  for (const char* name : kEngineCompositingSwitches) chosen = chosen || g_getenv(name);
  return chosen;
}

WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  if (!compositing_chosen_elsewhere()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

// A driven view's screenshot waits for the page's next drawing, and a still page
// drawn without GPU compositing never draws again: the screenshot would never
// answer. In views under automation (test builds) a one-pixel, all but
// transparent pseudo-element of the top document changes twice a second, so
// that there is always a next drawing. It takes no room, no pointer events and
// no place in the document's tree.
void keep_drawing(WebKitUserContentManager* content) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      "html::after{content:'';position:fixed;left:0;bottom:0;width:1px;height:1px;pointer-events:none;"
      "animation:quillory-next-drawing 1s steps(2,jump-none) infinite}"
      "@keyframes quillory-next-drawing{from{opacity:0}to{opacity:.01}}",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

// The text that runs `script` in the app's world of an outside page as a task
// of its own, started by a message on a channel of that world. The engine runs
// a script handed to it as if the user's gesture were going on, and passes that
// on to what runs meanwhile and to the page's timers set then: a page handler
// that the app's click runs could save a file or write the clipboard as if the
// user had asked. A channel's message carries no gesture, so the script runs as
// the page's own scripts run on their own. The script is one function body; its
// value is not used.
std::string without_gesture(const std::string& script) {
  std::string text =
      "(function () { var channel = new MessageChannel();"
      " channel.port1.onmessage = function () { channel.port1.close(); (function () {\n";
  text.reserve(text.size() + script.size() + 80);
  text += script;
  text += "\n})(); }; channel.port2.postMessage(null); })();";
  return text;
}

// The world of the app's scripts in a window: the page's own for the app's own
// pages, a world of their own beside an outside page.
const char* app_world(const Window* window) {
  return window->content == WindowContent::External ? kAppWorld : nullptr;
}

// ------------------------------------------------------------ bridge

// The length of a text in UTF-8 bytes, as jsc_value_to_string_as_bytes writes it:
// one to three bytes a UTF-16 code unit, four for a surrogate pair, and a lone
// surrogate as U+FFFD (three).
constexpr const char* kUtf8Length = R"JS((function (text) {
  if (!/[^\u0000-\u007f]/.test(text)) return text.length;
  var bytes = text.length;
  for (var i = 0; i < text.length; i++) {
    var unit = text.charCodeAt(i);
    if (unit < 0x80) continue;
    if (unit < 0x800) { bytes += 1; continue; }
    if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length) {
      var next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next < 0xe000) { bytes += 2; i++; continue; }
    }
    bytes += 2;
  }
  return bytes;
}))JS";

// A posted message as the engine holds it, read one member at a time: a string's
// length is read without copying it, and a member's text is copied only when asked.
class PostedValue final : public BridgeMessage {
 public:
  explicit PostedValue(JSCValue* value) : value_(value) {}

  bool is_record() const override { return jsc_value_is_object(value_); }

  std::optional<std::size_t> length(const char* name) const override {
    JSCValue* member = get(name);
    if (!member) return std::nullopt;
    std::optional<std::size_t> units;
    if (jsc_value_is_string(member)) {
      JSCValue* length = jsc_value_object_get_property(member, "length");
      units = static_cast<std::size_t>(jsc_value_to_double(length));
      g_object_unref(length);
    }
    g_object_unref(member);
    return units;
  }

  std::optional<std::size_t> byte_length(const char* name) const override {
    JSCValue* member = get(name);
    if (!member) return std::nullopt;
    std::optional<std::size_t> bytes;
    if (jsc_value_is_string(member)) {
      // Counted by a function of the engine's own in this process's script
      // context, where no page's script runs: the text is walked, not copied.
      JSCContext* context = jsc_value_get_context(member);
      JSCValue* count = jsc_context_evaluate(context, kUtf8Length, -1);
      JSCValue* counted = count && jsc_value_is_function(count)
                              ? jsc_value_function_call(count, JSC_TYPE_VALUE, member, G_TYPE_NONE)
                              : nullptr;
      if (counted && jsc_value_is_number(counted)) bytes = static_cast<std::size_t>(jsc_value_to_double(counted));
      if (counted) g_object_unref(counted);
      if (count) g_object_unref(count);
      jsc_context_clear_exception(context);
    }
    g_object_unref(member);
    return bytes;
  }

  void read(const char* name, const std::function<void(std::string_view)>& use) const override {
    JSCValue* member = get(name);
    GBytes* text = member ? jsc_value_to_string_as_bytes(member) : nullptr;
    if (member) g_object_unref(member);
    gsize size = 0;
    const char* data = text ? static_cast<const char*>(g_bytes_get_data(text, &size)) : nullptr;
    use(data ? std::string_view(data, size) : std::string_view());
    if (text) g_bytes_unref(text);
  }

 private:
  JSCValue* get(const char* name) const {
    return jsc_value_is_object(value_) ? jsc_value_object_get_property(value_, name) : nullptr;
  }
  JSCValue* value_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<Window*>(data);
  App* app = window->impl->app;
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  auto* impl = window->impl;
  Responder responder([impl, js, reply](bool ok, std::string answer) {
    nlohmann::json envelope = nlohmann::json::object();
    if (ok) {
      envelope["ok"] = true;
      envelope["value"] = nlohmann::json::parse(answer, nullptr, false);
    } else {
      envelope["ok"] = false;
      envelope["error"] = answer;
    }
    std::string body = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto send = [js, reply, body] {
      JSCValue* result = jsc_value_new_string(js, body.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (std::this_thread::get_id() == impl->main_thread) {
      send();
    } else if (!impl->app || !impl->app->backend().post(send)) {
      // The loop has ended: the page is gone with it.
    }
  });
  if (!app) {
    responder.reject("no application");
  } else {
    app->handle_bridge_message(window->label, view_uri(window->view), PostedValue(value), responder);
  }
  return TRUE;
}

// ------------------------------------------------------------ hooks

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    note_navigation(window, webkit_navigation_policy_decision_get_navigation_action(
                                WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Read once and copied at once, for the download check and the hook: the request
  // hands out a text of its own that its next reading of the address frees.
  const char* request_uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const std::string uri = request_uri ? request_uri : "";
  const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
  if (decide_download(window, response, uri, main_frame)) return TRUE;
  // Navigation decisions come for frames as well and do not say which frame they
  // are for; a response decision does. The hook therefore hears of a navigation
  // when the response of the window's own document has arrived, before it
  // replaces the current page; frame navigations never reach it, nor does an
  // answer without content (204, 205), after which the current page stays.
  if (!main_frame || !window->on_navigation) return FALSE;
  guint status = webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response));
  if (status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT) return FALSE;
  if (!window->on_navigation(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void report_load(Window* window, PageLoad load) {
  App* app = window->impl->app;
  // A window that is being closed reports nothing more.
  if (!app || !window->on_page_load || app->window_closing(window->label)) return;
  window->on_page_load(*app, window->label, load);
}

namespace {

void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                              gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (resource != webkit_web_view_get_main_resource(view)) return;
  const char* uri = webkit_uri_request_get_uri(request);
  window->loads.main_request(uri ? uri : view_uri(view));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  App* app = window->impl->app;
  if (!app) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      window->loads.started(view_uri(view));
      break;
    case WEBKIT_LOAD_REDIRECTED:
      window->loads.redirected(view_uri(view));
      break;
    case WEBKIT_LOAD_COMMITTED:
      window->loads.committed(view_uri(view), main_response_status(view));
      app->document_replaced(window->label);
      break;
    case WEBKIT_LOAD_FINISHED:
      window->loads.finished(view_uri(view));
      break;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  auto* window = static_cast<Window*>(data);
  std::string url = uri ? uri : "";
  // Stopped, refused by policy, or handed over as a download: the current page stays.
  bool page_stays = error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                              error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR);
  if (page_stays) {
    window->loads.failed(url, false);
    return FALSE;
  }
  QLOG(log::Level::Info, kTarget, "window {} could not load {}: {}", window->label, address_for_log(url),
       error ? error->message : "unknown error");
  std::string reason = load_failure_text(error);
  // A window whose loads are reported keeps the page it shows (and what was typed
  // into it) and reports why the load failed; the page that reports the failure
  // would take its place and be taken for a page of the site.
  if (window->on_page_load) {
    window->loads.failed(url, false, std::move(reason));
    return TRUE;
  }
  // The page that says so replaces the current one: a navigation like any other.
  bool error_page = !window->on_navigation || window->on_navigation(url);
  window->loads.failed(url, error_page, std::move(reason));
  return error_page ? FALSE : TRUE;
}

// What a window of the app's own pages shows once its page process has ended
// too often; its one link loads `url`.
std::string crash_page(const std::string& url) {
  std::string href;
  for (char c : url) {
    switch (c) {
      case '&': href += "&amp;"; break;
      case '"': href += "&quot;"; break;
      case '<': href += "&lt;"; break;
      case '>': href += "&gt;"; break;
      default: href += c;
    }
  }
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quillory</title><style>"
         "body{font:16px/1.5 sans-serif;margin:3em 2em;color:#0b0c0c;background:#fff}"
         "a{display:inline-block;padding:.5em 1em;background:#1d3557;color:#fff;text-decoration:none;border-radius:4px}"
         "a:focus{outline:3px solid #ffdd00;outline-offset:2px}</style></head><body>"
         "<h1>Quillory stopped working</h1>"
         "<p>The app’s page closed unexpectedly several times in a row.</p>"
         "<p><a id=\"try-again\" href=\"" + href + "\">Try again</a></p></body></html>";
}

void reload_after_crash(Window* window, const char* why) {
  bool bound = window->crashes.reached(CrashBound::Clock::now());
  if (bound) {
    QLOG(log::Level::Warn, kTarget, "the page process of window {} {}, {} times within a minute: showing an error page",
         window->label, why, kCrashLimit);
  } else {
    QLOG(log::Level::Warn, kTarget, "the page process of window {} {}: loading its page again", window->label, why);
  }
  if (window->reload_source) g_source_remove(window->reload_source);
  struct Reload {
    Window* window;
    bool error_page;
  };
  window->reload_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::chrono::milliseconds(kReloadDelay).count()),
      [](gpointer data) -> gboolean {
        auto* reload = static_cast<Reload*>(data);
        Window* window = reload->window;
        window->reload_source = 0;
        if (reload->error_page) {
          webkit_web_view_load_alternate_html(window->view, crash_page(window->start_url).c_str(),
                                              window->start_url.c_str(), nullptr);
        } else {
          webkit_web_view_reload(window->view);
        }
        return G_SOURCE_REMOVE;
      },
      new Reload{window, bound}, [](gpointer data) { delete static_cast<Reload*>(data); });
}

// A window's page process ended (it crashed, or the system ended it). The app's
// own page is loaded again (above); a window of outside pages is closed, as if its
// user had closed it, so that its owner learns of it the same way and can open it afresh.
void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                                         : "was ended";
  window->loads.reset();
  window->approved_download.clear();
  window->gesture_url.clear();
  window->input_pending = false;
  if (window->content == WindowContent::App) {
    reload_after_crash(window, why);
    return;
  }
  QLOG(log::Level::Warn, kTarget, "the page process of window {} {}: closing the window", window->label, why);
  if (App* app = window->impl->app) app->close_window(window->label);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto* impl = window->impl;
  std::string label = window->label;
  auto it = impl->windows.find(label);
  if (it == impl->windows.end()) return;
  auto owned = std::move(it->second);
  impl->windows.erase(it);
  // The view may outlive the window for a moment: it must not call back into freed state.
  g_signal_handlers_disconnect_by_data(owned->view, owned.get());
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(owned->view), owned.get());
  // A window of its own web-site session is gone for the app only once what its
  // session held when it went has been handed over: whoever waits for it to go
  // (to open the next one, say) finds that session kept.
  end_own_session(owned.get(), [impl, alive = impl->alive, label] {
    if (*alive && impl->app) impl->app->window_destroyed(label);
  });
}

WebKitWebView* create_automation_view(WebKitAutomationSession*, gpointer data) {
  // The driver asks for a browsing context: offer the first window's view.
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  return impl->windows.empty() ? nullptr : impl->windows.begin()->second->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  if (impl->app) webkit_application_info_set_name(info, impl->app->context().config.identity.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_automation_view), impl);
}

// A window's first page loads at once; in a window of its own web-site session,
// once that session's cookies are in its jar. A session that cannot begin closes
// its window, as an ended page process does: the window never shows its pages
// without their session.
void load_first_page(Window* window, const WindowBuilder& builder, const std::string& address) {
  if (!builder.own_session) return webkit_web_view_load_uri(window->view, address.c_str());
  begin_own_session(window, builder.own_session(), [window, address](std::optional<std::string> error) {
    if (!error) return webkit_web_view_load_uri(window->view, address.c_str());
    QLOG(log::Level::Error, kTarget, "the session of window {} could not begin: {}", window->label, *error);
    if (App* app = window->impl->app) app->close_window(window->label);
  });
}

gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// ------------------------------------------------------------ GtkBackend

std::unique_ptr<GtkBackend> GtkBackend::create(GtkBackendOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open a display");
  return std::unique_ptr<GtkBackend>(new GtkBackend(options));
}

GtkBackend::GtkBackend(GtkBackendOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->main_thread = std::this_thread::get_id();
  impl_->context = webkit_web_context_new();
  register_own_scheme(impl_.get());
  g_signal_connect(impl_->context, "download-started", G_CALLBACK(on_download_started), impl_.get());
  if (options.automation) {
    impl_->automated = true;
    webkit_web_context_set_automation_allowed(impl_->context, TRUE);
    g_signal_connect(impl_->context, "automation-started", G_CALLBACK(on_automation_started), impl_.get());
  }
}

GtkBackend::~GtkBackend() {
  impl_->ended = true;
  *impl_->alive = false;
  stop_following_text_scale(impl_.get());
  for (auto& [label, window] : impl_->windows) {
    g_signal_handlers_disconnect_by_data(window->window, window.get());
    g_signal_handlers_disconnect_by_data(window->view, window.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view), window.get());
    gtk_widget_destroy(window->window);
  }
  impl_->windows.clear();
  if (impl_->loop) g_main_loop_unref(impl_->loop);
  g_object_unref(impl_->context);
}

void GtkBackend::attach(App& app) { impl_->app = &app; }

bool GtkBackend::post(std::function<void()> task) {
  if (impl_->ended) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), free_posted);
  return true;
}

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

std::optional<std::string> GtkBackend::create_window(App& app, const WindowBuilder& builder) {
  std::string address;
  if (builder.content == WindowContent::App) {
    address = own_origin_url(builder.url);
  } else {
    address = builder.url;
  }
  auto window = std::make_unique<Window>();
  window->label = builder.label;
  window->on_navigation = builder.on_navigation;
  window->on_page_load = builder.on_page_load;
  window->content = builder.content;
  window->start_url = address;
  window->impl = impl_.get();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* world = app_world(window.get());
  std::vector<std::string> scripts{app.bridge_script()};
  scripts.insert(scripts.end(), builder.init_scripts.begin(), builder.init_scripts.end());
  for (const auto& text : scripts) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kChannel).c_str(),
                   G_CALLBACK(on_bridge_message), window.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, world);
  if (impl_->automated && !compositing_chosen_elsewhere()) keep_drawing(content);

  WebKitSettings* settings = new_view_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            impl_->automated ? TRUE : FALSE, "is-ephemeral",
                                            builder.own_session ? TRUE : FALSE, nullptr));
  g_object_unref(settings);  // the view holds them
  g_object_unref(content);   // the view holds it
  window->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
  watch_input(view, window.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), window.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), window.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), window.get());

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->window = top;
  gtk_window_set_title(GTK_WINDOW(top), builder.title.value_or("Quillory").c_str());
  gtk_window_set_default_size(GTK_WINDOW(top), static_cast<int>(builder.width), static_cast<int>(builder.height));
  GdkGeometry hints{};
  int mask = 0;
  if (builder.min_width || builder.min_height) {
    hints.min_width = static_cast<int>(builder.min_width.value_or(0));
    hints.min_height = static_cast<int>(builder.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (builder.max_width || builder.max_height) {
    hints.max_width = static_cast<int>(builder.max_width.value_or(G_MAXINT16));
    hints.max_height = static_cast<int>(builder.max_height.value_or(G_MAXINT16));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  if (builder.center) gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(top), builder.resizable);
  gtk_window_set_decorated(GTK_WINDOW(top), builder.decorations);
  if (const auto& icon = app.context().default_window_icon; icon && icon->width > 0) {
    GBytes* pixels = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height,
                                                  icon->width * 4);
    gtk_window_set_icon(GTK_WINDOW(top), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
  }
  gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(view));
  g_signal_connect(top, "destroy", G_CALLBACK(on_destroy), window.get());
  follow_text_scale(impl_.get(), window.get());

  Window* raw = window.get();
  impl_->windows.emplace(builder.label, std::move(window));
  if (builder.visible) gtk_widget_show_all(top);
  load_first_page(raw, builder, address);
  QLOG(log::Level::Debug, kTarget, "window {} created at {}", builder.label, address_for_log(address));
  return std::nullopt;
}

void GtkBackend::close_window(const std::string& label) {
  Window* window = impl_->find(label);
  if (!window) return;
  // A modal dialog holds the window's events: GTK would ignore the close.
  end_save_dialog(window);
  gtk_window_close(GTK_WINDOW(window->window));
}

void GtkBackend::evaluate_script(const std::string& label, const std::string& script, std::function<void()> done) {
  Window* window = impl_->find(label);
  if (!window) {
    if (done) done();
    return;
  }
  // Whatever the script does in the page, the user's last input did not start it.
  window->input_pending = false;
  GAsyncReadyCallback finished = nullptr;
  std::function<void()>* waiting = nullptr;
  if (done) {
    waiting = new std::function<void()>(std::move(done));
    finished = [](GObject* view, GAsyncResult* result, gpointer data) {
      std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
      GError* error = nullptr;
      if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
      if (error) g_error_free(error);
      (*done)();
    };
  }
  const char* world = app_world(window);
  std::string wrapped;
  if (world) wrapped = without_gesture(script);
  const std::string& text = world ? wrapped : script;
  webkit_web_view_evaluate_javascript(window->view, text.data(), static_cast<gssize>(text.size()), world, nullptr,
                                      nullptr, finished, waiting);
}

void GtkBackend::evaluate_script_in_document(const std::string& label, const std::string& script,
                                             const std::string& document,
                                             const std::function<bool(const std::string&)>& allowed,
                                             std::function<void(bool)> done) {
  Window* window = impl_->find(label);
  if (!window || !allowed(view_uri(window->view))) return done(false);
  window->input_pending = false;
  // The check and the start are one evaluation in the page's process: a document
  // that replaced the one meant never sees the script run, and the script starts
  // (without a gesture, as any other) only in the document its bridge named.
  const char* world = app_world(window);
  std::string text = "(function () { var bridge = window.__QUILLORY__;\n if (!bridge || bridge.documentId !== " +
                     nlohmann::json(document).dump() + ") return false;\n";
  text += world ? without_gesture(script) : script;
  text += "\nreturn true; })()";
  auto* waiting = new std::function<void(bool)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      window->view, text.data(), static_cast<gssize>(text.size()), world, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool started = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        (*done)(started);
      },
      waiting);
}

std::optional<std::string> GtkBackend::open_address(const std::string& address) {
  GError* error = nullptr;
  if (!impl_->options.address_opener.empty()) {
    const char* argv[] = {impl_->options.address_opener.c_str(), address.c_str(), nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                      nullptr, nullptr, nullptr, &status, &error) ||
        !g_spawn_check_wait_status(status, &error)) {
      std::string text = error ? error->message : "the address opener failed";
      if (error) g_error_free(error);
      return text;
    }
    return std::nullopt;
  }
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no handler for this address";
    if (error) g_error_free(error);
    return text;
  }
  return std::nullopt;
}

bool GtkBackend::present_window(const std::string& label, const std::string& activation) {
  Window* window = impl_->find(label);
  if (!window) return false;
  // The desktop's token for the start that asks gives the window the right to come to the front.
  if (!activation.empty()) gtk_window_set_startup_id(GTK_WINDOW(window->window), activation.c_str());
  gtk_window_present(GTK_WINDOW(window->window));
  return true;
}

void GtkBackend::run(std::function<void()> ready) {
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  post(std::move(ready));
  g_main_loop_run(impl_->loop);
  impl_->ended = true;
}

void GtkBackend::quit() {
  if (impl_->loop) g_main_loop_quit(impl_->loop);
}

WebKitWebView* GtkBackend::web_view(const std::string& label) const {
  Window* window = impl_->find(label);
  return window ? window->view : nullptr;
}

void GtkBackend::call_async_function(const std::string& label, const std::string& body, ScriptResult done,
                                     ScriptWorld world) {
  Window* window = impl_->find(label);
  if (!window) {
    done(false, "no such window");
    return;
  }
  auto* callback = new ScriptResult(std::move(done));
  webkit_web_view_call_async_javascript_function(
      window->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
      world == ScriptWorld::App ? app_world(window) : nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptResult> done(static_cast<ScriptResult*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string text = error ? error->message : "script failed";
          if (error) g_error_free(error);
          (*done)(false, text);
          return;
        }
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*done)(true, text);
      },
      callback);
}

bool GtkBackend::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

BackendFactory gtk_backend_factory(GtkBackendOptions options) {
  return [options]() -> std::unique_ptr<Backend> { return GtkBackend::create(options); };
}

}  // namespace quillory::framework
