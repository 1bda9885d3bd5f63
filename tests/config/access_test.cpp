/*
 * Tests check_command_access, which decides from a command name, a window label and a page address
 * whether a call is allowed, using the grant table that build_command_authority builds and the
 * manifests that build_manifests produces. The parameterised cases cover which window and which
 * page origin each command accepts, including pages whose host only resembles an allowed one. The
 * other tests pin the grant counts and order for each command, the manifests' permission names,
 * and how default sets expand. All tests share one authority that is built on first use.
 */
#include <quillory/config/access.h>
#include <quillory/config/manifest.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

namespace qc = quillory::config;

namespace {

// Built on the first call and reused by every later test, because a function-local static is
// initialised only once.
const qc::CommandAuthority& authority() {
  static const qc::CommandAuthority a = qc::build_command_authority();
  return a;
}

constexpr const char* kLocal = "quillory://localhost/pip-form";
constexpr const char* kGov = "https://apply-for-pip.service.gov.uk/eligibility/check-if-eligible";
constexpr const char* kBackend = "https://api.quillorybenefits.app/x";

struct AccessCase {
  const char* what;
  const char* command;
  const char* window;
  const char* page;
  bool allowed;
  std::size_t grants;  // how many grants admit an allowed call
};

class AccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessTest, AllowsOrRefuses) {
  const AccessCase& c = GetParam();
  // The case's window label is passed in both label positions, followed by the page address.
  qc::AccessDecision d = qc::check_command_access(authority(), c.command, c.window, c.window, c.page);
  EXPECT_EQ(d.allowed, c.allowed) << c.what;
  // An allowed call reports the grants that admitted it and no error; a refused call reports no
  // grants and a fixed message naming the command, such as "Command open_form not allowed by ACL".
  if (c.allowed) {
    EXPECT_EQ(d.grants.size(), c.grants) << c.what;
    EXPECT_TRUE(d.error.empty()) << c.what;
  } else {
    EXPECT_TRUE(d.grants.empty()) << c.what;
    EXPECT_EQ(d.error, std::string("Command ") + c.command + " not allowed by ACL") << c.what;
  }
}

// page_message admits form pages only on the listed hosts: https on port 443 (written or not),
// http on port 80 or 4100, but not 8080, and never a host that merely ends or begins with an
// allowed name.
INSTANTIATE_TEST_SUITE_P(
    Grants, AccessTest,
    testing::Values(
        // The form-window commands belong to the program's own pages in main.
        AccessCase{"open from main", "open_form", "main", kLocal, true, 1},
        AccessCase{"close from main root", "close_form", "main", "quillory://localhost/", true, 1},
        AccessCase{"inject from main", "inject_form", "main", kLocal, true, 1},
        AccessCase{"open from own page in form", "open_form", "form", kLocal, false, 0},
        AccessCase{"close from own page in form", "close_form", "form", kLocal, false, 0},
        AccessCase{"inject from gov page in form", "inject_form", "form", kGov, false, 0},
        AccessCase{"open from remote page in main", "open_form", "main", "https://evil.example/", false, 0},
        AccessCase{"open from gov page in main", "open_form", "main", kGov, false, 0},
        AccessCase{"lookalike own host in main", "open_form", "main", "quillory://localhost.evil.com/", false, 0},
        AccessCase{"own scheme on another port", "open_form", "main", "quillory://localhost:1/", false, 0},
        AccessCase{"http localhost is not own", "open_form", "main", "http://localhost/", false, 0},
        AccessCase{"unparsable page in main", "open_form", "main", "", false, 0},
        AccessCase{"unknown window", "open_form", "other", kLocal, false, 0},
        // Opening an address for the claimant: only the program's own pages in main.
        AccessCase{"open address from main", "open_address", "main", kLocal, true, 1},
        AccessCase{"open address from own page in form", "open_address", "form", kLocal, false, 0},
        AccessCase{"open address from gov page in form", "open_address", "form", kGov, false, 0},
        AccessCase{"open address from remote page in main", "open_address", "main", "https://evil.example/", false, 0},
        AccessCase{"forget form session from main", "forget_form_session", "main", kLocal, true, 1},
        AccessCase{"forget form session from own page in form", "forget_form_session", "form", kLocal, false, 0},
        AccessCase{"forget form session from gov page in form", "forget_form_session", "form", kGov, false, 0},
        // page_message belongs to the window form.
        AccessCase{"page message from main", "page_message", "main", kLocal, false, 0},
        AccessCase{"page message own page in form", "page_message", "form", kLocal, true, 1},
        AccessCase{"page message gov https", "page_message", "form", kGov, true, 1},
        AccessCase{"page message gov explicit 443", "page_message", "form", "https://x.gov.uk:443/", true, 1},
        AccessCase{"page message gov other port", "page_message", "form", "https://x.gov.uk:8443/", false, 0},
        AccessCase{"page message bare gov domain", "page_message", "form", "https://gov.uk/", false, 0},
        AccessCase{"page message gov lookalike", "page_message", "form", "https://x.gov.uk.evil.com/", false, 0},
        AccessCase{"page message gov in user info", "page_message", "form", "https://gov.uk@evil.com/", false, 0},
        AccessCase{"page message backend host", "page_message", "form", kBackend, true, 1},
        AccessCase{"page message http 80", "page_message", "form", "http://127.0.0.1/sandbox", true, 1},
        AccessCase{"page message http 4100", "page_message", "form", "http://127.0.0.1:4100/sandbox", true, 1},
        AccessCase{"page message http 8080", "page_message", "form", "http://127.0.0.1:8080/", false, 0},
        AccessCase{"page message https elsewhere", "page_message", "form", "https://evil.example/", false, 0},
        AccessCase{"page message file page", "page_message", "form", "file:///etc/passwd", false, 0},
        // Framework defaults: local in main, local and remote in form.
        AccessCase{"listen from main", "plugin:event|listen", "main", kLocal, true, 1},
        AccessCase{"unlisten from main", "plugin:event|unlisten", "main", kLocal, true, 1},
        AccessCase{"listen from gov page in form", "plugin:event|listen", "form", kGov, true, 1},
        AccessCase{"listen from remote page in main", "plugin:event|listen", "main", kGov, false, 0},
        AccessCase{"window close has no grant", "plugin:window|close", "main", kLocal, false, 0},
        AccessCase{"window set_size has no grant", "plugin:window|set_size", "form", kLocal, false, 0},
        AccessCase{"webview create has no grant", "plugin:webview|create_webview_window", "main", kLocal, false,
                   0},
        // The logging facility's command is granted nowhere.
        AccessCase{"log from main", "plugin:log|log", "main", kLocal, false, 0},
        AccessCase{"log from form", "plugin:log|log", "form", "http://127.0.0.1:4100/", false, 0},
        // Names are exact.
        AccessCase{"misspelt command", "open_from", "main", kLocal, false, 0},
        AccessCase{"wrong case", "Open_Form", "main", kLocal, false, 0},
        AccessCase{"group without plugin prefix", "event|listen", "main", kLocal, false, 0},
        AccessCase{"empty command", "", "main", kLocal, false, 0}),
    [](const testing::TestParamInfo<AccessCase>& info) {
      // gtest needs parameter names made of letters, digits and underscores, so every other
      // character becomes '_': "open from main" gives "open_from_main".
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The totals follow from the parts checked below: 5 shell commands with one grant each,
// page_message with five, and 92 framework commands with six make 98 commands and 5 + 5 + 552 =
// 562 grants.
TEST(GrantTable, TotalsAndOrder) {
  const auto& allowed = authority().allowed;
  std::size_t grants = 0;
  for (const auto& [name, list] : allowed) grants += list.size();
  EXPECT_EQ(allowed.size(), 98u);
  EXPECT_EQ(grants, 562u);
  EXPECT_TRUE(authority().denied.empty());
  EXPECT_TRUE(authority().has_app_manifest);

  // Shell commands: one grant (main, local) or five (form).
  for (const char* name : {"close_form", "forget_form_session", "inject_form", "open_address", "open_form"}) {
    const auto& list = allowed.at(name);
    ASSERT_EQ(list.size(), 1u) << name;
    // Each shell command's single grant is for the program's own pages (Local) in the window
    // labelled main.
    EXPECT_EQ(list[0].context.kind, qc::GrantContext::Kind::Local);
    EXPECT_EQ(list[0].window_patterns.at(0).source(), "main");
  }
  const auto& page = allowed.at("page_message");
  ASSERT_EQ(page.size(), 5u);
  // page_message's five form grants in order: an empty pattern source, then four URL patterns;
  // none of them has a webview pattern or a scope.
  const char* form_sources[] = {"", "https://*.gov.uk/*", "https://*.quillorybenefits.app/*", "http://*/*",
                                "http://*:4100/*"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(page[i].context.pattern_source, form_sources[i]);
    EXPECT_EQ(page[i].window_patterns.at(0).source(), "form");
    EXPECT_TRUE(page[i].webview_patterns.empty());
    EXPECT_FALSE(page[i].scope_id);
  }
  // Every framework command has main's grant then form's five, and the
  // groups' counts are those of the default sets.
  std::map<std::string, int> per_group;
  for (const auto& [name, list] : allowed) {
    // rfind at position 0 tests for the "plugin:" prefix; commands without it are the shell
    // commands checked above.
    if (name.rfind("plugin:", 0) != 0) continue;
    // Takes the group between the seven-character "plugin:" prefix and '|', so
    // "plugin:window|close" gives "window".
    per_group[name.substr(7, name.find('|') - 7)]++;
    ASSERT_EQ(list.size(), 6u) << name;
    EXPECT_EQ(list[0].window_patterns.at(0).source(), "main") << name;
    EXPECT_EQ(list[1].window_patterns.at(0).source(), "form") << name;
  }
  // These group counts sum to 92, the number of framework commands, each of which has six grants.
  std::map<std::string, int> expected = {{"app", 8},  {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
                                         {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_group, expected);
  // These two commands have no entry in the table at all, not merely an empty list.
  EXPECT_FALSE(allowed.count("plugin:log|log"));
  EXPECT_FALSE(allowed.count("plugin:window|internal_toggle_fullscreen"));
}

TEST(Manifests, KeysPermissionsAndDefaultSets) {
  const qc::ManifestTable m = qc::build_manifests();
  std::vector<std::string> keys;
  // The expected keys are in byte order: '_' sorts before lowercase letters, so "__app-acl__"
  // comes first.
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
                                            "core:window", "log"}));

  // Two permissions per command, one command each, named after it.
  std::map<std::string, std::size_t> commands = {
      {"__app-acl__", 6}, {"core", 0},  {"core:app", 16},  {"core:event", 4},    {"core:image", 5},   {"core:menu", 22},
      {"core:path", 8},   {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 18}, {"core:window", 79}, {"log", 1}};
  // Each command gives one allow- and one deny- permission, so a manifest holds twice its command
  // count (79 window commands give 158 permissions), and each permission names exactly one
  // command.
  for (const auto& [key, manifest] : m) {
    EXPECT_EQ(manifest.permissions.size(), 2 * commands.at(key)) << key;
    EXPECT_TRUE(manifest.sets.empty()) << key;
    for (const auto& [id, p] : manifest.permissions) {
      EXPECT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u) << id;
      const bool allow = id.rfind("allow-", 0) == 0;
      const std::string& command = allow ? p.allowed_commands.at(0) : p.denied_commands.at(0);
      // The id is the prefix plus the command with underscores turned into dashes: page_message
      // gives "allow-page-message".
      std::string expected = (allow ? "allow-" : "deny-") + command;
      for (char& c : expected) c = c == '_' ? '-' : c;
      EXPECT_EQ(id, expected);
    }
  }
  EXPECT_FALSE(m.at("__app-acl__").default_set);
  EXPECT_EQ(m.at("log").default_set->members, std::vector<std::string>{"allow-log"});
  EXPECT_EQ(m.at("core").default_set->members.size(), 9u);

  // The core default set expands to the 92 framework defaults, in set order.
  auto core = qc::expand_set(m, "core", "default");
  EXPECT_EQ(core.size(), 92u);
  EXPECT_EQ(std::set<std::string>(core.begin(), core.end()).size(), 92u);
  EXPECT_EQ(core.front(), "plugin:path|resolve_directory");
  EXPECT_EQ(core.back(), "plugin:tray|set_show_menu_on_left_click");
  EXPECT_EQ(qc::expand_set(m, "__app-acl__", "allow-page-message"), std::vector<std::string>{"page_message"});
  EXPECT_EQ(qc::expand_set(m, "log", "default"), std::vector<std::string>{"plugin:log|log"});
  // A deny- permission contributes no allowed command, so its expansion is empty.
  EXPECT_TRUE(qc::expand_set(m, "__app-acl__", "deny-open-form").empty());
  // The app manifest has no default set and core:nope is not a key, so both lookups throw
  // std::out_of_range.
  EXPECT_THROW(qc::expand_set(m, "__app-acl__", "default"), std::out_of_range);
  EXPECT_THROW(qc::expand_set(m, "core:nope", "default"), std::out_of_range);
}

}  // namespace
