// The reference: a minimal WebKitGTK program that opens one window on one
// embedded page served through a custom scheme, with the engine's default settings.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <quillory/config/asset_table.h>

#include "probe.h"

namespace {
std::string page;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  g_object_unref(stream);
}
}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  page = quillory::config::embedded_asset_table().get("/index.html").value_or("<p>page</p>");
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "minimal", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 860);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  quillory::bench::Reporter::watch(window, view);
  webkit_web_view_load_uri(view, "minimal://localhost/");
  gtk_main();
}
