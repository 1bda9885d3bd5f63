// The desktop shell: start-up, logging set-up, the four form-window commands and
// the hooks of the window `form`.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillory/config/app_context.h>
#include <quillory/framework/app.h>

namespace quillory::shell {

// Target of every record the shell writes.
inline constexpr std::string_view kLogTarget = "app_lib";
inline constexpr std::string_view kFormLabel = "form";
inline constexpr std::string_view kMainLabel = "main";
// Stack of the context-building thread: 8 MiB.
inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// How long open_form waits for an old window `form` to be gone.
inline constexpr int kOldFormWaitMs = 10000;
// The answer of an inject_form for one document of the window `form` when the
// window shows another document, or an address the form capability does not
// allow: nothing of the script has run.
inline constexpr std::string_view kPageChanged = "the form window's page changed";
// The answer of an open_form overtaken by a close_form sent after it.
inline constexpr std::string_view kClosedBeforeOpen = "the form window was closed before it could open";

// How long open_form waits for the form window's web sites to be given the
// account's session.
inline constexpr int kFormSessionWaitMs = 30000;
// The longest account key, in bytes.
inline constexpr std::size_t kMaxAccountKeyBytes = 256;

// The web sites' session of the window `form` belongs to one account at a time:
// its cookies (HttpOnly ones included), site storage and caches. Before the window
// opens for an account whose session is not the one loaded, the loaded account's
// cookies are kept here for it, every site's data but the app's own origin's is
// removed, and the account's own cookies, if it has any kept, are put back; so
// an account carries on its own claim and never meets another's. Nothing is
// written to disk: the engine's cookie jar is itself kept in memory only.
// Main thread only; operations are carried out one after another, in call order.
class FormSessions {
 public:
  using Done = std::function<void(std::optional<std::string> error)>;
  // Loads `account`'s session, unless it is the one loaded.
  void use(framework::Backend& backend, std::string account, Done done);
  // Forgets what is kept of `account`'s session; when it is the one loaded, the
  // jar is emptied and the sites' data removed.
  void forget(framework::Backend& backend, std::string account, Done done);
  // The account whose session is loaded; none when not known (at start, or after
  // a change that failed or a forgotten session), so the next use ends it first.
  const std::optional<std::string>& loaded() const { return loaded_; }

 private:
  using Step = std::function<void(std::function<void()> next)>;
  void enqueue(Step step);
  void run_next();

  std::optional<std::string> loaded_;
  std::map<std::string, std::vector<framework::Cookie>, std::less<>> kept_;
  std::deque<Step> queue_;
  bool busy_ = false;
};
// The shell's one, used by its commands.
FormSessions& form_sessions();
// An account key as a page gives it: the refusal's text, or none when it is usable
// (a text of 1 to kMaxAccountKeyBytes bytes without control characters).
std::optional<std::string> check_account_key(std::string_view key);

// The parts start-up is made of; tests replace some of them.
struct StartupParts {
  std::function<config::AssetTable()> assets;
  std::function<config::AppContext(config::AssetTable)> build_context;
  framework::BackendFactory backend;
  framework::SetupHook setup;
  std::size_t stack_size = kContextStackSize;
  // Called at each step of start-up with its name (for tests; may be empty).
  std::function<void(std::string_view)> step;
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

// The application's log directory: the user data folder ($XDG_DATA_HOME, else
// ~/.local/share), then the identifier, then "logs".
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

}  // namespace quillory::shell
