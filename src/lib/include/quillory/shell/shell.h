// The desktop shell: start-up, logging set-up, the four form-window commands and
// the hooks of the window `form`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillory/config/app_context.h>
#include <quillory/framework/app.h>
#include <quillory/shell/form_sessions.h>

namespace quillory::shell {

// Target of every record the shell writes.
inline constexpr std::string_view kLogTarget = "app_lib";
inline constexpr std::string_view kFormLabel = "form";
inline constexpr std::string_view kMainLabel = "main";
// Stack of the context-building thread: 8 MiB.
inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// How long open_form and forget_form_session wait for an old window `form` to be gone.
inline constexpr int kOldFormWaitMs = 10000;
// The answer of an inject_form for one document of the window `form` when the
// window shows another document, or an address the form capability does not
// allow: nothing of the script has run.
inline constexpr std::string_view kPageChanged = "the form window's page changed";
// The answer of an open_form overtaken by a close_form sent after it.
inline constexpr std::string_view kClosedBeforeOpen = "the form window was closed before it could open";

// The parts start-up is made of; tests replace some of them.
struct StartupParts {
  std::function<config::AssetTable()> assets;
  std::function<config::AppContext(config::AssetTable)> build_context;
  framework::BackendFactory backend;
  framework::SetupHook setup;
  std::size_t stack_size = kContextStackSize;
  // Called at each step of start-up with its name (for tests; may be empty).
  std::function<void(std::string_view)> step;
  // Whether one copy runs per data folder (OneCopy): a later start brings the
  // running copy's window `main` to the front and ends with status 0.
  bool one_copy = false;
};
// The parts of the real program.
StartupParts default_startup_parts();

// The executable's entry: runs the application; never returns.
[[noreturn]] void shell_main();
// Runs start-up and then the event loop; ends the process when the loop ends.
// Exit status 101 when start-up stops.
[[noreturn]] void run_app();
[[noreturn]] void run_app_with(StartupParts parts);
// The context thread's body.
config::AppContext context_thread_main(config::AssetTable assets,
                                       const std::function<config::AppContext(config::AssetTable)>& build);

// The application's data folder: the user data folder ($XDG_DATA_HOME, else
// ~/.local/share), then the identifier.
std::filesystem::path data_directory(std::string_view identifier);
// The application's log directory: the data folder, then "logs".
std::filesystem::path log_directory(std::string_view identifier);
// The setup hook: installs the logging facility (Info; standard output, then the log file).
std::optional<std::string> setup_logging(framework::App& app);

// The largest bodies of bridge calls (their arguments' JSON text), in bytes, of the two commands that carry
// long texts: an inject_form script with an evidence file (at most 5 MiB, so about
// 7 MB as Base64, and the filling routine), and a form page's report of one page.
inline constexpr std::size_t kMaxInjectFormMessageBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxPageMessageBytes = 256 * 1024;
// The limits of each command's messages, installed with the command table.
framework::MessageLimits message_limits();

// The shell's command table.
bool dispatch_command(framework::App& app, framework::Invoke& invoke);
void open_form(framework::App& app, const framework::Invoke& invoke);
void close_form(framework::App& app, const framework::Invoke& invoke);
// inject_form {script, document?}: with `document` (the token a look of the page
// reported), the script runs only in that document at an address the form
// capability allows, and the answer waits for that check (kPageChanged otherwise).
void inject_form(framework::App& app, framework::Invoke& invoke);
// True when a page of the window `form` at `url` is one the form capability
// admits (the grants of page_message).
bool form_capability_allows(const framework::App& app, std::string_view url);
void page_message(framework::App& app, framework::Invoke& invoke);
// Closes the window `form` and forgets an account's form session (for a deleted account).
void forget_form_session(framework::App& app, const framework::Invoke& invoke);
// Hands an address that the app's own pages open for the claimant (a tel: number
// or an https: page) to the desktop's handler for its scheme.
void open_address(framework::App& app, const framework::Invoke& invoke);
// The longest address open_address takes, in bytes of its text.
inline constexpr std::size_t kMaxOpenAddressLength = 2048;
// The check open_address makes: the address to hand over, or the refusal's text.
struct CheckedAddress {
  std::optional<std::string> address;
  std::string error;
};
CheckedAddress check_address(std::string_view url);

// Hooks of the window `form`.
bool on_form_navigation(const std::string& url);
void on_form_page_load(framework::App& app, const std::string& webview_label, const framework::PageLoad& load);

// The "form-load" payload: {"url":…,"finished":…}, compact, keys in that order.
std::string form_load_payload(std::string_view url, bool finished);
// The same for a whole page-load report: a finished load adds "status" (the new
// page's HTTP status, when it has one) or "error" (why it failed), after those two.
std::string form_load_payload(const framework::PageLoad& load);

}  // namespace quillory::shell
