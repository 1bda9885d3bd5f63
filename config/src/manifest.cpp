// The permission manifests: the program's own manifest for the shell's four
// commands and the framework's manifests for its built-in command groups.
// Each command has exactly two permissions, "allow-<name>" and "deny-<name>"
// (underscores written as hyphens); default sets hold allow permissions only.
#include <quillory/config/manifest.h>

#include <stdexcept>

namespace quillory::config {
namespace {

// Describes one manifest. Every command gets an allow and a deny permission, and when has_default
// is set, the default set lists the allow permissions of default_commands.
struct GroupSpec {
  const char* key;
  std::vector<const char*> commands;        // every command of the group
  std::vector<const char*> default_commands;  // the default set, in its order
  bool has_default = true;
};

// Prefixes the command and turns each underscore into a hyphen: ("deny-", "set_always_on_top")
// gives "deny-set-always-on-top".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (char c : command) out += c == '_' ? '-' : c;
  return out;
}

// Builds two permissions per command, keyed by identifier; emplace keeps the first entry, so a
// repeated command adds nothing. The allow permission puts the command in the list that
// expand_into reads, and the deny permission puts it only in the other list.
PermissionManifest make_manifest(const GroupSpec& spec) {
  PermissionManifest m;
  for (const char* command : spec.commands) {
    Permission allow{permission_name("allow-", command), std::nullopt, {command}, {}};
    Permission deny{permission_name("deny-", command), std::nullopt, {}, {command}};
    m.permissions.emplace(allow.identifier, std::move(allow));
    m.permissions.emplace(deny.identifier, std::move(deny));
  }
  if (spec.has_default) {
    PermissionSet set{"default", "", {}};
    for (const char* command : spec.default_commands) set.members.push_back(permission_name("allow-", command));
    m.default_set = std::move(set);
  }
  return m;
}

// Resolves set_id inside manifest_key, first as a set and then as a permission, appending each
// allowed command's full name to out. Set members recurse with depth + 1, and past depth 16 it
// throws, which also stops a set that names itself. Unknown manifests or permissions throw
// std::out_of_range.
void expand_into(const ManifestTable& manifests, std::string_view manifest_key, std::string_view set_id,
                 std::vector<std::string>& out, int depth) {
  if (depth > 16) throw std::out_of_range("permission sets nest too deeply");
  auto mit = manifests.find(manifest_key);
  if (mit == manifests.end()) throw std::out_of_range("unknown permission manifest " + std::string(manifest_key));
  const PermissionManifest& manifest = mit->second;
  const PermissionSet* set = nullptr;
  // "default" means the manifest's default set when it has one. Without one, the name is looked up
  // among the named sets and then the permissions, like any other name.
  if (set_id == "default" && manifest.default_set) {
    set = &*manifest.default_set;
  } else if (auto sit = manifest.sets.find(set_id); sit != manifest.sets.end()) {
    set = &sit->second;
  }
  if (set) {
    for (const std::string& member : set->members) {
      // A member with a colon names another manifest, split at the last colon: "core:path:default"
      // gives manifest "core:path" and set "default". A member without a colon stays in the
      // current manifest.
      auto colon = member.rfind(':');
      if (colon != std::string::npos)
        expand_into(manifests, std::string_view(member).substr(0, colon), std::string_view(member).substr(colon + 1),
                    out, depth + 1);
      else
        expand_into(manifests, manifest_key, member, out, depth + 1);
    }
    return;
  }
  // Only allowed_commands is read, so expanding a deny permission adds nothing.
  auto pit = manifest.permissions.find(set_id);
  if (pit == manifest.permissions.end())
    throw std::out_of_range("unknown permission " + std::string(manifest_key) + ":" + std::string(set_id));
  for (const std::string& command : pit->second.allowed_commands) {
    std::string full = full_command_name(manifest_key, command);
    bool seen = false;
    // A linear search keeps out free of duplicates and in first-seen order, at quadratic cost for
    // large sets.
    for (const auto& c : out) seen = seen || c == full;
    if (!seen) out.push_back(std::move(full));
  }
}

}  // namespace

// "__app-acl__" commands keep their bare name. Other keys lose a leading "core:" and become plugin
// names: ("core:window", "set_title") gives "plugin:window|set_title", and ("log", "log") gives
// "plugin:log|log".
std::string full_command_name(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == "__app-acl__") return std::string(command);
  std::string_view group = manifest_key;
  if (group.substr(0, 5) == "core:") group.remove_prefix(5);
  std::string out = "plugin:";
  out += group;
  out += '|';
  out += command;
  return out;
}

// For example, (table, "core", "default") walks core's default set into each group's default set
// and yields names such as "plugin:path|resolve_directory". Errors propagate as std::out_of_range.
std::vector<std::string> expand_set(const ManifestTable& manifests, std::string_view manifest_key,
                                    std::string_view set_id) {
  std::vector<std::string> out;
  expand_into(manifests, manifest_key, set_id, out, 0);
  return out;
}

ManifestTable build_manifests() {
  const std::vector<const char*> app_defaults = {
      "version",          "name",           "framework_version", "identifier",
      "bundle_type",      "register_listener", "remove_listener", "supports_multiple_windows"};
  // The app, webview and window lists start with their defaults and append the rest, so each
  // default set is an ordered subset of its group's commands.
  std::vector<const char*> app_all = app_defaults;
  for (const char* c : {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
                        "remove_data_store", "set_app_theme", "set_dock_visibility", "exit"})
    app_all.push_back(c);

  // Groups whose every command is in the default set pass the same list twice below.
  const std::vector<const char*> event_all = {"listen", "unlisten", "emit", "emit_to"};
  const std::vector<const char*> image_all = {"new", "from_bytes", "from_path", "rgba", "size"};
  const std::vector<const char*> menu_all = {
      "new",       "append",        "prepend",     "insert",           "remove",          "remove_at",
      "items",     "get",           "popup",       "create_default",   "set_as_app_menu", "set_as_window_menu",
      "text",      "set_text",      "is_enabled",  "set_enabled",      "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};
  const std::vector<const char*> path_all = {"resolve_directory", "resolve", "normalize",   "join",
                                             "dirname",           "extname", "basename",    "is_absolute"};
  const std::vector<const char*> resources_all = {"close"};
  const std::vector<const char*> tray_all = {
      "new",           "get_by_id",         "remove_by_id",         "set_icon",
      "set_menu",      "set_tooltip",       "set_title",            "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};

  const std::vector<const char*> webview_defaults = {"get_all_webviews", "webview_position", "webview_size",
                                                     "internal_toggle_devtools"};
  std::vector<const char*> webview_all = webview_defaults;
  for (const char* c : {"create_webview", "create_webview_window", "webview_close", "webview_hide", "webview_show",
                        "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
                        "set_webview_background_color", "set_webview_auto_resize", "reparent",
                        "clear_all_browsing_data", "print"})
    webview_all.push_back(c);

  const std::vector<const char*> window_defaults = {
      "get_all_windows", "scale_factor",    "inner_position",  "outer_position",     "inner_size",
      "outer_size",      "is_fullscreen",   "is_minimized",    "is_maximized",       "is_focused",
      "is_decorated",    "is_resizable",    "is_maximizable",  "is_minimizable",     "is_closable",
      "is_visible",      "is_enabled",      "title",           "current_monitor",    "primary_monitor",
      "monitor_from_point", "available_monitors", "cursor_position", "theme",         "is_always_on_top",
      "activity_name",   "scene_identifier", "internal_toggle_maximize"};
  std::vector<const char*> window_all = window_defaults;
  for (const char* c :
       {"create",           "center",               "request_user_attention", "set_enabled",
        "set_resizable",    "set_maximizable",      "set_minimizable",        "set_closable",
        "set_title",        "maximize",             "unmaximize",             "toggle_maximize",
        "minimize",         "unminimize",           "show",                   "hide",
        "close",            "destroy",              "set_decorations",        "set_shadow",
        "set_effects",      "set_always_on_top",    "set_always_on_bottom",   "set_content_protected",
        "set_size",         "set_min_size",         "set_max_size",           "set_size_constraints",
        "set_position",     "set_fullscreen",       "set_simple_fullscreen",  "set_focus",
        "set_focusable",    "set_skip_taskbar",     "set_cursor_grab",        "set_cursor_visible",
        "set_cursor_icon",  "set_cursor_position",  "set_ignore_cursor_events", "start_dragging",
        "start_resize_dragging", "set_progress_bar", "set_badge_count",       "set_badge_label",
        "set_overlay_icon", "set_icon",             "set_visible_on_all_workspaces", "set_title_bar_style",
        "set_theme",        "set_background_color", "internal_toggle_fullscreen"})
    window_all.push_back(c);

  // Entries without a fourth value keep has_default true. "__app-acl__" gets no default set.
  // "core" has no commands, so its manifest starts with no permissions and an empty default set.
  const std::vector<GroupSpec> groups = {
      {"__app-acl__", {"close_form", "forget_form_session", "inject_form", "open_address", "open_form", "page_message"}, {}, false},
      {"core", {}, {}, true},
      {"core:app", app_all, app_defaults},
      {"core:event", event_all, event_all},
      {"core:image", image_all, image_all},
      {"core:menu", menu_all, menu_all},
      {"core:path", path_all, path_all},
      {"core:resources", resources_all, resources_all},
      {"core:tray", tray_all, tray_all},
      {"core:webview", webview_all, webview_defaults},
      {"core:window", window_all, window_defaults},
      {"log", {"log"}, {"log"}},
  };

  ManifestTable table;
  // emplace adds each group once. The core entry's empty default set is then overwritten, with
  // members in the manifest:set form that expand_into splits at the last colon.
  for (const GroupSpec& g : groups) table.emplace(g.key, make_manifest(g));
  // The core manifest has no commands; its default set gathers the groups' sets.
  table["core"].default_set = PermissionSet{
      "default",
      "",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
       "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}};
  return table;
}

}  // namespace quillory::config
