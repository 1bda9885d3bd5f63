/*
 * Turns how a web view's load ended into what the backend reports: the main response's HTTP
 * status, and plain words for a failed load's GError, chosen by its domain and code.
 */
#include "load_failure.h"

#include <gio/gio.h>

namespace quillory::framework {

unsigned main_response_status(WebKitWebView* view) {
  // Either step can come up empty (no main resource, or no response yet), and both cases give 0.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? webkit_uri_response_get_status_code(response) : 0;
}

std::string load_failure_text(const GError* error) {
  constexpr const char* kCutOff = "the connection was cut off before it answered";
  if (!error) return "the connection failed";
  // Any other GIO code leaves the switch, misses the resolver and TLS checks, and gets the general
  // text.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "nothing answered at its address";
      case G_IO_ERROR_TIMED_OUT:
        return "it took too long to answer";
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return "this computer has no connection to it — check your internet connection";
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return kCutOff;
      default:
        break;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return "its address couldn't be found — check your internet connection";
  if (error->domain == G_TLS_ERROR) return "its secure connection couldn't be set up";
  return "the connection failed";
}

}  // namespace quillory::framework
