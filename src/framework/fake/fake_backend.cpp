/*
 * Plays the engine for tests on the calling thread. Posted tasks wait in one queue under a mutex;
 * run, run_pending or pump_until take them off and run them outside the lock. Windows are looked
 * up by label among the open entries of `created`. page_load and commit keep a set of windows
 * whose load has started but not committed, and committing tells the App its document was
 * replaced. PostedMessage measures its members' text as a page would, in UTF-16 units.
 */
#include <quillory/framework/fake_backend.h>

namespace quillory::framework {

// The main thread is whichever thread constructs the backend.
FakeBackend::FakeBackend() : main_thread_(std::this_thread::get_id()) {}

bool FakeBackend::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Once the loop has ended, through run returning or end_loop, a task is refused with false
  // rather than queued where nothing would run it.
  if (ended_) return false;
  tasks_.push_back(std::move(task));
  posted_.notify_all();
  return true;
}

bool FakeBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Closed windows stay in `created` but are skipped, so a label can be made again after its window
// closes.
FakeBackend::Created* FakeBackend::find_open(const std::string& label) {
  for (auto& c : created)
    if (c.open && c.builder.label == label) return &c;
  return nullptr;
}

std::optional<std::string> FakeBackend::create_window(App&, const WindowBuilder& builder) {
  if (on_create) on_create(builder);
  if (fail_next_create) {
    // The failure applies to one creation only: it is taken, then cleared.
    auto error = std::move(fail_next_create);
    fail_next_create.reset();
    return error;
  }
  created.push_back({builder, true, std::nullopt});
  // The session factory runs only after the window is recorded, and the address starts as the
  // address the window was made with.
  if (builder.own_session) created.back().session = builder.own_session();
  addresses[builder.label] = builder.url;
  return std::nullopt;
}

void FakeBackend::close_window(const std::string& label) {
  // A close is recorded only for an open window; unless windows_stay is set, it then closes as a
  // user close does and the App hears of it.
  if (find_open(label)) closed.push_back(label);
  if (!windows_stay) user_close(label);
}

void FakeBackend::user_close(const std::string& label) {
  if (auto* c = find_open(label)) {
    c->open = false;
    if (app_) app_->window_destroyed(label);
  }
}

void FakeBackend::evaluate_script(const std::string& label, const std::string& script, std::function<void()> done) {
  if (find_open(label)) scripts.emplace_back(label, script);
  if (!done) return;
  // While pages are busy, the callback of an open window waits for finish_scripts; for a closed
  // window it runs at once, although its script is not recorded.
  if (pages_busy && find_open(label)) {
    unfinished_.push_back(std::move(done));
  } else {
    done();
  }
}

void FakeBackend::evaluate_script_in_document(const std::string& label, const std::string& script,
                                              const std::string& document,
                                              const std::function<bool(const std::string&)>& allowed,
                                              std::function<void(bool)> done) {
  auto shown = documents.find(label);
  // Gives false without running when the window is closed, has no document token, shows another
  // document, or `allowed` rejects its shown address.
  if (!find_open(label) || shown == documents.end() || shown->second != document || !allowed(addresses[label]))
    return done(false);
  scripts.emplace_back(label, script);
  done(true);
}

std::size_t FakeBackend::finish_scripts(std::size_t n) {
  std::size_t finished = 0;
  // Waiting scripts finish in the order they were handed over.
  while (finished < n && !unfinished_.empty()) {
    auto done = std::move(unfinished_.front());
    unfinished_.pop_front();
    done();
    ++finished;
  }
  return finished;
}

std::optional<std::string> FakeBackend::open_address(const std::string& address) {
  // A failing hand-over records no address.
  if (fail_open_address) return fail_open_address;
  opened_addresses.push_back(address);
  return std::nullopt;
}

bool FakeBackend::present_window(const std::string& label, const std::string& activation) {
  if (!find_open(label)) return false;
  presented.emplace_back(label, activation);
  return true;
}

bool FakeBackend::cookies_changed(const std::string& label, std::vector<Cookie> jar) {
  auto* c = find_open(label);
  if (!c || !c->session || !c->session->changed) return false;
  c->session->changed(std::move(jar));
  return true;
}

void FakeBackend::run(std::function<void()> ready) {
  // Posted first, so `ready` runs as the loop's first task.
  post(std::move(ready));
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
      // Quitting leaves queued tasks unrun.
      if (quit_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  ended_ = true;
}

void FakeBackend::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  posted_.notify_all();
}

std::size_t FakeBackend::run_pending() {
  std::size_t n = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // The lock is released before the task runs, so the task may post more, and those run in
      // this same call.
      if (tasks_.empty()) return n;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++n;
  }
}

bool FakeBackend::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Answers from worker threads post nothing: look again every few milliseconds.
    std::unique_lock lock(mutex_);
    // Wakes early when a task is posted, otherwise after 2 ms.
    posted_.wait_for(lock, std::chrono::milliseconds(2), [&] { return !tasks_.empty(); });
  }
}

void FakeBackend::page_load(const std::string& label, PageLoad::Event event, const std::string& url) {
  page_load(label, PageLoad{event, url});
}

void FakeBackend::page_load(const std::string& label, const PageLoad& load) {
  auto* c = find_open(label);
  if (!c || !app_) return;
  // A start leaves the load uncommitted; a failure drops it without replacing the document, so
  // listeners stay; any other report commits a pending load and sets the shown address.
  if (load.event == PageLoad::Event::Started) {
    uncommitted_.insert(label);
  } else if (!load.error.empty()) {
    uncommitted_.erase(label);  // a failed load leaves the page as it was
  } else {
    if (uncommitted_.count(label)) commit(label);
    addresses[label] = load.url;
  }
  // No callback runs when the builder has none or the App reports the window closing.
  if (!c->builder.on_page_load || app_->window_closing(label)) return;
  c->builder.on_page_load(*app_, label, load);
}

void FakeBackend::commit(const std::string& label) {
  if (!find_open(label) || !app_) return;
  uncommitted_.erase(label);
  app_->document_replaced(label);
}

bool FakeBackend::navigate(const std::string& label, const std::string& url) {
  auto* c = find_open(label);
  if (!c) return false;
  // Without a navigation handler every navigation is allowed.
  return !c->builder.on_navigation || c->builder.on_navigation(url);
}

std::optional<std::size_t> PostedMessage::length(const char* member) const {
  auto it = members_.find(member);
  // Nothing when the message is not a record, or the member is missing or not a string.
  if (!record_ || it == members_.end() || !it->second) return std::nullopt;
  // UTF-16 code units of the text as a page would hold it: one per character,
  // two for one outside the Basic Multilingual Plane (four bytes in UTF-8), and
  // one for each byte that is not part of a whole UTF-8 sequence (a page would
  // hold a replacement character there). So a text is never more bytes than
  // three times its units, as with the engine's own strings.
  const std::string& text = *it->second;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The size follows the lead byte. For example, C3 A9 is 1 unit, a 4-byte sequence is 2 units,
    // and a lone FF byte is 1 unit.
    const std::size_t size = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = size > 0 && i + size <= text.size();
    for (std::size_t k = 1; whole && k < size; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      units += 1;
      i += 1;
      continue;
    }
    units += size == 4 ? 2 : 1;
    i += size;
  }
  return units;
}

std::optional<std::size_t> PostedMessage::byte_length(const char* member) const {
  auto it = members_.find(member);
  if (!record_ || it == members_.end() || !it->second) return std::nullopt;
  return it->second->size();
}

void PostedMessage::read(const char* member, const std::function<void(std::string_view)>& use) const {
  // Every read is counted, even of a missing member, which the callback then sees as an empty
  // view.
  ++reads_[member];
  auto it = members_.find(member);
  use(it != members_.end() && it->second ? std::string_view(*it->second) : std::string_view());
}

BackendFactory fake_backend_factory(FakeBackend** out) {
  return [out]() -> std::unique_ptr<Backend> {
    auto backend = std::make_unique<FakeBackend>();
    // The caller's pointer stays valid only while the returned unique_ptr's owner keeps the
    // backend.
    if (out) *out = backend.get();
    return backend;
  };
}

}  // namespace quillory::framework
