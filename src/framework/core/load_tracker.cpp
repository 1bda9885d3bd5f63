#include <quillory/framework/load_tracker.h>

#include <utility>

namespace quillory::framework {

void LoadTracker::flush_start(const std::string& url) {
  if (!start_pending_) return;
  start_pending_ = false;
  report_(PageLoad{PageLoad::Event::Started, url});
}

void LoadTracker::started(const std::string& view_url) {
  flush_start(view_url);  // an earlier load that never sent its request
  loading_url_ = view_url;
  status_ = 0;
  failure_.clear();
  if (!error_page_url_.empty()) {
    loading_url_ = std::exchange(error_page_url_, std::string());
    failure_ = std::exchange(error_page_reason_, std::string());
    report_(PageLoad{PageLoad::Event::Started, loading_url_});
  } else {
    start_pending_ = true;
  }
}

void LoadTracker::main_request(const std::string& request_url) {
  // The document's own request: its address is the page being loaded, while the
  // view still shows the previous page's address until the load commits.
  if (!start_pending_) return;
  loading_url_ = request_url;
  flush_start(loading_url_);
}

void LoadTracker::redirected(const std::string& view_url) { loading_url_ = view_url; }

void LoadTracker::committed(const std::string& view_url, unsigned status) {
  loading_url_ = view_url;
  status_ = status;
  flush_start(loading_url_);
}

void LoadTracker::finished(const std::string& view_url) {
  // The load that ended, even when it failed, had no content or became a
  // download: the view may still show the previous page's address then.
  std::string url = loading_url_.empty() ? view_url : std::exchange(loading_url_, std::string());
  flush_start(url);
  PageLoad load{PageLoad::Event::Finished, std::move(url)};
  load.error = std::exchange(failure_, std::string());
  // A failed load's status is no page's: a page that failed part-way is not the
  // answer it began as.
  load.status = load.error.empty() ? std::exchange(status_, 0u) : 0u;
  status_ = 0;
  report_(std::move(load));
}

void LoadTracker::failed(const std::string& url, bool error_page, std::string reason) {
  loading_url_ = url;
  failure_ = reason;
  status_ = 0;
  if (error_page) {
    error_page_url_ = url;
    error_page_reason_ = std::move(reason);
  }
}

void LoadTracker::reset() {
  start_pending_ = false;
  loading_url_.clear();
  status_ = 0;
  failure_.clear();
  error_page_url_.clear();
  error_page_reason_.clear();
}

}  // namespace quillory::framework
