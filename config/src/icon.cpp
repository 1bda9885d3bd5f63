#include <quillory/config/app_context.h>
namespace quillory::config {
int standard_icon_size(int s) { return s <= 0 ? 32 : s; }
IconLoadResult load_icon(const std::uint8_t*, std::size_t, int) { return {std::nullopt, "not loaded"}; }
IconLoadResult load_default_window_icon() { return {std::nullopt, "not loaded"}; }
}
