// What one bridge message at its command's size limit costs the shell in memory:
// the peak of the process's heap while the shell takes the message the engine
// holds (reading its body into a buffer of its own, as the engine converts it),
// runs the command and writes its event for the page in `main`, over the size of
// the body. The engine's own copy of the message does not count, nor what it
// does with a script once it has been handed over (the backend here takes
// scripts and keeps nothing).
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <quillory/config/app_context.h>
#include <quillory/framework/app.h>
#include <quillory/shell/shell.h>

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

void* take(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t held = g_held += malloc_usable_size(p);
  for (std::size_t peak = g_peak; held > peak && !g_peak.compare_exchange_weak(peak, held);) {
  }
  return p;
}

void give(void* p) noexcept {
  if (!p) return;
  g_held -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return take(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }

namespace {

namespace qf = quillory::framework;

// Runs posted work when asked; scripts are handed over and dropped.
class QuietBackend : public qf::Backend {
 public:
  bool post(std::function<void()> task) override {
    tasks.push_back(std::move(task));
    return true;
  }
  bool is_main_thread() const override { return true; }
  std::optional<std::string> create_window(qf::App&, const qf::WindowBuilder&) override { return std::nullopt; }
  void close_window(const std::string&) override {}
  void evaluate_script(const std::string&, const std::string& script, std::function<void()> done) override {
    handed_over += script.size();
    if (done) done();
  }
  std::optional<std::string> open_address(const std::string&) override { return std::nullopt; }
  void run(std::function<void()> ready) override { ready(); }
  void quit() override {}
  void run_pending() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> tasks;
  std::size_t handed_over = 0;
};

struct Shell {
  QuietBackend* backend = nullptr;
  std::unique_ptr<qf::App> app;
};

Shell make_shell() {
  Shell shell;
  qf::AppBuilder builder;
  builder.invoke_handler(quillory::shell::dispatch_command, quillory::shell::message_limits());
  shell.app = builder
                  .build(quillory::config::build_app_context(quillory::config::AssetTable{}),
                         [&shell] {
                           auto made = std::make_unique<QuietBackend>();
                           shell.backend = made.get();
                           return std::unique_ptr<qf::Backend>(std::move(made));
                         })
                  .app;
  for (const char* label : {"main", "form"}) {
    qf::WindowBuilder window;
    window.label = label;
    (void)shell.app->create_window(window);
  }
  return shell;
}

// A message as the engine holds it: its members are the engine's strings, and
// reading one converts it into a buffer of its own, as the engine does.
class HeldMessage final : public qf::BridgeMessage {
 public:
  HeldMessage(std::string key, std::string command, std::string body)
      : members_{{"key", std::move(key)}, {"cmd", std::move(command)}, {"args", std::move(body)}} {}
  bool is_record() const override { return true; }
  std::optional<std::size_t> length(const char* member) const override {
    auto it = members_.find(member);
    return it == members_.end() ? std::nullopt : std::optional<std::size_t>(it->second.size());
  }
  void read(const char* member, const std::function<void(std::string_view)>& use) const override {
    const std::string converted = members_.at(member);
    use(converted);
  }

 private:
  std::map<std::string, std::string, std::less<>> members_;
};

void send(Shell& shell, const std::string& label, const std::string& page, const qf::BridgeMessage& message) {
  shell.app->handle_bridge_message(label, page, message, qf::Responder([](bool, std::string) {}));
}

// A call's body for `command` with one string argument, of exactly `size` bytes of
// JSON text; its string holds script-like text with quotes, backslashes and line breaks.
std::string body(const std::string& key, std::size_t size) {
  const std::string head = R"({")" + key + R"(":")";
  const std::string tail = R"("})";
  std::string text = head;
  const std::string piece = R"(const a = \"x\";\n)" + std::string(100, 'A');
  while (text.size() + piece.size() + tail.size() <= size) text += piece;
  text.append(size - text.size() - tail.size(), 'B');
  return text + tail;
}

void measure(benchmark::State& state, const std::string& label, const std::string& page, const std::string& command,
             const std::string& key, std::size_t size) {
  Shell shell = make_shell();
  send(shell, "main", "quillory://localhost/",
       HeldMessage(shell.app->bridge_key(), "plugin:event|listen", R"({"event":"form-message","handler":1})"));
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shell.backend->run_pending();
    // As the engine holds it; only what the shell makes of it counts.
    auto* message = new HeldMessage(shell.app->bridge_key(), command, body(key, size));
    const std::size_t held = g_held;
    g_peak = held;
    state.ResumeTiming();
    send(shell, label, page, *message);
    delete message;
    shell.backend->run_pending();
    state.PauseTiming();
    ratio = static_cast<double>(g_peak - held) / static_cast<double>(size);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["peak_over_size"] = ratio;
  state.counters["handed_over"] = static_cast<double>(shell.backend->handed_over);
}

void BM_InjectFormAtItsLimit(benchmark::State& state) {
  measure(state, "main", "quillory://localhost/", "inject_form", "script",
          quillory::shell::kMaxInjectFormMessageBytes);
}
BENCHMARK(BM_InjectFormAtItsLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageMessageAtItsLimit(benchmark::State& state) {
  measure(state, "form", "https://www.apply-for-pip.service.gov.uk/eligibility/check-if-eligible", "page_message",
          "message", quillory::shell::kMaxPageMessageBytes);
}
BENCHMARK(BM_PageMessageAtItsLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
