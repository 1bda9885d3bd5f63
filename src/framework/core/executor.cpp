/*
 * Runs spawned tasks one at a time, in the order spawned, on one detached worker thread that the
 * first spawn starts; shutdown drops the queued tasks and refuses later ones, and the worker ends
 * once its current task returns.
 */
#include <quillory/framework/executor.h>

namespace quillory::framework {

// Owned by a shared_ptr from the start, as shared_from_this in spawn requires.
std::shared_ptr<Executor> Executor::create() { return std::shared_ptr<Executor>(new Executor()); }

Executor::~Executor() = default;

void Executor::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  if (!started_) {
    started_ = true;
    // The worker keeps the executor alive while it runs.
    std::thread([self = shared_from_this()] { self->work(); }).detach();
  }
  ready_.notify_one();
}

void Executor::shutdown() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  tasks_.clear();
  ready_.notify_all();
}

void Executor::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace quillory::framework
