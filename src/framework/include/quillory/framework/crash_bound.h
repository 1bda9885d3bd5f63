// How often a window's page process may end before the window stops loading its
// page again: a page that keeps crashing would otherwise be started for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace quillory::framework {

class CrashBound {
 public:
  using Clock = std::chrono::steady_clock;
  CrashBound(std::size_t limit, Clock::duration period) : limit_(limit), period_(period) {}

  // Records a crash at `now`; true when it is the `limit`th or later within the
  // last `period`, so that the page is not loaded again on its own.
  bool reached(Clock::time_point now) {
    while (!crashes_.empty() && now - crashes_.front() >= period_) crashes_.pop_front();
    crashes_.push_back(now);
    if (crashes_.size() > limit_) crashes_.pop_front();
    return crashes_.size() >= limit_;
  }

 private:
  std::size_t limit_;
  Clock::duration period_;
  std::deque<Clock::time_point> crashes_;
};

}  // namespace quillory::framework
