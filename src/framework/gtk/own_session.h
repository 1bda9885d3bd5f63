// The web-site session of a window of its own (WindowBuilder::own_session). Its
// web view is ephemeral: the engine gives it a website-data manager and network
// session of its own within the backend's one web context, so that nothing of
// it (a cookie, site storage, a reply still on its way, a page process) is
// shared with another window, and all of it ends with the view. Its cookies are
// put in before its first page loads, and read back whenever they change.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <quillory/framework/app.h>

namespace quillory::framework {

struct Window;

// Puts the session's cookies in the jar of the window's (ephemeral) view, then
// calls `ready` on the main thread, with the engine's error text when they could
// not be put in; and from then on hands every change of the jar to the session's
// `changed`. `ready` is not called once the window is gone.
void begin_own_session(Window* window, OwnSession session, std::function<void(std::optional<std::string> error)> ready);
// The window is going: its jar is read once more, at once, so that a change made
// just before is handed over too, and then let go. `ended` is called (on the main
// thread) once that last reading has been handed over, or at once when there is
// nothing to read; it is not called if the main loop ends first.
void end_own_session(Window* window, std::function<void()> ended);

// The engine's cookie and ours, both ways.
Cookie cookie_from_soup(SoupCookie* cookie);
SoupCookie* cookie_to_soup(const Cookie& cookie);

}  // namespace quillory::framework
