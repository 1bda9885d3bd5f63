// Which page load a web view is in and under which address it is reported, fed
// with the engine's load events. Each load is reported once started and once
// finished, both with the address of the page being loaded: its main-frame
// request, then where it was sent or failed, whatever the view still shows. The
// finished report says how the load ended: the status of the new page's own
// response, or why the load failed.
#pragma once

#include <functional>
#include <string>

#include <quillory/framework/app.h>

namespace quillory::framework {

class LoadTracker {
 public:
  using Report = std::function<void(PageLoad load)>;
  explicit LoadTracker(Report report) : report_(std::move(report)) {}

  // The engine's events, each with the address the view shows at that moment
  // unless said otherwise.
  void started(const std::string& view_url);
  // The document's own request is sent, for `request_url`.
  void main_request(const std::string& request_url);
  void redirected(const std::string& view_url);
  // A new page replaces the current one; `status` is the HTTP status of the
  // response it is made from (0 when it came from no HTTP response).
  void committed(const std::string& view_url, unsigned status = 0);
  void finished(const std::string& view_url);
  // The load of `url` failed, for `reason` (plain words; empty for a load that
  // was stopped, refused or became a download, which is no failure to report).
  // With `error_page`, the page that says so replaces the current one next and is
  // reported under `url`, with the same reason.
  void failed(const std::string& url, bool error_page, std::string reason = {});
  // The page process ended: every load in progress is forgotten.
  void reset();

 private:
  // Reports a started load that is still waiting for its address with `url`.
  void flush_start(const std::string& url);

  Report report_;
  // A load has started and is not reported yet: it is reported with the address
  // of its main-frame request as soon as that is known.
  bool start_pending_ = false;
  // The address whose load is going on (its request, then where it was sent or
  // failed): its end is reported with it, whatever the view shows by then.
  std::string loading_url_;
  // How the load going on has ended so far: the status its new page came with,
  // and why it failed.
  unsigned status_ = 0;
  std::string failure_;
  // A load failed and the page that says so is on its way: its load is reported
  // with the failed address (its own request is for a blank page) and reason.
  std::string error_page_url_;
  std::string error_page_reason_;
};

}  // namespace quillory::framework
