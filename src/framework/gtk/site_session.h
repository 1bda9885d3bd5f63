// The web sites' session of the engine's one web context: its cookie jar and
// the sites' stored data, changed as one step (see Backend::swap_site_session).
#pragma once

#include <vector>

#include <webkit2/webkit2.h>

#include <quillory/framework/app.h>

namespace quillory::framework {

// Main thread only; `done` runs on the main thread.
void swap_site_session_of(WebKitWebContext* context, std::vector<Cookie> next, SiteSessionDone done);

// The engine's cookie and ours, both ways.
Cookie cookie_from_soup(SoupCookie* cookie);
SoupCookie* cookie_to_soup(const Cookie& cookie);

}  // namespace quillory::framework
