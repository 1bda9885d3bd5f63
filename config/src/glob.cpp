#include <quillory/config/glob.h>
namespace quillory::config {
Glob::Glob(std::string p) : pattern_(std::move(p)) {}
bool Glob::matches(std::string_view l) const { return l == pattern_; }
}
