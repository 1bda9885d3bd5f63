/*
 * Keeps each account's form-window cookies in a JSON file of its own and hands them to the window
 * that opens for that account. begin reads the file through read_kept_session, which turns each
 * entry back into a cookie with from_json. It also gives the window a callback that writes every
 * change through write_kept_session, to_json and replace_file. begin and forget share writer_ and
 * turns_: each call takes a new turn, and a callback writes only while its turn is still the
 * account's, so a later begin or a forget silences every earlier window.
 */
#include <quillory/shell/form_sessions.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <digest.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::shell {

namespace fs = std::filesystem;
using framework::Cookie;

namespace {

// The cookie's SameSite value, cast to int, indexes this array in to_json, and from_json searches
// it, so this order is the file's only mapping between the text and the value.
constexpr std::string_view kSameSite[] = {"none", "lax", "strict"};

nlohmann::json to_json(const Cookie& cookie) {
  nlohmann::json out = {{"name", cookie.name},
                        {"value", cookie.value},
                        {"domain", cookie.domain},
                        {"path", cookie.path},
                        {"secure", cookie.secure},
                        {"httpOnly", cookie.http_only},
                        {"sameSite", kSameSite[static_cast<int>(cookie.same_site)]}};
  // A cookie without an expiry gets no "expires" key; from_json reads that back as none, and
  // read_kept_session never drops such a cookie as expired.
  if (cookie.expires) out["expires"] = *cookie.expires;
  return out;
}

// A cookie as its file holds it; none when an entry is not one.
std::optional<Cookie> from_json(const nlohmann::json& entry) {
  // Anything but an object, such as a bare string in the list, is no cookie; read_kept_session
  // skips it and keeps the other entries.
  if (!entry.is_object()) return std::nullopt;
  Cookie cookie;
  for (auto [name, field] : {std::pair{"name", &cookie.name}, std::pair{"value", &cookie.value},
                             std::pair{"domain", &cookie.domain}, std::pair{"path", &cookie.path}}) {
    auto it = entry.find(name);
    // Each of the four text fields must be present and a string, or the whole entry is refused.
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  if (auto it = entry.find("expires"); it != entry.end()) {
    // A missing "expires" leaves the cookie without one, but a present value that is not an
    // integer, such as 1.5 or "soon", refuses the entry.
    if (!it->is_number_integer()) return std::nullopt;
    cookie.expires = it->get<std::int64_t>();
  }
  // Only a true boolean sets a flag: a missing key, false, or the text "true" all leave it unset.
  auto flag = [&](const char* name) {
    auto it = entry.find(name);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
  };
  cookie.secure = flag("secure");
  cookie.http_only = flag("httpOnly");
  // An unknown or non-text sameSite keeps the Cookie's default value.
  if (auto it = entry.find("sameSite"); it != entry.end() && it->is_string()) {
    for (int i = 0; i < 3; ++i)
      if (*it == kSameSite[i]) cookie.same_site = static_cast<Cookie::SameSite>(i);
  }
  return cookie;
}

// Reads errno while formatting, so it must run right after the failing call, before anything else
// can change errno.
std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// The folder, made when missing, and opened to the user alone.
std::optional<std::string> private_folder(const fs::path& folder) {
  std::error_code error;
  // Only the parent tree is made here; mkdir below makes the folder itself so that its mode can be
  // given.
  fs::create_directories(folder.parent_path(), error);
  if (error) return fmt::format("the app's data folder could not be made: {}", error.message());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_error("the sessions' folder could not be made");
  // mkdir's mode is reduced by the umask, and an existing folder keeps whatever mode it had, so
  // the mode is set again either way.
  if (chmod(folder.c_str(), 0700) != 0) return system_error("the sessions' folder could not be closed to others");
  return std::nullopt;
}

// The file a session's new text is written to before it takes the session's name.
fs::path staging_file(const fs::path& file) {
  // For "ab.json" this gives ".ab.json.new" in the same folder, so the later rename stays within
  // one folder.
  std::string name = ".";
  name += file.filename().string();
  name += ".new";
  return file.parent_path() / name;
}

// Writes `text` whole to `file`, readable by the user alone, through a file beside
// it that then takes its name: a reader, or a start after any end of the app,
// finds the old text or the new, never a part.
std::optional<std::string> replace_file(const fs::path& file, const std::string& text) {
  const fs::path next = staging_file(file);
  // O_NOFOLLOW refuses a link standing at the staging name, and O_TRUNC drops text left by an
  // earlier write that did not finish.
  int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return system_error("the session could not be written");
  // An existing staging file keeps its own mode through open, and a new one's mode is reduced by
  // the umask, so the mode is set to 0600 here.
  bool ok = fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A write cut short by a signal is tried again; a write of zero bytes or a failure ends the
    // loop with ok false.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The text reaches the disk before the rename, so the session's name never points at data still
  // only in memory.
  ok = ok && fsync(fd) == 0;
  std::optional<std::string> error;
  if (!ok) error = system_error("the session could not be written");
  close(fd);
  // rename swaps the old file for the new in one step, and it runs only when every byte was
  // written and synced.
  if (!error && rename(next.c_str(), file.c_str()) != 0) error = system_error("the session could not be put in place");
  if (error) {
    // On any failure the staging file is removed, and the old session file stays as it was.
    unlink(next.c_str());
    return error;
  }
  // The new name itself reaches the disk.
  if (int dir = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    // Failures here are not reported, since the new file already holds the session's name.
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_account_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxAccountKeyBytes)
    return fmt::format("the account key must be 1 to {} bytes long", kMaxAccountKeyBytes);
  // Bytes above 0x7f pass, so UTF-8 keys are accepted, while a tab (0x09) or DEL (0x7f) is
  // refused.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f) return std::string("the account key has a control character");
  }
  return std::nullopt;
}

fs::path form_sessions_folder(std::string_view identifier) { return data_directory(identifier) / "form-sessions"; }

fs::path form_session_file(const fs::path& folder, std::string_view account) {
  std::string name;
  // Each digest byte becomes two lowercase hex digits, so the file name never carries the key's
  // own characters.
  for (std::uint8_t byte : tools::sha256(account)) name += fmt::format("{:02x}", byte);
  return folder / (name + ".json");
}

KeptSession read_kept_session(const fs::path& file) {
  KeptSession kept;
  // With O_NOFOLLOW, a link at the session's name fails to open and gives an error instead of its
  // target's text.
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A missing file is no error: the account simply has no kept session yet.
    if (errno != ENOENT) kept.error = system_error("the kept session could not be opened");
    return kept;
  }
  // The buffer holds one byte more than the limit, so a file of exactly kMaxKeptSessionBytes
  // passes and any larger file fills the buffer and is refused below.
  std::string text(kMaxKeptSessionBytes + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    ssize_t n = read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) kept.error = system_error("the kept session could not be read");
    // A read of 0 is the file's end; a failure has already set the error.
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
    if (size == text.size()) break;
  }
  close(fd);
  if (kept.error) return kept;
  if (size > kMaxKeptSessionBytes) {
    kept.error = fmt::format("the kept session is larger than {} bytes", kMaxKeptSessionBytes);
    return kept;
  }
  text.resize(size);
  // Parsing with exceptions off gives a discarded value for text that is not JSON, which the next
  // check refuses.
  auto json = nlohmann::json::parse(text, nullptr, false);
  auto list = json.is_object() ? json.find("cookies") : json.end();
  if (json.is_discarded() || !json.is_object() || list == json.end() || !list->is_array()) {
    kept.error = std::string("the kept session is not in the form this app writes");
    return kept;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  for (const auto& entry : *list) {
    auto cookie = from_json(entry);
    // A cookie whose expiry is at or before now, in seconds since the epoch, is left out: expires
    // 100 read at now 100 is dropped.
    if (cookie && (!cookie->expires || *cookie->expires > now)) kept.cookies.push_back(std::move(*cookie));
  }
  return kept;
}

std::optional<std::string> write_kept_session(const fs::path& file, const std::vector<Cookie>& cookies) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& cookie : cookies) list.push_back(to_json(cookie));
  // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing, so a
  // cookie with odd bytes is still written.
  std::string text = nlohmann::json{{"cookies", std::move(list)}}.dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace);
  // This check runs before any folder is made, so an oversized session leaves the disk untouched
  // and the old file in place.
  if (text.size() > kMaxKeptSessionBytes)
    return fmt::format("the session is larger than {} bytes", kMaxKeptSessionBytes);
  if (auto error = private_folder(file.parent_path())) return error;
  return replace_file(file, text);
}

framework::OwnSession FormSessions::begin(const fs::path& folder, const std::string& account) {
  // Each begin takes a turn greater than any before it, so the new window becomes the account's
  // only writer.
  const std::uint64_t turn = ++turns_;
  writer_[account] = turn;
  const fs::path file = form_session_file(folder, account);
  KeptSession kept = read_kept_session(file);
  if (kept.error) QLOG(log::Level::Warn, kLogTarget, "the form window opens without its kept session: {}", *kept.error);
  framework::OwnSession session;
  session.cookies = std::move(kept.cookies);
  // The callback checks the account's current turn at each call, so once a later begin or a forget
  // replaces its turn, it writes nothing.
  session.changed = [this, file, account, turn](std::vector<Cookie> cookies) {
    auto it = writer_.find(account);
    if (it == writer_.end() || it->second != turn) return;
    if (auto error = write_kept_session(file, cookies))
      QLOG(log::Level::Error, kLogTarget, "the form window's session could not be kept: {}", *error);
  };
  return session;
}

std::optional<std::string> FormSessions::forget(const fs::path& folder, const std::string& account) {
  // Takes a fresh turn that no window holds, so every earlier callback stops writing before the
  // file is removed.
  writer_[account] = ++turns_;
  const fs::path file = form_session_file(folder, account);
  std::optional<std::string> error;
  // The staging file goes too; a missing file is not a failure, and only the first real failure is
  // returned.
  for (const fs::path& path : {file, staging_file(file)}) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT && !error)
      error = system_error("the form window's session could not be removed");
  }
  return error;
}

FormSessions& form_sessions() {
  // Made on first use and kept until the process ends, since the callbacks begin returns hold a
  // pointer to it.
  static FormSessions sessions;
  return sessions;
}

}  // namespace quillory::shell
