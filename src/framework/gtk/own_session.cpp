#include "own_session.h"

#include <utility>
#include <vector>

#include <quillory/log/log.h>

#include "backend_state.h"

namespace quillory::framework {

// What follows one window's jar: its view's data manager (held, so that the
// jar can be read whatever happens to the view), the session's `changed`,
// whether a reading is under way, due again after it or waiting for its time,
// and when the last one began. It lives while the window does, and after it
// while a reading is under way or due. Once the window is gone, readings are no
// longer spaced out, and `ended` is called when the last one due has been handed
// over.
struct OwnSessionWatch : std::enable_shared_from_this<OwnSessionWatch> {
  Window* window = nullptr;  // none once the window is gone
  WebKitWebsiteDataManager* data = nullptr;
  std::function<void(std::vector<Cookie>)> changed;
  // Followed from when the session's cookies are in until the watch is let go.
  gulong handler = 0;
  bool reading = false;
  bool again = false;
  bool waiting = false;
  guint wait_source = 0;  // the timer of the reading waiting for its time
  gint64 last_read = 0;   // monotonic microseconds; 0 before the first
  bool gone = false;
  std::function<void()> ended;

  WebKitCookieManager* jar() const { return webkit_website_data_manager_get_cookie_manager(data); }
  ~OwnSessionWatch() {
    if (handler) g_signal_handler_disconnect(jar(), handler);
    g_object_unref(data);
  }
};

namespace {

constexpr std::string_view kTarget = kGtkTarget;
// Readings of a jar begin at least this far apart: a page that changes its
// cookies without end costs the app a few readings (and writes) a second.
constexpr gint64 kReadIntervalUs = 200 * 1000;
using Watch = std::shared_ptr<OwnSessionWatch>;

// A watch carried through one call of the engine's.
Watch* carry(const Watch& watch) { return new Watch(watch); }
Watch take(gpointer data) {
  std::unique_ptr<Watch> carried(static_cast<Watch*>(data));
  return std::move(*carried);
}

// Lets go of a watch that a call of the engine's carried, once that call is over.
// The engine frees a call's jar only after its callback has returned, and frees
// the jar with the help of the data manager: the data manager that the watch may
// be the last to hold must still be there then.
void let_go_later(Watch watch) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, carry(watch),
                  [](gpointer data) { delete static_cast<Watch*>(data); });
}

void read_jar(const Watch& watch);

void jar_read(GObject* source, GAsyncResult* result, gpointer data) {
  Watch watch = take(data);
  GError* error = nullptr;
  GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  watch->reading = false;
  if (error) {
    QLOG(log::Level::Warn, kTarget, "the cookies of a window could not be read: {}", error->message);
    g_error_free(error);
  } else {
    std::vector<Cookie> cookies;
    for (GList* item = list; item; item = item->next) cookies.push_back(cookie_from_soup(static_cast<SoupCookie*>(item->data)));
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (watch->changed) watch->changed(std::move(cookies));
  }
  // A change that came meanwhile is read now, so that the last one handed over is the jar as it is.
  if (std::exchange(watch->again, false)) {
    read_jar(watch);
  } else if (watch->ended) {
    std::exchange(watch->ended, nullptr)();
  }
  let_go_later(std::move(watch));
}

gboolean read_when_due(gpointer data) {
  const Watch& watch = *static_cast<Watch*>(data);
  watch->waiting = false;
  watch->wait_source = 0;
  read_jar(watch);
  return G_SOURCE_REMOVE;
}

// One reading at a time: changes that come during a reading are read once, after
// it, and a reading that would come too soon after the last waits for its time.
void read_jar(const Watch& watch) {
  if (watch->reading) watch->again = true;
  if (watch->reading || watch->waiting) return;
  const gint64 early =
      watch->last_read && !watch->gone ? watch->last_read + kReadIntervalUs - g_get_monotonic_time() : 0;
  if (early > 0) {
    watch->waiting = true;
    watch->wait_source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(early / 1000 + 1), read_when_due, carry(watch),
                       [](gpointer data) { delete static_cast<Watch*>(data); });
    return;
  }
  watch->reading = true;
  watch->last_read = g_get_monotonic_time();
  webkit_cookie_manager_get_all_cookies(watch->jar(), nullptr, jar_read, carry(watch));
}

void on_jar_changed(WebKitCookieManager*, gpointer data) {
  read_jar(static_cast<OwnSessionWatch*>(data)->shared_from_this());
}

void follow_jar(const Watch& watch) {
  watch->handler = g_signal_connect(watch->jar(), "changed", G_CALLBACK(on_jar_changed), watch.get());
}

struct Begin {
  Watch watch;
  std::function<void(std::optional<std::string>)> ready;
};

void cookies_put(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Begin> begin(static_cast<Begin*>(data));
  GError* error = nullptr;
  webkit_cookie_manager_replace_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  std::optional<std::string> failure;
  if (error) {
    failure = error->message;
    g_error_free(error);
  }
  let_go_later(begin->watch);
  Window* window = begin->watch->window;
  if (!window) return;
  if (!failure) follow_jar(begin->watch);
  begin->ready(failure);
}

}  // namespace

void begin_own_session(Window* window, OwnSession session, std::function<void(std::optional<std::string>)> ready) {
  auto watch = std::make_shared<OwnSessionWatch>();
  watch->window = window;
  watch->data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(webkit_web_view_get_website_data_manager(window->view)));
  watch->changed = std::move(session.changed);
  window->own_session = watch;
  if (session.cookies.empty()) {
    follow_jar(watch);
    return ready(std::nullopt);
  }
  GList* list = nullptr;
  for (const Cookie& cookie : session.cookies) list = g_list_prepend(list, cookie_to_soup(cookie));
  list = g_list_reverse(list);
  webkit_cookie_manager_replace_cookies(watch->jar(), list, nullptr, cookies_put, new Begin{watch, std::move(ready)});
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void end_own_session(Window* window, std::function<void()> ended) {
  Watch watch = std::move(window->own_session);
  if (!watch) {
    if (ended) ended();
    return;
  }
  watch->window = nullptr;
  // A session whose cookies were never put in has nothing to read.
  if (!watch->handler) {
    if (ended) ended();
    return;
  }
  // A change just before the window went may not have been heard of yet, and a
  // reading under way may have begun before it: the jar is read once more, at
  // once (a reading waiting for its time no longer waits), or right after the
  // one under way; `ended` follows once that reading has been handed over.
  watch->gone = true;
  watch->ended = std::move(ended);
  if (watch->waiting) {
    g_source_remove(std::exchange(watch->wait_source, 0));
    watch->waiting = false;
  }
  read_jar(watch);
}

Cookie cookie_from_soup(SoupCookie* cookie) {
  Cookie out;
  out.name = soup_cookie_get_name(cookie);
  out.value = soup_cookie_get_value(cookie);
  out.domain = soup_cookie_get_domain(cookie);
  out.path = soup_cookie_get_path(cookie);
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) out.expires = g_date_time_to_unix(expires);
  out.secure = soup_cookie_get_secure(cookie);
  out.http_only = soup_cookie_get_http_only(cookie);
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_LAX: out.same_site = Cookie::SameSite::Lax; break;
    case SOUP_SAME_SITE_POLICY_STRICT: out.same_site = Cookie::SameSite::Strict; break;
    default: out.same_site = Cookie::SameSite::None; break;
  }
  return out;
}

SoupCookie* cookie_to_soup(const Cookie& cookie) {
  SoupCookie* out = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                    cookie.path.c_str(), -1);
  if (cookie.expires) {
    GDateTime* expires = g_date_time_new_from_unix_utc(*cookie.expires);
    soup_cookie_set_expires(out, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(out, cookie.secure);
  soup_cookie_set_http_only(out, cookie.http_only);
  soup_cookie_set_same_site_policy(out, cookie.same_site == Cookie::SameSite::Strict ? SOUP_SAME_SITE_POLICY_STRICT
                                        : cookie.same_site == Cookie::SameSite::Lax  ? SOUP_SAME_SITE_POLICY_LAX
                                                                                     : SOUP_SAME_SITE_POLICY_NONE);
  return out;
}

}  // namespace quillory::framework
