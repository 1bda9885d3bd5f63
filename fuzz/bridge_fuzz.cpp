// The bridge message reader on any message a page can post. The input is
// "page address\nmessage"; "@KEY@" in the message stands for this process's
// bridge key, so the fuzzer can reach past the key check. Every message is
// answered exactly once; a command reaches the handler only with the right key,
// a granted page and exactly the name the message carries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <quillory/config/access.h>
#include <quillory/config/app_context.h>
#include <quillory/framework/app.h>
#include <quillory/framework/fake_backend.h>
#include <quillory/framework/json_text.h>

#include "check.h"

namespace qf = quillory::framework;

namespace {

struct Harness {
  qf::FakeBackend* fake = nullptr;
  std::unique_ptr<qf::App> app;
  std::optional<std::string> handled;  // the command name the handler saw
};

Harness& harness() {
  static Harness* h = [] {
    auto* made = new Harness;
    qf::AppBuilder builder;
    builder.invoke_handler([made](qf::App&, qf::Invoke& invoke) {
      made->handled = invoke.command;
      if (invoke.command == "unknown_command") return false;
      invoke.responder.resolve(invoke.args);
      return true;
    });
    auto built = builder.build(quillory::config::build_app_context(quillory::config::AssetTable{}),
                               qf::fake_backend_factory(&made->fake));
    made->app = std::move(built.app);
    return made;
  }();
  return *h;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  const std::string page_url(input.substr(0, cut));
  std::string message(input.substr(cut + 1));
  Harness& h = harness();
  const bool keyed = message.find("@KEY@") != std::string::npos;
  replace_all(message, "@KEY@", h.app->bridge_key());
  const std::string label = page_url.starts_with("quillory:") ? "main" : "form";

  // The bridge's reader gives what the JSON library gives for the text made well-formed.
  if (!qf::json_nested_deeper_than(message, qf::kMaxBridgeMessageDepth)) {
    const auto expected = nlohmann::json::parse(qf::well_formed_json(message), nullptr, false);
    const auto read = qf::read_json(message);
    FUZZ_CHECK(read.has_value() == !expected.is_discarded(), message, read ? read->dump() : "nothing");
    if (read) FUZZ_CHECK(read->dump() == expected.dump(), message, read->dump());
  }

  int answers = 0;
  bool ok = false;
  std::string answer;
  h.handled.reset();
  h.app->handle_bridge_message(label, page_url, message, qf::Responder([&](bool good, std::string text) {
                                 ++answers;
                                 ok = good;
                                 answer = std::move(text);
                               }));
  h.fake->run_pending();
  h.app->document_replaced(label);

  FUZZ_CHECK(answers == 1, message, std::to_string(answers));
  if (!keyed) {
    FUZZ_CHECK(!h.handled && !ok, message, answer);
    return 0;
  }
  if (h.handled) {
    // The reader makes the text well-formed UTF-8 before it parses it; so does this check.
    const auto parsed = nlohmann::json::parse(qf::well_formed_json(message), nullptr, false);
    FUZZ_CHECK(parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string(), message, *h.handled);
    FUZZ_CHECK(parsed["cmd"].get_ref<const std::string&>() == *h.handled, message, *h.handled);
    FUZZ_CHECK(!h.handled->starts_with("plugin:"), message, *h.handled);
    const auto decision =
        quillory::config::check_command_access(h.app->context().authority, *h.handled, label, label, page_url);
    FUZZ_CHECK(decision.allowed, page_url, *h.handled);
  }
  return 0;
}
