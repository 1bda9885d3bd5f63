/*
 * Implements the process-wide logger. Builder::install opens each output and publishes a shared
 * Logger under g_logger_mutex, then sets the atomic maximum level. write checks that level, takes
 * its own reference to the logger, cuts and formats the record, and hands the same line to every
 * output in the order the builder added them. Each output serialises its own writes with its own
 * mutex. LogFile keeps a running byte count so it can delete and restart the file before a write
 * would pass the cap, and a failed write is reported on standard error together with the lost
 * line.
 */
#include "quillory/log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

namespace quillory::log {
namespace {

// Turns an errno value into the system's message text for the error strings built below.
std::string errno_text(int err) { return std::system_category().message(err); }

// Writes all of `text` to `fd`, retrying short writes and interruptions.
// Returns the number of bytes written and the error, if any.
std::pair<std::size_t, int> write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A short write returns fewer bytes than asked for, so the loop continues from `done` until
    // every byte is out.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // An interrupted call wrote nothing and is retried. Any other error stops the loop with the
      // count written so far, which LogFile::write adds to its size.
      if (errno == EINTR) continue;
      return {done, errno};
    }
    done += static_cast<std::size_t>(n);
  }
  return {done, 0};
}

// A lost line is reported on standard error, quoted, so that it can be told
// apart from the facility's own message.
void report_lost_line(std::string_view output, std::string_view error, std::string_view text) {
  std::string_view line = text;
  // The record's trailing line break is dropped so that the closing quote stays on the same line.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::string msg = fmt::format("quillory log: failed to write to {}: {}; lost line: \"{}\"\n", output, error, line);
  (void)write_all(STDERR_FILENO, msg);
}

// One destination of records. write_line receives the full record, including its trailing line
// break.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write_line(std::string_view text) = 0;
};

class StdoutOutput final : public Output {
 public:
  void write_line(std::string_view text) override {
    // Without this lock, records from several threads could interleave their partial writes on
    // standard output.
    std::lock_guard lock(mutex_);
    auto [done, err] = write_all(STDOUT_FILENO, text);
    if (err != 0 || done != text.size()) report_lost_line("standard output", errno_text(err), text);
  }

 private:
  std::mutex mutex_;
};

class FileOutput final : public Output {
 public:
  explicit FileOutput(std::unique_ptr<LogFile> file) : file_(std::move(file)) {}
  void write_line(std::string_view text) override {
    // The size check, any fresh start of the file and the write happen under one lock.
    std::lock_guard lock(mutex_);
    // The size check, any fresh start of the file and the write all happen under one lock.
    if (auto err = file_->write(text)) report_lost_line(file_->path().string(), *err, text);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<LogFile> file_;
};

// The outputs are fixed once the logger is installed. Only install and reset_for_tests replace the
// logger, and they replace it whole.
struct Logger {
  std::vector<std::unique_ptr<Output>> outputs;
};

// Read without the lock on every enabled() call. Off (0) turns every level off until install
// stores the builder's level.
std::atomic<int> g_max_level{static_cast<int>(Level::Off)};
std::mutex g_logger_mutex;
std::shared_ptr<Logger> g_logger;

// The returned shared pointer keeps this logger and its files alive for the rest of a write, even
// if reset_for_tests drops the global one meanwhile.
std::shared_ptr<Logger> current_logger() {
  std::lock_guard lock(g_logger_mutex);
  return g_logger;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached only for a value outside the enumerators.
  return "OFF";
}

bool enabled(Level level) {
  // Levels rise in verbosity from Error (1) to Trace (5). With the maximum at Info (3), Error,
  // Warn and Info pass, while Debug and Trace do not. Off itself is never written, whatever the
  // maximum.
  return level != Level::Off && static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed);
}

std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  // gmtime_r fills the local struct in UTC, so no shared static buffer is involved when several
  // threads format lines.
  gmtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::string stamp = fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}]", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return fmt::format("{}[{}][{}] {}", stamp, target, level_name(level), message);
}

void write(Level level, std::string_view target, std::string_view message, const char* file, int line) {
  // The source location travels with the record; the line format does not print it.
  (void)file;
  (void)line;
  if (!enabled(level)) return;
  auto logger = current_logger();
  if (!logger) return;
  std::string cut;
  if (message.size() > kMaxMessageBytes) {
    // Example: a 5000-byte message has a three-byte character at bytes 3998 to 4000. End steps
    // back from 4000 to 3998, so the record keeps the first 3998 bytes followed by "… (5000
    // bytes)".
    std::size_t end = kMaxMessageBytes;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;  // not inside a character
    cut = fmt::format("{}… ({} bytes)", message.substr(0, end), message.size());
    message = cut;
  }
  std::string text = format_line(std::chrono::system_clock::now(), target, level, message);
  // The line break is added once here, so every output and any lost-line report see the same text.
  text.push_back('\n');
  // A failed output reports its own lost line and does not stop the outputs after it.
  for (auto& out : logger->outputs) out->write_line(text);
}

// ---- LogFile ---------------------------------------------------------------

std::optional<std::string> LogFile::open(const std::filesystem::path& path, std::uint64_t cap,
                                         std::unique_ptr<LogFile>& out) {
  // The object is held in a unique_ptr from the start, so any early error return closes the
  // descriptor through the destructor.
  std::unique_ptr<LogFile> file(new LogFile(path, cap));
  // O_APPEND keeps each write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of child processes.
  file->fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file->fd_ < 0) return fmt::format("failed to open log file {}: {}", path.string(), errno_text(errno));
  struct stat st{};
  if (::fstat(file->fd_, &st) != 0) return fmt::format("failed to read log file {}: {}", path.string(), errno_text(errno));
  // The running size starts from the file's existing length, so records from earlier runs count
  // toward the cap.
  file->size_ = static_cast<std::uint64_t>(st.st_size);
  if (file->size_ >= cap) {
    if (auto err = file->reopen_empty()) return err;
  }
  out = std::move(file);
  return std::nullopt;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> LogFile::reopen_empty() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  // A file that is already gone is not an error. Because fd_ is already -1 and size_ 0, a failure
  // here leaves fd_ at -1, and the next write tries again.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
    return fmt::format("failed to delete log file {}: {}", path_.string(), errno_text(errno));
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return fmt::format("failed to create log file {}: {}", path_.string(), errno_text(errno));
  return std::nullopt;
}

std::optional<std::string> LogFile::write(std::string_view text) {
  // An empty file takes the text even when the text alone exceeds the cap. Example with cap 40000:
  // a size of 39990 plus a 20-byte line gives 40010, so the file is begun afresh and ends at 20
  // bytes.
  if ((size_ != 0 && size_ + text.size() > cap_) || fd_ < 0) {
    if (auto err = reopen_empty()) return err;
  }
  auto [done, err] = write_all(fd_, text);
  // Bytes written before a failure still count, so size_ keeps matching the file's length.
  size_ += done;
  if (err != 0) return errno_text(err);
  return std::nullopt;
}

// ---- Builder ---------------------------------------------------------------

Builder& Builder::level(Level level) {
  level_ = level;
  return *this;
}

Builder& Builder::stdout_output() {
  outputs_.emplace_back(std::nullopt);
  return *this;
}

Builder& Builder::file_output(std::filesystem::path directory, std::string product_name) {
  outputs_.emplace_back(FileSpec{std::move(directory), std::move(product_name)});
  return *this;
}

Builder& Builder::file_cap(std::uint64_t bytes) {
  cap_ = bytes;
  return *this;
}

std::optional<std::string> Builder::install() {
  // The lock is held for the whole installation, so two concurrent installs cannot both succeed.
  std::lock_guard lock(g_logger_mutex);
  if (g_logger) return std::string("a logger is already installed");
  auto logger = std::make_shared<Logger>();
  for (auto& spec : outputs_) {
    if (!spec) {
      logger->outputs.push_back(std::make_unique<StdoutOutput>());
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories(spec->directory, ec);
    // Returning here discards the partly built logger, closing any file already opened for an
    // earlier output, and leaves the global logger unset.
    if (ec) return fmt::format("failed to create log directory {}: {}", spec->directory.string(), ec.message());
    std::filesystem::path path = spec->directory / spec->product_name;
    path += ".log";
    std::unique_ptr<LogFile> file;
    if (auto err = LogFile::open(path, cap_, file)) return err;
    logger->outputs.push_back(std::make_unique<FileOutput>(std::move(file)));
  }
  g_logger = std::move(logger);
  // The level is stored only after the logger is published.
  g_max_level.store(static_cast<int>(level_), std::memory_order_relaxed);
  return std::nullopt;
}

void reset_for_tests() {
  std::lock_guard lock(g_logger_mutex);
  // The level drops to Off before the logger goes, so new records stop at enabled().
  g_max_level.store(static_cast<int>(Level::Off), std::memory_order_relaxed);
  g_logger.reset();
}

}  // namespace quillory::log
