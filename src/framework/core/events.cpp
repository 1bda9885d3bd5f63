/*
 * Keeps each page's event listeners, keyed by (event name, id) under the web-view label, and each
 * window's count of posted events and their bytes that are not yet finished. post counts an event,
 * then queues deliver on the backend's loop; deliver builds a script that calls the page bridge's
 * __dispatch and releases the count when the backend's evaluation callback runs, or at once when
 * nothing listens. refuse_while_busy reads the same counts so that App can refuse feed commands
 * while a window falls behind, and finish logs the refusals once the window catches up.
 */
#include "events.h"

#include <fmt/format.h>

#include <quillory/framework/json_text.h>
#include <quillory/log/log.h>

namespace quillory::framework {

namespace {
constexpr std::string_view kTarget = "quillory::framework";
}  // namespace

EventHub::EventHub(App& app) : app_(app) {}

// Listen needs an integer "handler" and unlisten an integer "eventId", each with a string "event".
// Unlisten of a pair that is not there still resolves with null.
void EventHub::handle(Invoke& invoke) {
  const std::string& command = invoke.command;
  const Responder& responder = invoke.responder;
  const bool listen = command == "plugin:event|listen";
  const char* id_key = listen ? "handler" : "eventId";
  auto event = invoke.args.is_object() ? invoke.args.find("event") : invoke.args.end();
  auto id = invoke.args.is_object() ? invoke.args.find(id_key) : invoke.args.end();
  if (event == invoke.args.end() || !event->is_string())
    return responder.reject(fmt::format("invalid args `event` for command `{}`: expected a string", command));
  if (id == invoke.args.end() || !id->is_number_integer())
    return responder.reject(fmt::format("invalid args `{}` for command `{}`: expected an integer", id_key, command));
  auto entry = std::make_pair(event->get<std::string>(), id->get<std::int64_t>());
  auto& page = listeners_[invoke.webview_label];
  if (!listen) {
    page.erase(entry);
    return responder.resolve(nullptr);
  }
  // What a page can make the shell keep is bounded: the name's length and the
  // number of its listeners (they go when the page is replaced).
  if (entry.first.size() > kMaxEventNameBytes)
    return responder.reject(fmt::format("invalid args `event` for command `{}`: an event name has at most {} bytes",
                                        command, kMaxEventNameBytes));
  // The cap does not apply to a pair already held: at kMaxListenersPerPage entries a new pair is
  // refused, but listening again with the same pair is accepted and leaves the set unchanged.
  if (page.size() >= kMaxListenersPerPage && !page.count(entry))
    return responder.reject(fmt::format("too many event listeners on this page: at most {}", kMaxListenersPerPage));
  page.insert(entry);
  responder.resolve(entry.second);
}

// The event is counted before it is posted, so refuse_while_busy sees it at once; if posting
// fails, finish undoes the count. The name is copied because the task outlives the view.
std::optional<std::string> EventHub::post(const std::string& label, std::string_view event, std::string payload,
                                          bool as_text) {
  const std::size_t bytes = payload.size();
  {
    std::lock_guard lock(queues_->mutex);
    Queue& queue = queues_->windows[label];
    ++queue.events;
    queue.bytes += bytes;
  }
  if (!app_.backend().post([this, label, event = std::string(event), payload = std::move(payload), as_text] {
        deliver(label, event, payload, as_text);
      })) {
    queues_->finish(label, bytes);
    return std::string("the event loop has ended");
  }
  return std::nullopt;
}

// A window is busy when either count has reached its limit; a window never counted is never busy.
// Each refusal is counted for the warning that finish logs.
std::optional<std::string> EventHub::refuse_while_busy(const std::string& label) {
  std::lock_guard lock(queues_->mutex);
  auto it = queues_->windows.find(label);
  if (it == queues_->windows.end() || (it->second.events < kMaxQueuedEvents && it->second.bytes < kMaxQueuedEventBytes))
    return std::nullopt;
  ++it->second.refused;
  return fmt::format("refused: window {} is busy with earlier messages (at most {} messages or {} bytes wait for it)",
                     label, kMaxQueuedEvents, kMaxQueuedEventBytes);
}

// The entry is found with operator[] and never erased; the warning is logged after the lock is
// released.
void EventHub::Queues::finish(const std::string& label, std::size_t bytes) {
  std::size_t refused = 0;
  {
    std::lock_guard lock(mutex);
    Queue& queue = windows[label];
    --queue.events;
    queue.bytes -= bytes;
    // The window has caught up: the burst of refusals, if any, is over.
    if (queue.events == 0) refused = std::exchange(queue.refused, 0);
  }
  if (refused)
    QLOG(log::Level::Warn, kTarget, "{} calls refused while window {} was busy with earlier messages", refused, label);
}

// Without a listener for this event under the label, or once the window is gone, nothing is
// evaluated but the count is still released. Otherwise it is released by the evaluation callback.
void EventHub::deliver(const std::string& label, const std::string& event, const std::string& payload,
                       bool as_text) {
  auto finished = [queues = queues_, label, bytes = payload.size()] { queues->finish(label, bytes); };
  auto it = listeners_.find(label);
  bool listening = false;
  if (it != listeners_.end())
    for (const auto& entry : it->second) listening = listening || entry.first == event;
  if (!listening || !app_.has_window(label)) return finished();
  // Built in one buffer: the payload is its largest part.
  std::string script = "window.__QUILLORY__&&window.__QUILLORY__.__dispatch(";
  append_json_string(script, event);
  script += ',';
  // Space for the payload, for a text payload's quotes plus a guess at its escapes, and for the
  // closing ");". Example: a 160-byte text payload adds 160 + 10 + 2 = 172 bytes, and the closing
  // part two more.
  script.reserve(script.size() + payload.size() + (as_text ? payload.size() / 16 + 2 : 0) + 2);
  if (as_text) {
    append_json_string(script, payload);
  } else {
    script += payload;
  }
  script += ");";
  app_.backend().evaluate_script(label, script, std::move(finished));
}

}  // namespace quillory::framework
