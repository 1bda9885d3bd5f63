// A backend without a display, for unit tests of code built on the framework:
// it records what is asked of the windows and lets a test play the engine's part
// (page loads, navigations, bridge messages) on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <quillory/framework/app.h>

namespace quillory::framework {

class FakeBackend : public Backend {
 public:
  FakeBackend();

  bool post(std::function<void()> task) override;
  bool is_main_thread() const override;
  std::optional<std::string> create_window(App& app, const WindowBuilder& builder) override;
  void close_window(const std::string& label) override;
  void evaluate_script(const std::string& label, const std::string& script, std::function<void()> done) override;
  void evaluate_script_in_document(const std::string& label, const std::string& script, const std::string& document,
                                   const std::function<bool(const std::string&)>& allowed,
                                   std::function<void(bool)> done) override;
  std::optional<std::string> open_address(const std::string& address) override;
  void run(std::function<void()> ready) override;
  void quit() override;
  void attach(App& app) override { app_ = &app; }
  bool present_window(const std::string& label, const std::string& activation) override;

  // Runs the queued tasks (and those they queue) on the calling thread; gives how many ran.
  std::size_t run_pending();
  // Runs queued tasks as they arrive until `done` answers true; false on time-out.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // From now on nothing can be posted, as after the event loop has ended.
  void end_loop() { ended_ = true; }

  // The engine's part. As in the real engine, a load's new document replaces the
  // page (and so its listeners go) when the load commits, between its start and
  // its end: `commit` does that on its own, and a finished load that was not
  // committed yet commits first.
  void page_load(const std::string& label, PageLoad::Event event, const std::string& url);
  // The same with the whole report: a finished load's status or failure.
  void page_load(const std::string& label, const PageLoad& load);
  void commit(const std::string& label);
  bool navigate(const std::string& label, const std::string& url);
  // The user closes a window.
  void user_close(const std::string& label);

  struct Created {
    WindowBuilder builder;
    bool open = true;
    // The web-site session the window was given, when it has one of its own.
    std::optional<OwnSession> session;
  };
  // Every window made, in order.
  std::vector<Created> created;
  // Close requests carried out, by label.
  std::vector<std::string> closed;
  // Scripts run: (label, script).
  std::vector<std::pair<std::string, std::string>> scripts;
  // While set, a page takes its time: the scripts handed over wait, unfinished,
  // until `finish_scripts` runs them; otherwise each has run once handed over.
  bool pages_busy = false;
  // Finishes the first `n` scripts that wait (all of them by default); gives how many.
  std::size_t finish_scripts(std::size_t n = SIZE_MAX);
  // What a page's bridge makes and shows, as a test plays it: the token of each
  // window's current document (none until set; a new document, a new token) and
  // the address each window shows (the address it was made with, then that of
  // every load that finished). A script for one document runs only where both fit.
  std::map<std::string, std::string> documents;
  std::map<std::string, std::string> addresses;
  // Addresses handed to the desktop's handler, in order.
  std::vector<std::string> opened_addresses;
  // When set, handing over an address fails with this text.
  std::optional<std::string> fail_open_address;
  // When set, the next window creation fails with this text.
  std::optional<std::string> fail_next_create;
  // The engine's part for a window of its own web-site session: its cookies
  // changed, and the jar now holds `jar`. False when no such window is open.
  bool cookies_changed(const std::string& label, std::vector<Cookie> jar);
  // While set, a close request is recorded but the window stays open, as a
  // window that never goes.
  bool windows_stay = false;
  // Windows brought to the front: (label, activation token).
  std::vector<std::pair<std::string, std::string>> presented;
  // Called inside create_window, before the window is made (to record an order).
  std::function<void(const WindowBuilder&)> on_create;

 private:
  Created* find_open(const std::string& label);
  // Windows whose load has started and not yet committed.
  std::set<std::string> uncommitted_;

  std::deque<std::function<void()>> unfinished_;
  App* app_ = nullptr;
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool ended_ = false;
  bool quit_ = false;
};

// A message as a page's bridge posts it, its members given as text: a member
// that is std::nullopt is there but not a string, one left out is missing. It
// counts how often each member's text is read.
class PostedMessage : public BridgeMessage {
 public:
  using Members = std::map<std::string, std::optional<std::string>, std::less<>>;
  explicit PostedMessage(Members members, bool record = true) : members_(std::move(members)), record_(record) {}
  // A call as the bridge script makes it: the key, the command and its arguments' JSON text.
  PostedMessage(std::string key, std::string command, std::string args_json)
      : PostedMessage(Members{{"key", std::move(key)}, {"cmd", std::move(command)}, {"args", std::move(args_json)}}) {}

  bool is_record() const override { return record_; }
  std::optional<std::size_t> length(const char* member) const override;
  std::optional<std::size_t> byte_length(const char* member) const override;
  void read(const char* member, const std::function<void(std::string_view)>& use) const override;
  int reads(const std::string& member) const {
    auto it = reads_.find(member);
    return it == reads_.end() ? 0 : it->second;
  }

 private:
  Members members_;
  bool record_;
  mutable std::map<std::string, int, std::less<>> reads_;
};

// A factory that hands out `backend` (kept by the caller through the raw pointer).
BackendFactory fake_backend_factory(FakeBackend** out);

}  // namespace quillory::framework
