// Event listening and delivery: which page listens to which event, and what
// waits to run in each window's page. The events waiting for one window are
// bounded (kMaxQueuedEvents, kMaxQueuedEventBytes); the calls refused while a
// window is at that bound are counted, and logged as one warning once the window
// has caught up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <quillory/framework/app.h>

namespace quillory::framework {

class EventHub {
 public:
  explicit EventHub(App& app);

  // A call of "plugin:event|listen" or "plugin:event|unlisten" from the page in
  // the web view `invoke.webview_label` (main thread); answers it.
  void handle(Invoke& invoke);
  // Posts an event to the listeners of a web view (any thread): its payload is
  // JSON text delivered verbatim, or (`as_text`) a text written as a JSON string
  // only when it is delivered. An error text when it cannot be posted.
  std::optional<std::string> post(const std::string& label, std::string_view event, std::string payload,
                                  bool as_text);
  // True (and the refusal counted) while the events waiting for the window are
  // at their bound; then the text to refuse the call with.
  std::optional<std::string> refuse_while_busy(const std::string& label);

  // A new document replaced the page: its listeners are gone (main thread).
  void document_replaced(const std::string& label) { listeners_.erase(label); }

 private:
  // Events waiting for one window, and the calls refused meanwhile.
  struct Queue {
    std::size_t events = 0;
    std::size_t bytes = 0;
    std::size_t refused = 0;
  };
  // Shared with the engine's callbacks, which may come after the hub is gone.
  struct Queues {
    std::mutex mutex;
    std::map<std::string, Queue, std::less<>> windows;
    void finish(const std::string& label, std::size_t bytes);
  };

  void deliver(const std::string& label, const std::string& event, const std::string& payload, bool as_text);

  App& app_;
  std::shared_ptr<Queues> queues_ = std::make_shared<Queues>();
  // Listeners per web view: (event name, listener id); touched on the main thread only.
  std::map<std::string, std::set<std::pair<std::string, std::int64_t>>> listeners_;
};

}  // namespace quillory::framework
