#include <utility>

#include <fmt/format.h>

#include <quillory/shell/shell.h>

namespace quillory::shell {

void FormSessions::enqueue(Step step) {
  queue_.push_back(std::move(step));
  if (!busy_) run_next();
}

void FormSessions::run_next() {
  if (queue_.empty()) {
    busy_ = false;
    return;
  }
  busy_ = true;
  Step step = std::move(queue_.front());
  queue_.pop_front();
  step([this] { run_next(); });
}

void FormSessions::use(framework::Backend& backend, std::string account, Done done) {
  enqueue([this, &backend, account = std::move(account), done = std::move(done)](std::function<void()> next) {
    if (loaded_ == account) {
      done(std::nullopt);
      return next();
    }
    std::vector<framework::Cookie> own;
    if (auto it = kept_.find(account); it != kept_.end()) own = it->second;
    backend.swap_site_session(std::move(own), [this, account, done, next](std::optional<std::string> error,
                                                                          std::vector<framework::Cookie> previous) {
      if (error) {
        // What the jar holds now is not known: the next use ends it first.
        loaded_.reset();
        done(fmt::format("the form window's session could not be changed: {}", *error));
        return next();
      }
      // Cookies taken out while no account's session was known are nobody's.
      if (loaded_) kept_[*loaded_] = std::move(previous);
      kept_.erase(account);  // in the jar now
      loaded_ = account;
      done(std::nullopt);
      next();
    });
  });
}

void FormSessions::forget(framework::Backend& backend, std::string account, Done done) {
  enqueue([this, &backend, account = std::move(account), done = std::move(done)](std::function<void()> next) {
    kept_.erase(account);
    if (loaded_ != account) {
      done(std::nullopt);
      return next();
    }
    loaded_.reset();
    backend.swap_site_session({}, [done, next](std::optional<std::string> error, std::vector<framework::Cookie>) {
      if (error) done(fmt::format("the form window's session could not be ended: {}", *error));
      else done(std::nullopt);
      next();
    });
  });
}

FormSessions& form_sessions() {
  static FormSessions sessions;
  return sessions;
}

std::optional<std::string> check_account_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxAccountKeyBytes)
    return fmt::format("the account key must be 1 to {} bytes long", kMaxAccountKeyBytes);
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f) return std::string("the account key has a control character");
  }
  return std::nullopt;
}

}  // namespace quillory::shell
