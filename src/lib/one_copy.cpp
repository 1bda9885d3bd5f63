#include <quillory/shell/one_copy.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace quillory::shell {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLockName = "running.lock";
constexpr const char* kSocketName = "running.socket";
// A later start's request ("show", a blank, its activation token) and the answers.
constexpr std::string_view kShow = "show ";
constexpr std::string_view kShown = "shown";
constexpr std::string_view kNoWindow = "no window";
// How long the running copy waits for a request's line once a start has connected.
constexpr auto kRequestWait = std::chrono::seconds(2);
// The pause between tries while the running copy cannot be reached.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// The socket's address through the folder's descriptor: short, however long the folder's path.
sockaddr_un socket_address(int folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, kSocketName);
  return address;
}

// A token the desktop hands a start: printable ASCII without blanks, and not too long.
bool usable_token(std::string_view token) {
  if (token.size() > kMaxActivationBytes) return false;
  for (unsigned char c : token)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

void set_timeouts(int fd, std::chrono::milliseconds wait) {
  if (wait < std::chrono::milliseconds(1)) wait = std::chrono::milliseconds(1);
  timeval time{};
  time.tv_sec = static_cast<time_t>(wait.count() / 1000);
  time.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

bool send_line(int fd, std::string_view text) {
  std::string line = std::string(text) + "\n";
  for (std::size_t done = 0; done < line.size();) {
    ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One line, without its "\n", of at most `limit` bytes; none when no whole line
// came before the socket's time-out or its end.
std::optional<std::string> read_line(int fd, std::size_t limit) {
  std::string line;
  char c = 0;
  while (line.size() <= limit) {
    ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// The running copy's answer to a request to show its window: none when it
// cannot be reached (it is not listening yet, or is ending), "" when it was
// reached but gave no answer within `wait`.
std::optional<std::string> ask(int folder, const std::string& token, std::chrono::milliseconds wait) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  set_timeouts(fd, wait);
  sockaddr_un address = socket_address(folder);
  std::optional<std::string> answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    answer = send_line(fd, std::string(kShow) + token) ? read_line(fd, kNoWindow.size()).value_or("") : "";
  }
  close(fd);
  return answer;
}

// The socket later starts reach the running copy on, in place of one a copy
// that ended left behind; opened to the user alone. -1 when it cannot be made.
int listen_in(int folder, std::string& problem) {
  if (unlinkat(folder, kSocketName, 0) != 0 && errno != ENOENT) {
    problem = system_error("the app's socket could not be replaced");
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = socket_address(folder);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      fchmodat(folder, kSocketName, 0600, 0) != 0 || listen(fd, 8) != 0) {
    problem = system_error("the app's socket could not be made");
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

OneCopy::Claim OneCopy::claim(const fs::path& folder, std::string_view activation, std::chrono::milliseconds wait) {
  Claim claim;
  std::error_code made;
  fs::create_directories(folder, made);
  int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int lock = dir < 0 ? -1 : openat(dir, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    claim.problem = system_error("the app's lock file could not be opened");
    if (dir >= 0) close(dir);
    return claim;
  }
  const std::string token = usable_token(activation) ? std::string(activation) : std::string();
  const auto until = Clock::now() + wait;
  for (;;) {
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
      int listener = listen_in(dir, claim.problem);
      claim.copy.reset(new OneCopy(dir, lock, listener));
      return claim;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.problem = system_error("the app's lock could not be taken");
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      claim.outcome = Outcome::AlreadyOpen;
      break;
    }
    if (auto answer = ask(dir, token, left)) {
      claim.outcome = *answer == kShown ? Outcome::Shown : Outcome::AlreadyOpen;
      break;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  close(lock);
  close(dir);
  return claim;
}

void OneCopy::serve(std::function<bool(const std::string&)> show) {
  if (listener_ < 0 || serving_.joinable()) return;
  serving_ = std::thread([this, show = std::move(show)] {
    for (;;) {
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      answer(connection, show);
      close(connection);
    }
  });
}

void OneCopy::answer(int connection, const std::function<bool(const std::string&)>& show) const {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) return;
  set_timeouts(connection, kRequestWait);
  auto line = read_line(connection, kShow.size() + kMaxActivationBytes);
  if (!line || !line->starts_with(kShow)) return;
  std::string token = line->substr(kShow.size());
  if (!usable_token(token)) token.clear();
  send_line(connection, show(token) ? kShown : kNoWindow);
}

OneCopy::~OneCopy() {
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (serving_.joinable()) serving_.join();
  if (listener_ >= 0) {
    close(listener_);
    unlinkat(folder_, kSocketName, 0);
  }
  close(lock_);
  close(folder_);
}

}  // namespace quillory::shell
