// The bridge on any message a page can post. The input is "page address\nkey\n
// command\nbody": each line after the address is a member of the message (a
// line of one DEL character is a member that is not a string; members after the
// input's end are missing, and an input of the address alone is no record at
// all); "@KEY@" as the key stands for this process's bridge key, so the fuzzer
// can reach past the key check. Every message is answered exactly once; the body
// is read as the JSON library reads it, and only for a keyed call of a granted
// command within its limit; a command reaches the handler only with the right
// key, a granted page and exactly the name the message carries.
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
  qf::MessageLimits limits;
  std::optional<std::string> handled;  // the command name the handler saw
};

Harness& harness() {
  static Harness* h = [] {
    auto* made = new Harness;
    // As the shell's: a longer limit for one command, a window that one feeds; and
    // a short one that the fuzzer's inputs reach both in bytes and in characters.
    made->limits.commands = {{"page_message", 256 * 1024}, {"close_form", 1024}};
    made->limits.feeds = {{"page_message", "main"}};
    qf::AppBuilder builder;
    builder.invoke_handler(
        [made](qf::App&, qf::Invoke& invoke) {
          made->handled = invoke.command;
          if (invoke.command == "unknown_command") return false;
          invoke.responder.resolve(invoke.args);
          return true;
        },
        made->limits);
    auto built = builder.build(quillory::config::build_app_context(quillory::config::AssetTable{}),
                               qf::fake_backend_factory(&made->fake));
    made->app = std::move(built.app);
    return made;
  }();
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Harness& h = harness();
  auto line = [&input]() -> std::optional<std::string_view> {
    if (input.data() == nullptr) return std::nullopt;
    const auto cut = input.find('\n');
    std::string_view taken = input.substr(0, cut);
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    return taken;
  };
  const auto first = line();
  if (!first) return 0;
  const std::string page_url(*first);
  const bool record = input.data() != nullptr;
  qf::PostedMessage::Members members;
  const bool keyed = record && input.substr(0, input.find('\n')) == "@KEY@";
  for (const char* name : {"key", "cmd"}) {
    if (auto text = line()) members[name] = *text == "\x7f" ? std::nullopt : std::optional<std::string>(*text);
  }
  if (input.data() != nullptr) members["args"] = std::string(input);
  if (keyed) members["key"] = h.app->bridge_key();
  const qf::PostedMessage message(members, record);
  const std::string label = page_url.starts_with("quillory:") ? "main" : "form";
  const std::string body = members.count("args") ? *members["args"] : "";

  // The bridge's reader gives what the JSON library gives for the text made well-formed.
  if (!qf::json_nested_deeper_than(body, qf::kMaxBridgeMessageDepth)) {
    const auto expected = nlohmann::json::parse(qf::well_formed_json(body), nullptr, false);
    const auto read = qf::read_json(body);
    FUZZ_CHECK(read.has_value() == !expected.is_discarded(), body, read ? read->dump() : "nothing");
    if (read) FUZZ_CHECK(read->dump() == expected.dump(), body, read->dump());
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

  FUZZ_CHECK(answers == 1, body, std::to_string(answers));
  // The body is read only for a keyed call of a command granted to the page and within its limit in bytes
  // (a body within it in the page's UTF-16 code units can be up to three times over it in bytes).
  const std::string command = members.count("cmd") && members["cmd"] ? *members["cmd"] : "";
  const bool granted =
      quillory::config::check_command_access(h.app->context().authority, command, label, label, page_url).allowed;
  if (!keyed || !granted || message.byte_length("args").value_or(0) > h.limits.for_command(command))
    FUZZ_CHECK(message.reads("args") == 0, body, answer);
  if (!keyed) {
    FUZZ_CHECK(!h.handled && !ok, body, answer);
    return 0;
  }
  if (h.handled) {
    FUZZ_CHECK(*h.handled == command, body, *h.handled);
    FUZZ_CHECK(!h.handled->starts_with("plugin:"), body, *h.handled);
    FUZZ_CHECK(granted, page_url, *h.handled);
  }
  return 0;
}
