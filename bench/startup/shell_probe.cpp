// The shell's own start-up, with one addition: when the window `main` has
// finished its first load, print the monotonic time and the peak RSS, and exit.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>

#include <webkit2/webkit2.h>

#include <quillory/framework/gtk_backend.h>
#include <quillory/shell/shell.h>

#include "probe.h"

int main() {
  auto parts = quillory::shell::default_startup_parts();
  auto setup = parts.setup;
  parts.setup = [setup](quillory::framework::App& app) -> std::optional<std::string> {
    auto* gtk = dynamic_cast<quillory::framework::GtkBackend*>(&app.backend());
    if (gtk) g_signal_connect(gtk->web_view("main"), "load-changed", G_CALLBACK(quillory::bench::report_on_finish), nullptr);
    return setup(app);
  };
  quillory::shell::run_app_with(std::move(parts));
}
