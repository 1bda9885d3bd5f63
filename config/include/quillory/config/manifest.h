#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillory::config {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;  // absent in every permission here
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // "manifest:name" refers to a set of another manifest; a plain name refers
  // to a permission (or set) of the same manifest.
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> sets;  // empty everywhere
  bool has_global_scope_schema = false;
};

using ManifestTable = std::map<std::string, PermissionManifest, std::less<>>;

// The twelve manifests, in byte order of their keys.
ManifestTable build_manifests();

// The commands that a set of a manifest expands to, as full command names
// ("plugin:event|listen" for the group manifests, plain names for the
// program's own manifest), in expansion order without repeats.
// Throws std::out_of_range for an unknown manifest, set or permission.
std::vector<std::string> expand_set(const ManifestTable& manifests,
                                    std::string_view manifest_key,
                                    std::string_view set_id);

// The full command name of a command of a manifest.
std::string full_command_name(std::string_view manifest_key, std::string_view command);

}  // namespace quillory::config
