#pragma once
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillory::bench {

inline long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Whether the view's part of the window, as the display holds it now, shows the
// page: at least three distinct colours (a view that has drawn nothing yet, or
// only its background, shows one).
inline bool shows_page(GtkWidget* top, GtkWidget* view) {
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y)) return false;
  int width = gtk_widget_get_allocated_width(view), height = gtk_widget_get_allocated_height(view);
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window || width <= 0 || height <= 0) return false;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, x, y, width, height);
  if (!shot) return false;
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  std::unordered_set<std::uint32_t> colours;
  for (int row = 0; row < height && colours.size() < 3; ++row) {
    const guchar* p = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    for (int col = 0; col < width && colours.size() < 3; ++col, p += channels)
      colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
  }
  g_object_unref(shot);
  return colours.size() >= 3;
}

// Reports, on standard error, "loaded <monotonic ns>" when the view's first load
// has finished and "painted <monotonic ns> <peak RSS kB>" after the first frame
// in which the window shows the page. The process then goes on running until the
// benchmark, having read its memory, ends it.
class Reporter {
 public:
  static void watch(GtkWidget* top, WebKitWebView* view) {
    auto* reporter = new Reporter{top, GTK_WIDGET(view)};  // lives as long as the process
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), reporter);
    gtk_widget_realize(top);
    reporter->clock_ = gdk_window_get_frame_clock(gtk_widget_get_window(top));
    reporter->handler_ = g_signal_connect(reporter->clock_, "after-paint", G_CALLBACK(on_after_paint), reporter);
  }

 private:
  Reporter(GtkWidget* top, GtkWidget* view) : top_(top), view_(view) {}

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Reporter*>(data);
    if (event != WEBKIT_LOAD_FINISHED || self->loaded_) return;
    self->loaded_ = true;
    std::fprintf(stderr, "loaded %lld\n", monotonic_ns());
    std::fflush(stderr);
  }

  static void on_after_paint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<Reporter*>(data);
    long long now = monotonic_ns();
    // The frame has been handed to the display; what it shows is read back from there.
    gdk_display_sync(gtk_widget_get_display(self->top_));
    if (!shows_page(self->top_, self->view_)) return;
    g_signal_handler_disconnect(self->clock_, self->handler_);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "painted %lld %ld\n", now, usage.ru_maxrss);
    std::fflush(stderr);
  }

  GtkWidget* top_;
  GtkWidget* view_;
  GdkFrameClock* clock_ = nullptr;
  gulong handler_ = 0;
  bool loaded_ = false;
};

}  // namespace quillory::bench
