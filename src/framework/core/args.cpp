#include <quillory/framework/args.h>

#include <fmt/format.h>

namespace quillory::framework {

namespace {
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

StringArg read_string_arg(const Invoke& invoke, std::string_view key) {
  std::string reason;
  const auto& args = invoke.args;
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    reason = fmt::format("command {} missing required key {}", invoke.command, key);
  } else if (!it->is_string()) {
    reason = fmt::format("invalid type: {}, expected a string", type_name(*it));
  } else {
    return {it->get<std::string>(), {}};
  }
  return {std::nullopt, fmt::format("invalid args `{}` for command `{}`: {}", key, invoke.command, reason)};
}

}  // namespace quillory::framework
