// Brotli compression of one embedded file, as the build stores it.
#pragma once

#include <string>
#include <string_view>

namespace quillory::tools {

// One complete brotli stream of `raw` at quality 11. The window is the smallest
// that holds the whole file (at most 16 MiB), which keeps the decoder's ring
// buffer, and so each lookup's memory traffic, in proportion to the file.
std::string compress_body(std::string_view raw);

}  // namespace quillory::tools
