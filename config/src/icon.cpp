// The default window icon: PNG bytes compiled into the executable, decoded
// and scaled to the standard icon size when the context is built.
#include <quillory/config/app_context.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace quillory::config {
namespace detail {
// The embedded PNG and its byte count; load_default_window_icon passes both to load_icon
// unchanged.
extern const std::uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;
}  // namespace detail

// Non-positive sizes fall back to 32 pixels: 0 or -1 gives 32, while 48 stays 48.
int standard_icon_size(int system_size) { return system_size <= 0 ? 32 : system_size; }

IconLoadResult load_icon(const std::uint8_t* data, std::size_t size, int icon_size) {
  IconLoadResult result;
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader) {
    result.error = error ? error->message : "no PNG loader";
    if (error) g_error_free(error);
    return result;
  }
  // Asks the loader to scale while decoding, so the image comes out icon_size by icon_size.
  gdk_pixbuf_loader_set_size(loader, icon_size, icon_size);
  // Close runs only if the write succeeded. It finishes the decode and can report its own error
  // into the same GError.
  bool ok = gdk_pixbuf_loader_write(loader, data, size, &error) && gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    result.error = error ? error->message : "the icon image could not be decoded";
    if (error) g_error_free(error);
    // Closes the loader so it is finished before release; any error from this call is discarded.
    if (!gdk_pixbuf_loader_close(loader, nullptr)) { /* already reported */ }
    g_object_unref(loader);
    return result;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) {
    result.error = "the icon image is empty";
    g_object_unref(loader);
    return result;
  }
  // Returns a new four-channel pixbuf even when the decoded image had no alpha, so every pixel is
  // four bytes. It is released below.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  Icon icon;
  icon.width = gdk_pixbuf_get_width(rgba);
  icon.height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  icon.rgba.resize(static_cast<std::size_t>(icon.width) * icon.height * 4);
  // Rows are copied one at a time because the row stride may include padding: a 32-pixel row holds
  // 128 pixel bytes, but the stride can be larger.
  for (int y = 0; y < icon.height; ++y)
    std::memcpy(icon.rgba.data() + static_cast<std::size_t>(y) * icon.width * 4,
                pixels + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(icon.width) * 4);
  g_object_unref(rgba);
  // The decoded pixbuf belongs to the loader, so releasing the loader frees it too.
  g_object_unref(loader);
  result.icon = std::move(icon);
  return result;
}

IconLoadResult load_default_window_icon() {
  return load_icon(detail::kWindowIconPng, detail::kWindowIconPngSize, standard_icon_size());
}

}  // namespace quillory::config
