// JSON text as pages send it through the bridge: made well-formed, measured for
// nesting and read without recursion; and strings written as JSON for pages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillory::framework {

// JSON text made well-formed as the web platform makes text when it encodes it:
// an escaped UTF-16 surrogate without its other half (\ud800 alone) becomes
// \ufffd, and each byte sequence that is not UTF-8 (a surrogate encoded on its
// own included) becomes U+FFFD. Anything else is kept byte for byte.
std::string well_formed_json(std::string_view json_text);

// The value of JSON text, as parsing `well_formed_json(json_text)` gives it, or
// nothing when the text is not JSON. Reads without recursion, and decodes each
// string once into its place: a text of n bytes costs about n bytes more.
std::optional<nlohmann::json> read_json(std::string_view json_text);

// Appends `text` as a JSON string, written as the JSON library writes one (UTF-8
// kept, control characters escaped); a byte sequence that is not UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// True when arrays and objects in JSON text open more than `levels` deep. One
// pass over the text, without recursion, whether or not the text is JSON.
bool json_nested_deeper_than(std::string_view json_text, std::size_t levels);

}  // namespace quillory::framework
