// The command grants: two capabilities expanded through the permission
// manifests into a map from command name to the grants that admit it, and
// the check that every page's command call passes before it runs.
#include <quillory/config/access.h>

#include <fmt/format.h>

#include <stdexcept>

#ifndef QUILLORY_GOV_DOMAIN
#define QUILLORY_GOV_DOMAIN "gov.uk"
#endif
#ifndef QUILLORY_BACKEND_HOST_DOMAIN
#define QUILLORY_BACKEND_HOST_DOMAIN "quillorybenefits.app"
#endif

namespace quillory::config {
namespace {

struct PermissionRef {
  const char* manifest;
  const char* id;  // a permission or a set of that manifest
};

struct Capability {
  const char* window;
  bool local;
  std::vector<std::string> remote_patterns;
  std::vector<PermissionRef> permissions;
};

CommandGrant make_grant(const char* window, GrantContext context) {
  CommandGrant grant;
  grant.context = std::move(context);
  grant.window_patterns.emplace_back(window);
  return grant;
}

}  // namespace

CommandAuthority build_command_authority() {
  CommandAuthority authority;
  authority.manifests = build_manifests();
  authority.has_app_manifest = authority.manifests.count("__app-acl__") > 0;

  const std::vector<Capability> capabilities = {
      {"main", true, {}, {{"__app-acl__", "allow-open-form"}, {"__app-acl__", "allow-close-form"},
                          {"__app-acl__", "allow-inject-form"}, {"__app-acl__", "allow-open-address"},
                          {"__app-acl__", "allow-forget-form-session"},
                          {"core", "default"}}},
      {"form",
       true,
       {fmt::format("https://*.{}/*", QUILLORY_GOV_DOMAIN), fmt::format("https://*.{}/*", QUILLORY_BACKEND_HOST_DOMAIN),
        "http://*/*", "http://*:4100/*"},
       {{"__app-acl__", "allow-page-message"}, {"core", "default"}}},
  };

  for (const Capability& cap : capabilities) {
    // Patterns are compiled once and shared by every command's copy of the grant.
    std::vector<CommandGrant> grants;
    if (cap.local) grants.push_back(make_grant(cap.window, GrantContext{GrantContext::Kind::Local, {}, nullptr}));
    for (const std::string& source : cap.remote_patterns) {
      auto pattern = std::make_shared<const UrlPattern>(source);
      grants.push_back(make_grant(cap.window, GrantContext{GrantContext::Kind::Remote, source, std::move(pattern)}));
    }
    for (const PermissionRef& ref : cap.permissions) {
      for (const std::string& command : expand_set(authority.manifests, ref.manifest, ref.id)) {
        auto& list = authority.allowed[command];
        list.insert(list.end(), grants.begin(), grants.end());
      }
    }
  }
  return authority;
}

AccessDecision check_command_access(const CommandAuthority& authority, std::string_view command,
                                    std::string_view window_label, std::string_view webview_label,
                                    std::string_view page_url) {
  AccessDecision decision;
  auto refuse = [&] {
    decision.allowed = false;
    decision.grants.clear();
    decision.error = fmt::format("Command {} not allowed by ACL", command);
    return decision;
  };
  // The page is judged by its parsed address; one that does not parse is
  // remote and matches no pattern.
  const UrlParseResult page = parse_url(page_url);
  const bool local = page.url && is_own_origin(*page.url);

  auto admits = [&](const CommandGrant& grant) {
    bool context_ok = grant.context.kind == GrantContext::Kind::Local
                          ? local
                          : (!local && page.url && grant.context.pattern && grant.context.pattern->matches(*page.url));
    if (!context_ok) return false;
    for (const Glob& g : grant.webview_patterns)
      if (g.matches(webview_label)) return true;
    for (const Glob& g : grant.window_patterns)
      if (g.matches(window_label)) return true;
    return false;
  };

  try {
    if (command.substr(0, 7) != "plugin:" && local && !authority.has_app_manifest) {
      decision.allowed = true;
      return decision;
    }
    if (auto it = authority.denied.find(command); it != authority.denied.end()) {
      for (const CommandGrant& grant : it->second)
        if (admits(grant)) return refuse();
    }
    auto it = authority.allowed.find(command);
    if (it == authority.allowed.end()) return refuse();
    decision.grants.reserve(it->second.size());
    for (const CommandGrant& grant : it->second)
      if (admits(grant)) decision.grants.push_back(&grant);
    if (decision.grants.empty()) return refuse();
    decision.allowed = true;
    return decision;
  } catch (...) {
    // Allocation failure while judging: refuse rather than let a call through.
    decision.allowed = false;
    decision.grants.clear();
    decision.error = "Command not allowed by ACL";
    return decision;
  }
}

}  // namespace quillory::config
