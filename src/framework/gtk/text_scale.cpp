#include "text_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <quillory/log/log.h>

namespace quillory::framework {

namespace {

// The standard font resolution, at which the desktop's text is at its own size.
constexpr double kStandardDpi = 96.0;
// The default sizes of a page's text, in pixels at the standard resolution.
constexpr double kDefaultFontPx = 16.0;
constexpr double kMonospaceFontPx = 13.0;
// The zoom keys' steps, as browsers step their zoom.
constexpr std::array<double, 10> kZoomSteps{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

double window_zoom(const GtkBackend::Impl* impl, const std::string& label) {
  auto it = impl->text_scale.zoom.find(label);
  return it == impl->text_scale.zoom.end() ? 1.0 : it->second;
}

// Gives the window's page its text size at the desktop's scale times the window's zoom.
void apply(GtkBackend::Impl* impl, Window* window) {
  const double scale = desktop_text_scale() * window_zoom(impl, window->label);
  const PageTextSize size = page_text_size(window->content, scale);
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_default_font_size(settings, size.default_font_px);
  webkit_settings_set_default_monospace_font_size(settings, size.monospace_font_px);
  // The engine makes its own zoom of the whole page from the font resolution,
  // at start and again on each change of it, which would narrow the page to a
  // fraction of the window. Here the page keeps the window's width and only its
  // text is scaled: leaving text-only zoom for a moment sets the page's zoom
  // back to 1, whatever the engine last made of the resolution.
  webkit_settings_set_zoom_text_only(settings, FALSE);
  webkit_web_view_set_zoom_level(window->view, 1.0);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_web_view_set_zoom_level(window->view, size.text_zoom);
  QLOG(log::Level::Debug, kGtkTarget, "window {}: text scale {:.2f}", window->label, scale);
}

// Applies the desktop's text scale to every window, once the engine has heard of
// the change itself (its own handlers run in the same notification, so this
// waits for the loop to be idle and comes after them).
gboolean reapply(gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  impl->text_scale.pending = 0;
  for (auto& [label, window] : impl->windows) apply(impl, window.get());
  return G_SOURCE_REMOVE;
}

void on_resolution_changed(GObject*, GParamSpec*, gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  if (!impl->text_scale.pending) impl->text_scale.pending = g_idle_add(reapply, impl);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  // Ctrl alone (Shift aside: plus is Shift and equals on many keyboards).
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  if (mods != GDK_CONTROL_MASK) return FALSE;
  int direction = 0;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      direction = 1;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      direction = -1;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      direction = 0;
      break;
    default:
      return FALSE;
  }
  GtkBackend::Impl* impl = window->impl;
  impl->text_scale.zoom[window->label] = zoom_step(window_zoom(impl, window->label), direction);
  apply(impl, window);
  return TRUE;
}

}  // namespace

double desktop_text_scale() {
  double dpi = -1;
  if (GdkScreen* screen = gdk_screen_get_default()) dpi = gdk_screen_get_resolution(screen);
  if (dpi <= 0) {
    // No resolution on the screen: the desktop's setting itself, in 1024ths of a dot per inch.
    int xft = -1;
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-xft-dpi", &xft, nullptr);
    if (xft > 0) dpi = xft / 1024.0;
  }
  if (dpi <= 0) return 1.0;
  return std::clamp(dpi / kStandardDpi, 0.5, 4.0);
}

double zoom_step(double zoom, int direction) {
  if (direction == 0) return 1.0;
  if (direction > 0) {
    for (double step : kZoomSteps)
      if (step > zoom + 1e-9) return step;
    return kZoomSteps.back();
  }
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < zoom - 1e-9) return *it;
  return kZoomSteps.front();
}

PageTextSize page_text_size(WindowContent content, double scale) {
  if (content == WindowContent::App) {
    return {static_cast<unsigned>(std::lround(kDefaultFontPx * scale)),
            static_cast<unsigned>(std::lround(kMonospaceFontPx * scale)), 1.0};
  }
  return {static_cast<unsigned>(kDefaultFontPx), static_cast<unsigned>(kMonospaceFontPx), scale};
}

void follow_text_scale(GtkBackend::Impl* impl, Window* window) {
  TextScaleState& state = impl->text_scale;
  if (!state.settings_handler) {
    if (GtkSettings* settings = gtk_settings_get_default())
      state.settings_handler = g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(on_resolution_changed), impl);
  }
  if (!state.screen_handler) {
    if (GdkScreen* screen = gdk_screen_get_default())
      state.screen_handler = g_signal_connect(screen, "notify::resolution", G_CALLBACK(on_resolution_changed), impl);
  }
  g_signal_connect(window->window, "key-press-event", G_CALLBACK(on_key_press), window);
  apply(impl, window);
}

void stop_following_text_scale(GtkBackend::Impl* impl) {
  TextScaleState& state = impl->text_scale;
  if (state.settings_handler) {
    if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handler_disconnect(settings, state.settings_handler);
    state.settings_handler = 0;
  }
  if (state.screen_handler) {
    if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handler_disconnect(screen, state.screen_handler);
    state.screen_handler = 0;
  }
  if (state.pending) {
    g_source_remove(state.pending);
    state.pending = 0;
  }
}

}  // namespace quillory::framework
