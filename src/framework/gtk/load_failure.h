// How a web view's page loads ended, as the GTK backend reports them: the status
// of a new page's own response, and why a load failed, in plain words.
#pragma once

#include <string>

#include <glib.h>
#include <webkit2/webkit2.h>

namespace quillory::framework {

// The HTTP status of the response the view's current page was made from; 0 when
// it came from no HTTP response (the app's own files, a blank page).
unsigned main_response_status(WebKitWebView* view);

// Why a load failed, in words for the person using the app, for the engine's error:
// the part after "… couldn't be reached: ". Never empty.
std::string load_failure_text(const GError* error);

}  // namespace quillory::framework
