#include "own_scheme.h"

#include <string>
#include <utility>

#include <libsoup/soup.h>

#include <quillory/config/origin.h>

namespace quillory::framework {

namespace {

void refuse_request(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The app's own pages: those of a window made to show the embedded files, while
// its page is at the own origin.
bool is_own_page(GtkBackend::Impl* impl, WebKitWebView* view) {
  const Window* window = impl->find_view(view);
  return window && window->content == WindowContent::App && config::is_own_origin(view_uri(view));
}

void serve_own_origin(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  App* app = impl->app;
  if (!app) return refuse_request(request, G_IO_ERROR_NOT_FOUND, "no application");
  // Requests of any other page (a remote page in the window `form`, or a frame
  // in it) are refused before anything is looked up.
  if (!is_own_page(impl, webkit_uri_scheme_request_get_web_view(request)))
    return refuse_request(request, G_IO_ERROR_PERMISSION_DENIED, "the app's files are served only to its own pages");
  config::AssetResponse answer = app->context().assets.respond(uri ? uri : "");
  // The stream serves the body itself, without a copy; it is freed once sent.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_own_scheme(GtkBackend::Impl* impl) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context);
  std::string name(config::kOwnScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  webkit_web_context_register_uri_scheme(impl->context, name.c_str(), serve_own_origin, impl, nullptr);
}

}  // namespace quillory::framework
