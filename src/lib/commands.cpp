#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::string form_load_payload(std::string_view url, bool finished) {
  return fmt::format("{{\"url\":{},\"finished\":{}}}", json_string(url), finished);
}

bool dispatch_command(App& app, Invoke& invoke) {
  const std::string& name = invoke.command;
  if (name == "open_form") {
    app.spawn([&app, call = invoke] { open_form(app, call); });
  } else if (name == "close_form") {
    close_form(app, invoke);
  } else if (name == "inject_form") {
    inject_form(app, invoke);
  } else if (name == "page_message") {
    page_message(app, invoke);
  } else {
    return false;
  }
  return true;
}

void open_form(App& app, const Invoke& invoke) {
  auto url = framework::read_string_arg(invoke, "url");
  if (!url.value) return invoke.responder.reject(url.error);
  auto init = framework::read_string_arg(invoke, "initScript");
  if (!init.value) return invoke.responder.reject(init.error);

  if (app.has_window(kForm)) app.close_window(kForm);

  auto parsed = config::parse_url(*url.value);
  if (!parsed.url) return invoke.responder.reject(parsed.error);
  std::string href = parsed.url->href();
  QLOG(Level::Info, kLogTarget, "open_form {}", href);

  // An old window closes first, so that the new one can take the label.
  app.wait_window_gone(kForm, std::chrono::milliseconds(kOldFormWaitMs));
  if (auto error = app.create_window(form_window(std::move(href), std::move(*init.value)))) {
    return invoke.responder.reject(*error);
  }
  invoke.responder.resolve(nullptr);
}

void close_form(App& app, const Invoke& invoke) {
  if (app.has_window(kForm)) app.close_window(kForm);
  invoke.responder.resolve(nullptr);
}

void inject_form(App& app, const Invoke& invoke) {
  auto script = framework::read_string_arg(invoke, "script");
  if (!script.value) return invoke.responder.reject(script.error);
  if (!app.has_window(kForm)) return invoke.responder.reject("the form window is closed");
  const std::string& text = *script.value;
  QLOG(Level::Info, kLogTarget, "inject_form: {} chars, starts {}", framework::char_count(text),
       framework::debug_quote(framework::first_chars(text, 60)));
  if (auto error = app.evaluate_script(kForm, std::move(*script.value))) {
    QLOG(Level::Error, kLogTarget, "inject_form failed: {}", *error);
    return invoke.responder.reject(*error);
  }
  invoke.responder.resolve(nullptr);
}

void page_message(App& app, const Invoke& invoke) {
  auto message = framework::read_string_arg(invoke, "message");
  if (!message.value) return invoke.responder.reject(message.error);
  QLOG(Level::Info, kLogTarget, "form page message: {}", framework::first_chars(*message.value, 160));
  (void)app.emit_to(kMain, "form-message", json_string(*message.value));
  invoke.responder.resolve(nullptr);
}

bool on_form_navigation(const std::string& url) {
  QLOG(Level::Info, kLogTarget, "form window navigating to {}", url);
  return true;
}

void on_form_page_load(App& app, const std::string&, const framework::PageLoad& load) {
  bool finished = load.event == framework::PageLoad::Event::Finished;
  QLOG(Level::Info, kLogTarget, "form window page load: {} finished={}", load.url, finished);
  (void)app.emit_to(kMain, "form-load", form_load_payload(load.url, finished));
}

}  // namespace quillory::shell
