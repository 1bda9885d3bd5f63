// The command-argument reader on any arguments record a page can send. The
// input is "key\nJSON". A string comes back exactly when the record is an object
// holding a string under the key; every refusal names the key and the command.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <quillory/framework/args.h>

#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  const std::string_view key = input.substr(0, cut);
  auto args = nlohmann::json::parse(input.substr(cut + 1), nullptr, false);
  if (args.is_discarded()) return 0;

  quillory::framework::Invoke invoke;
  invoke.command = "open_form";
  invoke.args = args;
  const auto result = quillory::framework::read_string_arg(invoke, key);

  const auto it = args.is_object() ? args.find(key) : args.end();
  const bool has_string = args.is_object() && it != args.end() && it->is_string();
  FUZZ_CHECK(result.value.has_value() == has_string, input, result.error);
  if (result.value) {
    FUZZ_CHECK(*result.value == it->get_ref<const std::string&>(), input, *result.value);
    FUZZ_CHECK(result.error.empty(), input, result.error);
  } else {
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `open_form`: ";
    FUZZ_CHECK(result.error.starts_with(prefix), prefix, result.error);
  }
  return 0;
}
