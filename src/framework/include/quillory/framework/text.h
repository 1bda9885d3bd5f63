// Text helpers for log previews; they live with the logging facility, which the
// embedded-file table shares, and are named here for code built on the framework.
#pragma once

#include <quillory/log/text.h>

namespace quillory::framework {

using log::address_for_log;
using log::char_count;
using log::debug_quote;
using log::first_chars;

}  // namespace quillory::framework
