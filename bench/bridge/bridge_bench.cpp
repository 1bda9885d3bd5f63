// What one bridge message at its command's size limit costs the shell in memory:
// the peak of the process's heap, from the moment the engine hands over the
// message's JSON text until the command has run and its event has been written
// for the page in `main`, over the size of that text. The text itself counts;
// what the engine does with a script after it has been handed over does not (the
// backend here takes scripts and keeps nothing).
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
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
  void evaluate_script(const std::string&, const std::string& script) override { handed_over += script.size(); }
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

void send(Shell& shell, const std::string& label, const std::string& page, std::string_view text) {
  shell.app->handle_bridge_message(label, page, text, qf::Responder([](bool, std::string) {}));
}

// A message for `command` with one string argument, of exactly `size` bytes of JSON
// text; its string holds script-like text with quotes, backslashes and line breaks.
std::string message(const Shell& shell, const std::string& command, const std::string& key, std::size_t size) {
  const std::string head = R"({"key":")" + shell.app->bridge_key() + R"(","cmd":")" + command + R"(","args":{")" +
                           key + R"(":")";
  const std::string tail = R"("}})";
  std::string text = head;
  const std::string piece = R"(const a = \"x\";\n)" + std::string(100, 'A');
  while (text.size() + piece.size() + tail.size() <= size) text += piece;
  text.append(size - text.size() - tail.size(), 'B');
  return text + tail;
}

void measure(benchmark::State& state, const std::string& label, const std::string& page, const std::string& command,
             const std::string& key, std::size_t size) {
  Shell shell = make_shell();
  const std::string listen = nlohmann::json{{"key", shell.app->bridge_key()},
                                            {"cmd", "plugin:event|listen"},
                                            {"args", {{"event", "form-message"}, {"handler", 1}}}}
                                 .dump();
  send(shell, "main", "quillory://localhost/", listen);
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shell.backend->run_pending();
    const std::size_t before = g_held;
    // As the engine hands it over: the text, read in place, freed once the call is taken.
    auto* text = new std::string(message(shell, command, key, size));
    text->shrink_to_fit();
    g_peak = g_held.load();
    state.ResumeTiming();
    send(shell, label, page, *text);
    delete text;
    shell.backend->run_pending();
    state.PauseTiming();
    ratio = static_cast<double>(g_peak - before) / static_cast<double>(size);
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
