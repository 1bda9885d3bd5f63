// Each account's form session, kept on this computer as a browser keeps its
// profile. The window `form` shows its pages in a web-site session of its own
// (cookies, site storage, caches and network work that end with the window),
// begun with the cookies kept for its account; every change of its cookies is
// written back to the account's file. The files live in the app's data folder,
// in a folder that only the user can open, each readable by the user alone and
// named by a digest of the account's key (a text a page gives, never a path).
// A file is replaced whole at each change, so a start after any end of the app
// finds the last session whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillory/framework/app.h>

namespace quillory::shell {

// The longest account key, in bytes.
inline constexpr std::size_t kMaxAccountKeyBytes = 256;
// The largest kept session, in bytes of its file: a session larger than this is
// not written, and a file larger than this is not read.
inline constexpr std::size_t kMaxKeptSessionBytes = 1024 * 1024;

// An account key as a page gives it: the refusal's text, or none when it is usable
// (a text of 1 to kMaxAccountKeyBytes bytes without control characters).
std::optional<std::string> check_account_key(std::string_view key);

// The folder of the kept sessions: the app's data folder, then "form-sessions".
std::filesystem::path form_sessions_folder(std::string_view identifier);
// An account's file in that folder: the SHA-256 of its key in hexadecimal, then ".json".
std::filesystem::path form_session_file(const std::filesystem::path& folder, std::string_view account);

// One kept session as its file holds it (any thread). Reading gives the cookies
// that have not expired, or the reason the file could not be read; a missing
// file is an empty session. Writing replaces the file whole, or gives the reason
// it could not; it makes the folder when it is missing.
struct KeptSession {
  std::vector<framework::Cookie> cookies;
  std::optional<std::string> error;
};
KeptSession read_kept_session(const std::filesystem::path& file);
std::optional<std::string> write_kept_session(const std::filesystem::path& file,
                                              const std::vector<framework::Cookie>& cookies);

// The shell's record of which window writes an account's session. Main thread only.
class FormSessions {
 public:
  // The session of a new window `form` of `account`, its file in `folder`: the
  // cookies kept for it, and the writer of its changes. From now on only this
  // window writes the account's session: changes of the account's earlier
  // windows, still on their way, are dropped.
  framework::OwnSession begin(const std::filesystem::path& folder, const std::string& account);
  // Forgets the account's session: no window of it writes any more, and its file
  // is removed. The reason, when the file could not be removed.
  std::optional<std::string> forget(const std::filesystem::path& folder, const std::string& account);

 private:
  // Per account, the turn of the window whose changes are written; a forgotten
  // account's is a turn no window has.
  std::map<std::string, std::uint64_t, std::less<>> writer_;
  std::uint64_t turns_ = 0;
};
// The shell's one, used by its commands.
FormSessions& form_sessions();

}  // namespace quillory::shell
