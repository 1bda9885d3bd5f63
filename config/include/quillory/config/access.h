#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillory/config/glob.h>
#include <quillory/config/manifest.h>
#include <quillory/config/url_pattern.h>

namespace quillory::config {

// Which calling pages a grant admits.
struct GrantContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string pattern_source;                 // remote only
  std::shared_ptr<const UrlPattern> pattern;  // remote only, compiled once
};

struct CommandGrant {
  GrantContext context;
  std::vector<Glob> window_patterns;
  std::vector<Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandAuthority {
  ManifestTable manifests;
  GrantTable allowed;
  GrantTable denied;                                      // empty
  std::map<std::uint64_t, std::string> command_scopes;    // empty
  std::map<std::string, std::string, std::less<>> global_scopes;  // empty
  bool has_app_manifest = true;
};

// Builds the manifests, compiles the patterns and resolves the grants.
// Throws std::invalid_argument when a pattern does not compile.
CommandAuthority build_command_authority();

struct AccessDecision {
  bool allowed = false;
  std::vector<const CommandGrant*> grants;  // the grants that admit the call
  std::string error;  // "Command {} not allowed by ACL" when refused
};

// Judges one command call. The page is local when its parsed address is the
// program's own origin; every other page is remote and judged by its address.
// Never throws.
AccessDecision check_command_access(const CommandAuthority& authority,
                                    std::string_view command,
                                    std::string_view window_label,
                                    std::string_view webview_label,
                                    std::string_view page_url);

}  // namespace quillory::config
