// SHA-256 and standard Base64, for the script-source hashes of the embedded files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillory::tools {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::string base64(std::string_view bytes);
// "'sha256-<base64 of the digest>'"
std::string script_hash(std::string_view script);

}  // namespace quillory::tools
