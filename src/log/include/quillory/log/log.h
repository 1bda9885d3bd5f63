// Process-wide logging facility: one logger with a level filter and its outputs
// (standard output, a size-capped log file), installed once by the shell.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace quillory::log {

enum class Level { Off, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE"; "OFF" for Level::Off.
std::string_view level_name(Level level);

// True when a record at `level` would be written: the process-wide maximum
// level is at least `level`. Off until a logger is installed.
bool enabled(Level level);

// Longest message a record keeps, in bytes: a tenth of the file's default cap,
// so that no one record can fill the file and wipe the records before it.
inline constexpr std::size_t kMaxMessageBytes = 4000;

// Writes one record through the installed logger (nothing when none is
// installed or the level is filtered out). File and line travel with the
// record but are not part of the printed line. A message longer than
// kMaxMessageBytes is cut there (never inside a character) and ends with
// "… (N bytes)", N being the whole message's length.
void write(Level level, std::string_view target, std::string_view message, const char* file, int line);

// One log line without its line break: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", UTC.
std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message);

// Default size cap of the log file in bytes.
inline constexpr std::uint64_t kDefaultFileCap = 40000;
static_assert(kMaxMessageBytes * 10 <= kDefaultFileCap);

// The log file: opened for appending, its size taken from its length, and
// deleted and begun afresh at the cap. Not thread-safe on its own; the logger
// calls it under its lock.
class LogFile {
 public:
  // Opens (creates) the file; a file already at or past the cap is deleted and
  // begun afresh. Gives an error text on failure.
  static std::optional<std::string> open(const std::filesystem::path& path, std::uint64_t cap,
                                         std::unique_ptr<LogFile>& out);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes `text` whole (line and line break). When the file is not empty and
  // the text would take it past the cap, the file is deleted and begun afresh
  // first. Gives an error text when the write fails.
  std::optional<std::string> write(std::string_view text);

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  LogFile(std::filesystem::path path, std::uint64_t cap) : path_(std::move(path)), cap_(cap) {}
  std::optional<std::string> reopen_empty();

  std::filesystem::path path_;
  std::uint64_t cap_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Builds the process-wide logger with the facility's defaults (line format,
// 40000-byte file cap with delete-and-begin-afresh, UTC timestamps) and installs it.
class Builder {
 public:
  Builder() = default;

  Builder& level(Level level);
  // Adds standard output as the next output.
  Builder& stdout_output();
  // Adds the file "<product_name>.log" in `directory` as the next output; the
  // directory is created with its parents when the logger is installed.
  Builder& file_output(std::filesystem::path directory, std::string product_name);
  Builder& file_cap(std::uint64_t bytes);

  // Installs the logger process-wide and sets the maximum level. Gives an error
  // text when the directory cannot be created, the file cannot be opened or a
  // logger is already installed; nothing is installed then.
  std::optional<std::string> install();

 private:
  struct FileSpec {
    std::filesystem::path directory;
    std::string product_name;
  };
  Level level_ = Level::Info;
  std::uint64_t cap_ = kDefaultFileCap;
  std::vector<std::optional<FileSpec>> outputs_;  // nullopt = standard output
};

// Test support: removes the installed logger (closing its file) and sets the
// maximum level back to Off.
void reset_for_tests();

}  // namespace quillory::log

// Logs a record when its level is enabled; formats the message only then.
#define QLOG(level, target, ...)                                                              \
  do {                                                                                        \
    if (::quillory::log::enabled(level)) {                                                    \
      ::quillory::log::write((level), (target), ::fmt::format(__VA_ARGS__), __FILE__, __LINE__); \
    }                                                                                         \
  } while (0)
