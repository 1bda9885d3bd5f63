#include <quillory/config/access.h>
namespace quillory::config {
CommandAuthority build_command_authority() { return {}; }
AccessDecision check_command_access(const CommandAuthority&, std::string_view command, std::string_view,
                                    std::string_view, std::string_view) {
  return {false, {}, "Command " + std::string(command) + " not allowed by ACL"};
}
}
