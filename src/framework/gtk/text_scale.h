// The text size of the windows' pages. Each window follows the desktop's text
// scale, as the desktop's own applications do: the font resolution GTK has from
// the desktop (its settings' Xft/DPI, which the accessibility "large text" and a
// larger font scale raise; the X server's Xft.dpi resource; GDK_DPI_SCALE),
// against the standard 96 dots per inch, times the window's own zoom, which the
// zoom keys change (Ctrl with plus or equals, minus, 0). Only the text grows:
// the pages keep the window's width, and a change of either while the app runs
// reaches every window at once.
#pragma once

#include "backend_state.h"

namespace quillory::framework {

// The desktop's text scale: 1 at 96 dots per inch, 2 at 192.
double desktop_text_scale();

// The zoom keys' next zoom of a window from `zoom`: a step larger (+1), a step
// smaller (-1), or back to 1 (0). The steps run from one half to twice.
double zoom_step(double zoom, int direction);

// How a page is given a text scale. The app's own pages size their text from
// the root text size, the browser's default font size, which grows; a window of
// outside pages, whose text may be sized in any unit, zooms its text instead.
struct PageTextSize {
  unsigned default_font_px;
  unsigned monospace_font_px;
  double text_zoom;
};
PageTextSize page_text_size(WindowContent content, double scale);

// Makes a new window follow the desktop's text scale and the zoom keys, from
// now on; call once its view and its toplevel exist, before its first load.
void follow_text_scale(GtkBackend::Impl* impl, Window* window);

// Stops following the desktop (the backend is going).
void stop_following_text_scale(GtkBackend::Impl* impl);

}  // namespace quillory::framework
