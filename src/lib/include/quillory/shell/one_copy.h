// One running copy of the app per data folder. The first start takes a lock on
// a file in the data folder and answers later starts on a local socket beside
// it; a later start asks the running copy to bring its window `main` to the
// front, and ends. The lock goes with the process that holds it, however that
// ends (a quit, a crash, a kill), and a socket left by a copy that ended is
// replaced by the next first start: nothing a copy leaves behind stops a start.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace quillory::shell {

// How long a later start waits for the running copy's answer.
inline constexpr auto kRunningCopyWait = std::chrono::seconds(10);
// The longest activation token passed on to the running copy, in bytes.
inline constexpr std::size_t kMaxActivationBytes = 256;

class OneCopy {
 public:
  enum class Outcome {
    // This start is the one that runs (`copy` holds the lock, unless it could not
    // be taken for another reason than another copy, in `problem`).
    First,
    // The running copy brought its window to the front.
    Shown,
    // Another copy runs but showed no window (it has none, or did not answer in time).
    AlreadyOpen,
  };
  struct Claim {
    Outcome outcome = Outcome::First;
    std::unique_ptr<OneCopy> copy;
    std::string problem;
  };
  // Takes the lock of `folder` (made when missing), or asks the copy that holds
  // it to show its window, handing on `activation`, the desktop's token for this
  // start (a text of printable characters, or empty); waits at most `wait`.
  static Claim claim(const std::filesystem::path& folder, std::string_view activation,
                     std::chrono::milliseconds wait = kRunningCopyWait);

  // Answers later starts, one at a time, on a thread of its own, until this is
  // destroyed: `show` is called there with each start's activation token and says
  // whether a window came to the front. Only starts of the same user are answered.
  void serve(std::function<bool(const std::string& activation)> show);

  // Stops answering and removes the socket; the lock goes with it.
  ~OneCopy();
  OneCopy(const OneCopy&) = delete;
  OneCopy& operator=(const OneCopy&) = delete;

 private:
  OneCopy(int folder, int lock, int listener) : folder_(folder), lock_(lock), listener_(listener) {}
  void answer(int connection, const std::function<bool(const std::string&)>& show) const;

  int folder_;
  int lock_;
  int listener_;
  std::thread serving_;
};

}  // namespace quillory::shell
