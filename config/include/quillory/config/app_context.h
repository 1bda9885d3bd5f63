#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillory/config/access.h>
#include <quillory/config/asset_table.h>
#include <quillory/config/url.h>

namespace quillory::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// One configured window. Fields left alone keep the framework's defaults.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";
  std::optional<std::string> title;  // absent: the framework's own title
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool drag_drop_enabled = true;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  std::optional<std::string> theme;  // absent: follow the system
  std::string scroll_bar_style = "default";
  bool prevent_overflow = false;
  std::optional<std::string> user_agent;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool devtools = false;
  bool javascript_disabled = false;
  std::optional<std::string> background_color;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;
  std::vector<std::string> additional_browser_args;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;  // none
  bool isolation = false;
};

struct BuildConfig {
  Url dev_url;                // never contacted
  std::string frontend_dist;  // relative to the shell's source folder
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};
// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; empty on failure.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// A decoded icon: straight RGBA, 8 bits per channel, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct IconLoadResult {
  std::optional<Icon> icon;
  std::string error;
};
// The standard icon size; a size of zero or less counts as 32.
int standard_icon_size(int system_size = 32);
// Decodes PNG bytes and scales them to size x size.
IconLoadResult load_icon(const std::uint8_t* data, std::size_t size, int icon_size);
// The icon compiled into the executable.
IconLoadResult load_default_window_icon();
// Loads an icon for the context; on failure writes the icon warning to the
// logging facility and to standard error (the facility is not registered yet
// while the context is built) and gives nothing.
std::optional<Icon> load_icon_or_warn(const IconLoadResult& loaded);

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  std::vector<std::string> packaging_icons;
  std::vector<std::pair<std::string, std::string>> plugins;  // empty
};

struct AppContext {
  Config config;
  PackageInfo package;
  std::optional<Icon> default_window_icon;
  AssetTable assets;
  CommandAuthority authority;
};

inline constexpr std::string_view kIconWarning =
    "failed to load the default window icon from the application icon resource: {}";

// Builds the constant application context. Throws std::runtime_error with a
// clear message when a constant fails to parse or a pattern fails to compile.
AppContext build_app_context(AssetTable assets);

}  // namespace quillory::config
