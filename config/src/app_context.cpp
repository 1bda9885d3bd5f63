// Builds the constant application context once at start-up: identity, the
// window `main`, build and packaging settings, package information, the
// default window icon, the permission manifests with the command grants, and
// the embedded-file table.
#include <quillory/config/app_context.h>

#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>

#include <quillory/log/log.h>

namespace quillory::config {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      if (i == start) return false;
      start = i + 1;
    } else if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') ||
                 s[i] == '-')) {
      return false;
    }
  }
  return true;
}

void warn_icon(const std::string& error) {
  const std::string text = fmt::format(fmt::runtime(kIconWarning), error);
  // The logging facility is registered only after the context exists, so the
  // warning also goes to standard error where it cannot be dropped.
  std::fprintf(stderr, "%s\n", text.c_str());
  QLOG(::quillory::log::Level::Warn, "quillory::config", "{}", text);
}

}  // namespace

std::optional<Icon> load_icon_or_warn(const IconLoadResult& loaded) {
  if (loaded.icon) return loaded.icon;
  warn_icon(loaded.error);
  return std::nullopt;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build_metadata = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build_metadata)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  auto d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto major = parse_number(text.substr(0, d1));
  auto minor = parse_number(text.substr(d1 + 1, d2 - d1 - 1));
  auto patch = parse_number(text.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

AppContext build_app_context(AssetTable assets) {
  // 1. Identity.
  Config config;
  config.identity = Identity{"Quillory", "0.5.1", "com.quillorybenefits.app"};

  // 2. The window `main`, the only configured window.
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Quillory";
  main.width = 480;
  main.height = 860;
  main.min_width = 380;
  main.min_height = 640;
  main.center = true;
  config.windows.push_back(std::move(main));

  // 3. Build settings. The development address is carried but never contacted.
  auto dev = parse_url("http://localhost:8081/");
  if (!dev.url) throw std::runtime_error("the development address does not parse: " + dev.error);
  config.build.dev_url = std::move(*dev.url);
  config.build.frontend_dist = "../dist";

  // 4. Packaging icons.
  config.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                            "icons/icon.ico"};

  // 5. The default window icon; a failure is a warning, not an error.
  std::optional<Icon> icon = load_icon_or_warn(load_default_window_icon());

  // 6. Package information.
  auto version = parse_semantic_version(config.identity.version);
  if (!version) throw std::runtime_error("the version `" + config.identity.version + "` is not a semantic version");
  PackageInfo package{config.identity.product_name, *version, "Quillory Benefits",
                      "Quillory benefits portal, Windows desktop", "app"};

  // 7-8. Manifests and command grants; a pattern that does not compile ends here.
  CommandAuthority authority;
  try {
    authority = build_command_authority();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the command grants cannot be built: ") + e.what());
  }

  // 9. Assemble.
  return AppContext{std::move(config), std::move(package), std::move(icon), std::move(assets),
                    std::move(authority)};
}

}  // namespace quillory::config
