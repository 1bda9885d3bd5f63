/*
 * Places the app's data and log folders under the user's data folder, and installs logging at Info
 * level to standard output and then to files in the log folder, given the product name.
 */
#include <cstdlib>

#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::shell {

std::filesystem::path data_directory(std::string_view identifier) {
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is set, non-empty and absolute; otherwise HOME/.local/share
  // is used, or /.local/share when there is no HOME.
  if (data_home && *data_home && std::filesystem::path(data_home).is_absolute()) {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
  }
  return base / std::string(identifier);
}

std::filesystem::path log_directory(std::string_view identifier) { return data_directory(identifier) / "logs"; }

std::optional<std::string> setup_logging(framework::App& app) {
  const auto& identity = app.context().config.identity;
  log::Builder builder;
  builder.level(log::Level::Info)
      .stdout_output()
      .file_output(log_directory(identity.identifier), identity.product_name);
  return builder.install();
}

}  // namespace quillory::shell
