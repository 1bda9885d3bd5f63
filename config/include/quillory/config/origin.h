#pragma once

#include <string_view>

namespace quillory::config {

// The origin under which the shell serves the embedded front-end files.
// A page is the program's own ("local") when its parsed address has exactly
// this scheme and host and no port.
inline constexpr std::string_view kOwnScheme = "quillory";
inline constexpr std::string_view kOwnHost = "localhost";
inline constexpr std::string_view kOwnOrigin = "quillory://localhost";

}  // namespace quillory::config
