// The shell's own start-up, with one addition: the window `main` reports its
// first finished load and its first painted frame (probe.h).
#include <webkit2/webkit2.h>

#include <quillory/framework/gtk_backend.h>
#include <quillory/shell/shell.h>

#include "probe.h"

int main() {
  auto parts = quillory::shell::default_startup_parts();
  auto setup = parts.setup;
  parts.setup = [setup](quillory::framework::App& app) -> std::optional<std::string> {
    auto* gtk = dynamic_cast<quillory::framework::GtkBackend*>(&app.backend());
    if (WebKitWebView* view = gtk ? gtk->web_view("main") : nullptr)
      quillory::bench::Reporter::watch(gtk_widget_get_toplevel(GTK_WIDGET(view)), view);
    return setup(app);
  };
  quillory::shell::run_app_with(std::move(parts));
}
