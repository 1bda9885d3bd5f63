#include <quillory/config/app_context.h>
namespace quillory::config {
std::optional<SemanticVersion> parse_semantic_version(std::string_view) { return std::nullopt; }
AppContext build_app_context(AssetTable assets) {
  return AppContext{{}, {}, std::nullopt, std::move(assets), build_command_authority()};
}
}
