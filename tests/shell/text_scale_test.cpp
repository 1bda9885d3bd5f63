// Both windows follow the desktop's text scale while the app runs, and the zoom
// keys change the text of the window they are pressed in, on the real engine
// under a virtual display.
#include <gdk/gdkkeysyms.h>

#include "engine_fixture.h"

namespace quillory::testing {
namespace {

// A page of the form window with text sized in each of the units outside pages use.
constexpr const char* kTextPage =
    "<html><body><p id='px' style='font-size:19px'>pixels</p><p id='rem' style='font-size:1.1875rem'>rems</p>"
    "<p id='plain'>default</p></body></html>";

class TextScale : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    if (IsSkipped()) return;
    server_->route("/text", "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8", kTextPage);
  }

  void TearDown() override { set_desktop_dpi(96); }

  // The desktop changes its font resolution, as its settings daemon tells GTK (Xft/DPI).
  static void set_desktop_dpi(int dpi) { g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", dpi * 1024, nullptr); }

  // What the app's window shows: the root text size its pages' text is sized from, and its page's width.
  static std::string main_text() {
    return eval("main", "return getComputedStyle(document.documentElement).fontSize + ' ' + innerWidth;");
  }
  // What the form window shows: text in pixels, in rems and at the default size, and the page's width.
  static std::string form_text() {
    return eval("form", "const size = id => Math.round(parseFloat(getComputedStyle(document.getElementById(id)).fontSize) * 10) / 10 + 'px';"
                        "return [size('px'), size('rem'), size('plain'), innerWidth].join(' ');");
  }

  // Waits until `look` gives `wanted`; gives what it last gave.
  static std::string settles_at(const std::function<std::string()>& look, const std::string& wanted) {
    std::string seen;
    gtk_->pump_until([&] { return (seen = look()) == wanted; }, 20s);
    return seen;
  }

  // A key press handed to GTK as the display hands it the claimant's own, on the window `label`.
  static void press_key(const std::string& label, guint keyval, guint state) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gtk_->web_view(label)));
    GdkDisplay* display = gtk_widget_get_display(top);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
};

TEST_F(TextScale, BothWindowsFollowTheDesktopsTextScaleWhileRunning) {
  open_form(server_->origin() + "/text");
  EXPECT_EQ(main_text(), "\"16px 480\"");
  EXPECT_EQ(form_text(), "\"19px 19px 16px 960\"");

  // Each page keeps the window's width; only the text grows or shrinks, in every unit.
  struct Step {
    int dpi;
    const char* main;
    const char* form;
  };
  for (const Step& step : {Step{192, "\"32px 480\"", "\"38px 38px 32px 960\""},
                           Step{144, "\"24px 480\"", "\"28.5px 28.5px 24px 960\""},
                           Step{96, "\"16px 480\"", "\"19px 19px 16px 960\""}}) {
    set_desktop_dpi(step.dpi);
    EXPECT_EQ(settles_at(main_text, step.main), step.main) << step.dpi << " dpi";
    EXPECT_EQ(settles_at(form_text, step.form), step.form) << step.dpi << " dpi";
  }

  // A form window opened while the desktop's text is large starts large.
  set_desktop_dpi(192);
  EXPECT_EQ(settles_at(main_text, "\"32px 480\""), "\"32px 480\"");
  open_form(server_->origin() + "/text");
  EXPECT_EQ(form_text(), "\"38px 38px 32px 960\"");
}

TEST_F(TextScale, ZoomKeysChangeTheTextOfTheirOwnWindowOnly) {
  open_form(server_->origin() + "/text");
  // Ctrl with plus (or equals), minus and 0, on the main keys and the keypad.
  const std::vector<std::tuple<const char*, guint, guint, const char*, const char*>> presses = {
      {"main", GDK_KEY_equal, GDK_CONTROL_MASK, "\"18px 480\"", "\"19px 19px 16px 960\""},
      {"main", GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "\"20px 480\"", "\"19px 19px 16px 960\""},
      {"main", GDK_KEY_minus, GDK_CONTROL_MASK, "\"18px 480\"", "\"19px 19px 16px 960\""},
      {"form", GDK_KEY_KP_Add, GDK_CONTROL_MASK, "\"18px 480\"", "\"20.9px 20.9px 17.6px 960\""},
      {"main", GDK_KEY_0, GDK_CONTROL_MASK, "\"16px 480\"", "\"20.9px 20.9px 17.6px 960\""},
      // Without Ctrl the key is the page's.
      {"main", GDK_KEY_equal, 0, "\"16px 480\"", "\"20.9px 20.9px 17.6px 960\""},
  };
  for (const auto& [label, keyval, state, main, form] : presses) {
    press_key(label, keyval, state);
    EXPECT_EQ(settles_at(main_text, main), main) << label << " " << gdk_keyval_name(keyval);
    EXPECT_EQ(settles_at(form_text, form), form) << label << " " << gdk_keyval_name(keyval);
  }

  // The form window keeps its zoom when it is opened again; the zoom follows the desktop's scale.
  open_form(server_->origin() + "/text");
  EXPECT_EQ(form_text(), "\"20.9px 20.9px 17.6px 960\"");
  set_desktop_dpi(192);
  EXPECT_EQ(settles_at(form_text, "\"41.8px 41.8px 35.2px 960\""), "\"41.8px 41.8px 35.2px 960\"");
  press_key("form", GDK_KEY_KP_0, GDK_CONTROL_MASK);
  EXPECT_EQ(settles_at(form_text, "\"38px 38px 32px 960\""), "\"38px 38px 32px 960\"");
}

}  // namespace
}  // namespace quillory::testing
