// Reading a command's arguments record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <quillory/framework/app.h>

namespace quillory::framework {

struct StringArg {
  std::optional<std::string> value;
  std::string error;  // set when value is empty
};

// Reads `key` from the call's arguments as a string. A missing key or a value
// that is not a string gives "invalid args `{key}` for command `{command}`: {reason}".
StringArg read_string_arg(const Invoke& invoke, std::string_view key);
// The same, moving the string out of the arguments instead of copying it (for
// texts that can be long: scripts, page messages).
StringArg take_string_arg(Invoke& invoke, std::string_view key);

}  // namespace quillory::framework
