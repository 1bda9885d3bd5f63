// A small worker executor for asynchronous commands: one worker thread that runs
// the queued tasks one after another, in the order queued.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillory::framework {

class Executor : public std::enable_shared_from_this<Executor> {
 public:
  static std::shared_ptr<Executor> create();
  ~Executor();
  void spawn(std::function<void()> task);
  // Stops taking tasks. The worker ends after its current task; it is not joined,
  // so a task that waits on a loop that has ended cannot hold up the process's exit.
  void shutdown();

 private:
  Executor() = default;
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool started_ = false;
};

}  // namespace quillory::framework
