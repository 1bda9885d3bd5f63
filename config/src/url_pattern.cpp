#include <quillory/config/url_pattern.h>
namespace quillory::config {
struct UrlPattern::Compiled {};
UrlPattern::UrlPattern(std::string_view s) : source_(s), compiled_(std::make_unique<Compiled>()) {}
UrlPattern::~UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
bool UrlPattern::matches(const Url&) const { return false; }
bool UrlPattern::matches(std::string_view) const { return false; }
}
