// The app's own scheme: the embedded files, served to the app's own pages only.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

#include <quillory/framework/app.h>

namespace quillory::framework {

// What the scheme asks of the backend: the application whose files it serves
// (none before one is attached), and whether a web view shows one of the app's
// own pages, the only pages it serves.
struct OwnScheme {
  std::function<App*()> app;
  std::function<bool(WebKitWebView*)> is_own_page;
};

// Registers the own scheme on `context` (secure, open to CORS) and serves it
// through `scheme`, which must outlive the context.
void register_own_scheme(WebKitWebContext* context, OwnScheme& scheme);

}  // namespace quillory::framework
