#include <quillory/config/manifest.h>
namespace quillory::config {
ManifestTable build_manifests() { return {}; }
std::vector<std::string> expand_set(const ManifestTable&, std::string_view, std::string_view) { return {}; }
std::string full_command_name(std::string_view, std::string_view c) { return std::string(c); }
}
