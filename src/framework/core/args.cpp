/*
 * Reads a string member of a command's arguments, either as a copy or moved out of the Invoke.
 * Both paths use find_string, which gives the member or fills the error text in one shape. For
 * example, arguments {"url": 5} for command `c` give "invalid args `url` for command `c`: invalid
 * type: integer `5`, expected a string". Arguments that are not an object are reported as missing
 * the key.
 */
#include <quillory/framework/args.h>

#include <fmt/format.h>

namespace quillory::framework {

namespace {
// Describes a mismatched value for the error text; strings and other types fall to "value".
std::string type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}
}  // namespace

namespace {
// The string under `key`, or nothing with the reason in `error`.
const nlohmann::json* find_string(const Invoke& invoke, std::string_view key, std::string& error) {
  std::string reason;
  const auto& args = invoke.args;
  // Arguments that are not an object are treated as lacking every key.
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    reason = fmt::format("command {} missing required key {}", invoke.command, key);
  } else if (!it->is_string()) {
    reason = fmt::format("invalid type: {}, expected a string", type_name(*it));
  } else {
    return &*it;
  }
  error = fmt::format("invalid args `{}` for command `{}`: {}", key, invoke.command, reason);
  return nullptr;
}
}  // namespace

StringArg read_string_arg(const Invoke& invoke, std::string_view key) {
  StringArg arg;
  if (const auto* value = find_string(invoke, key, arg.error)) arg.value = value->get<std::string>();
  return arg;
}

// The string is moved out of invoke.args; the key stays, holding a moved-from string of
// unspecified content for any later read.
StringArg take_string_arg(Invoke& invoke, std::string_view key) {
  StringArg arg;
  if (const auto* value = find_string(invoke, key, arg.error))
    arg.value = std::move(const_cast<nlohmann::json*>(value)->get_ref<std::string&>());
  return arg;
}

}  // namespace quillory::framework
