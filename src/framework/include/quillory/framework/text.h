// Text helpers for log previews; they live with the logging facility, which the
// embedded-file table shares, and are named here for code built on the framework.
#pragma once

#include <quillory/log/text.h>

namespace quillory::framework {

using log::char_count;
using log::debug_quote;
using log::first_chars;

// JSON text made well-formed as the web platform makes text when it encodes it:
// an escaped UTF-16 surrogate without its other half (\ud800 alone) becomes
// \ufffd, and each byte sequence that is not UTF-8 (a surrogate encoded on its
// own included) becomes U+FFFD. Anything else is kept byte for byte.
std::string well_formed_json(std::string_view json_text);

}  // namespace quillory::framework
