/*
 * Checks the configuration that build_app_context assembles: identity, the settings of the single
 * main window, build and packaging values, package metadata, the decoded default icon and the
 * command authority. Also covers icon-loading failure, the icon size default and semantic version
 * parsing.
 */
#include <quillory/config/app_context.h>

#include <gtest/gtest.h>

namespace qc = quillory::config;

namespace {

TEST(AppContext, IdentityWindowAndSettings) {
  // Every value checked below comes out of build_app_context even with an empty asset table.
  qc::AppContext ctx = qc::build_app_context(qc::AssetTable{});
  const qc::Config& c = ctx.config;
  EXPECT_EQ(c.identity.product_name, "Quillory");
  EXPECT_EQ(c.identity.version, "0.5.1");
  EXPECT_EQ(c.identity.identifier, "com.quillorybenefits.app");

  ASSERT_EQ(c.windows.size(), 1u);
  const qc::WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quillory");
  EXPECT_EQ(w.width, 480);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 380);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_TRUE(w.center);
  // Thirteen window flags that must be on, then eleven that must be off; a failure here does not
  // say which flag differed.
  for (bool on : {w.create, w.visible, w.focus, w.focusable, w.decorations, w.shadow, w.resizable, w.maximizable,
                  w.minimizable, w.closable, w.drag_drop_enabled, w.allow_link_preview, w.general_autofill_enabled})
    EXPECT_TRUE(on);
  for (bool off : {w.fullscreen, w.transparent, w.maximized, w.always_on_top, w.always_on_bottom, w.devtools,
                   w.incognito, w.skip_taskbar, w.content_protected, w.prevent_overflow, w.use_https_scheme})
    EXPECT_FALSE(off);
  EXPECT_FALSE(w.theme);
  EXPECT_EQ(w.scroll_bar_style, "default");

  EXPECT_FALSE(c.security.content_security_policy);
  EXPECT_EQ(c.build.dev_url.href(), "http://localhost:8081/");
  EXPECT_EQ(c.build.frontend_dist, "../dist");
  EXPECT_EQ(c.packaging_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(c.plugins.empty());

  EXPECT_EQ(ctx.package.name, "Quillory");
  EXPECT_EQ(ctx.package.version, (qc::SemanticVersion{0, 5, 1, "", ""}));
  EXPECT_EQ(ctx.package.authors, "Quillory Benefits");
  EXPECT_EQ(ctx.package.description, "Quillory benefits portal, Windows desktop");
  EXPECT_EQ(ctx.package.package_name, "app");

  ASSERT_TRUE(ctx.default_window_icon);
  EXPECT_EQ(ctx.default_window_icon->width, 32);
  EXPECT_EQ(ctx.default_window_icon->height, 32);
  // Four bytes per RGBA pixel: 32 × 32 × 4 = 4096 bytes.
  EXPECT_EQ(ctx.default_window_icon->rgba.size(), 32u * 32u * 4u);

  // These agree with the access tests: 98 granted commands and 12 manifests.
  EXPECT_EQ(ctx.authority.allowed.size(), 98u);
  EXPECT_EQ(ctx.authority.manifests.size(), 12u);
}

TEST(AppContext, IconThatCannotBeLoadedIsWarnedOnStandardError) {
  // The PNG signature followed by four zero bytes is too short to hold an image, so loading fails
  // with an error text.
  const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  qc::IconLoadResult r = qc::load_icon(broken, sizeof broken, 32);
  ASSERT_FALSE(r.icon);
  ASSERT_FALSE(r.error.empty());
  // load_icon_or_warn must return no icon and print exactly one line: the fixed prefix, then the
  // load error.
  testing::internal::CaptureStderr();
  std::optional<qc::Icon> icon = qc::load_icon_or_warn(r);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(icon);
  EXPECT_EQ(err, "failed to load the default window icon from the application icon resource: " + r.error + "\n");
  // Zero or negative sizes fall back to 32; positive sizes are kept.
  EXPECT_EQ(qc::standard_icon_size(0), 32);
  EXPECT_EQ(qc::standard_icon_size(-4), 32);
  EXPECT_EQ(qc::standard_icon_size(48), 48);
}

// Versions need three numeric parts without leading zeros; '-' must be followed by a pre-release
// part.
TEST(SemanticVersion, ParsesAndRefuses) {
  struct {
    const char* text;
    std::optional<qc::SemanticVersion> v;
  } cases[] = {
      {"0.5.1", qc::SemanticVersion{0, 5, 1, "", ""}},
      {"1.2.3-rc.1+build.7", qc::SemanticVersion{1, 2, 3, "rc.1", "build.7"}},
      {"1.2", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qc::parse_semantic_version(c.text), c.v) << c.text;
}

}  // namespace
