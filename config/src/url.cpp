#include <quillory/config/url.h>
namespace quillory::config {
std::string Url::href() const { return {}; }
std::string Url::origin() const { return {}; }
bool Url::is_special() const { return false; }
UrlParseResult parse_url(std::string_view) { return {std::nullopt, "relative URL without a base"}; }
std::optional<std::uint16_t> default_port(std::string_view) { return std::nullopt; }
bool is_own_origin(const Url&) { return false; }
bool is_own_origin(std::string_view) { return false; }
}
