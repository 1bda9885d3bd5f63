#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <optional>

#include <fmt/format.h>

#include <quillory/framework/gtk_backend.h>
#include <quillory/log/log.h>
#include <quillory/shell/one_copy.h>
#include <quillory/shell/shell.h>

namespace quillory::shell {

namespace {
// Fixed name of the context-building thread (at most 15 characters).
constexpr const char* kContextThreadName = "ctx-creation";

[[noreturn]] void stop(std::string_view message) {
  std::fputs(std::string(message).append("\n").c_str(), stderr);
  std::fflush(stderr);
  std::exit(101);
}

struct ContextJob {
  config::AssetTable assets;
  const std::function<config::AppContext(config::AssetTable)>* build = nullptr;
  std::optional<config::AppContext> context;
  std::string failure;
  bool failed = false;
};

void* context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->context.emplace(context_thread_main(std::move(job->assets), *job->build));
  } catch (const std::exception& e) {
    job->failed = true;
    job->failure = e.what();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

void step(const StartupParts& parts, std::string_view name) {
  if (parts.step) parts.step(name);
}

// How long the running copy waits for its window to come to the front.
constexpr auto kShowWait = std::chrono::seconds(3);

// The desktop's token for this start, which lets the running copy's window come
// to the front in its place (Wayland's activation token, or X11's start-up id).
std::string activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = std::getenv(name); token && *token) return token;
  return {};
}

// This start runs when no other copy runs on the same data folder; otherwise
// that copy is asked to bring its window to the front and this one ends.
std::unique_ptr<OneCopy> one_copy_or_end(const config::AppContext& context) {
  const auto& identity = context.config.identity;
  auto claim = OneCopy::claim(data_directory(identity.identifier), activation_token());
  switch (claim.outcome) {
    case OneCopy::Outcome::Shown:
      std::exit(0);
    case OneCopy::Outcome::AlreadyOpen:
      std::fputs(fmt::format("{} is already open.\n", identity.product_name).c_str(), stdout);
      std::fflush(stdout);
      std::exit(0);
    case OneCopy::Outcome::First:
      break;
  }
  // Whatever keeps this start from holding the lock, the app still starts.
  if (!claim.problem.empty()) std::fputs(fmt::format("{}\n", claim.problem).c_str(), stderr);
  return std::move(claim.copy);
}

// What the running copy does when a later start asks: its window `main` comes to
// the front, on the main thread; false when there is none, or it did not in time.
std::function<bool(const std::string&)> show_main(framework::App& app) {
  return [&app](const std::string& activation) {
    auto shown = std::make_shared<std::promise<bool>>();
    auto answer = shown->get_future();
    bool posted = app.backend().post([&app, shown, activation] {
      bool present = app.backend().present_window(std::string(kMainLabel), activation);
      if (present) QLOG(log::Level::Info, kLogTarget, "the app was started again: its window is brought to the front");
      shown->set_value(present);
    });
    return posted && answer.wait_for(kShowWait) == std::future_status::ready && answer.get();
  };
}
}  // namespace

config::AppContext context_thread_main(config::AssetTable assets,
                                       const std::function<config::AppContext(config::AssetTable)>& build) {
  return build(std::move(assets));
}

StartupParts default_startup_parts() {
  StartupParts parts;
  parts.assets = [] { return config::embedded_asset_table(); };
  parts.build_context = [](config::AssetTable assets) { return config::build_app_context(std::move(assets)); };
  framework::GtkBackendOptions options;
#ifdef QUILLORY_WEBDRIVER
  options.automation = true;
  // Full-app tests replace the desktop's address handler with a recorder.
  if (const char* opener = std::getenv("QUILLORY_ADDRESS_OPENER"); opener && *opener) options.address_opener = opener;
  // and the save dialog with a stand-in that chooses a file, or none.
  if (const char* dialog = std::getenv("QUILLORY_SAVE_DIALOG"); dialog && *dialog) options.save_dialog = dialog;
#endif
  parts.backend = framework::gtk_backend_factory(options);
  parts.setup = setup_logging;
  parts.one_copy = true;
  return parts;
}

void run_app() { run_app_with(default_startup_parts()); }

void run_app_with(StartupParts parts) {
  framework::AppBuilder builder;
  step(parts, "builder");
  builder.invoke_handler(dispatch_command, message_limits());
  step(parts, "invoke_handler");
  auto setup = parts.setup;
  builder.setup([setup, &parts](framework::App& app) -> std::optional<std::string> {
    step(parts, "setup");
    return setup ? setup(app) : std::nullopt;
  });
  step(parts, "setup_hook");

  ContextJob job;
  job.assets = parts.assets();
  job.build = &parts.build_context;
  step(parts, "assets");

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, parts.stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) stop(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(rc)));
  step(parts, "context_thread");
  pthread_join(thread, nullptr);
  step(parts, "joined");
  if (job.failed || !job.context) {
    std::string reason = job.failure;
    for (char& c : reason)
      if (c == '\n' || c == '\r') c = ' ';
    stop(reason.empty() ? std::string("failed to create the generated application context")
                        : fmt::format("failed to create the generated application context: {}", reason));
  }

  std::unique_ptr<OneCopy> copy;
  if (parts.one_copy) {
    copy = one_copy_or_end(*job.context);
    step(parts, "one_copy");
  }

  auto built = builder.build(std::move(*job.context), parts.backend);
  if (!built.app) stop(fmt::format("error while building the application: {}", built.error));
  step(parts, "built");

  auto failure = built.app->run([&parts, &copy](framework::App& app, framework::RunEvent event) {
    if (event != framework::RunEvent::Ready) return;
    if (copy) copy->serve(show_main(app));
    step(parts, "ready");
  });
  copy.reset();
  if (failure) stop(fmt::format("Failed to setup app: {}", *failure));
  std::fflush(stdout);
  std::exit(0);
}

void shell_main() { run_app(); }

}  // namespace quillory::shell
