#include "own_session.h"

#include <utility>
#include <vector>

#include <quillory/log/log.h>

#include "backend_state.h"

namespace quillory::framework {

// What follows one window's jar: its view's data manager (held, so that a
// reading under way finds it whatever happens to the view), the session's
// `changed`, and whether a reading is under way or due again after it.
struct OwnSessionWatch {
  Window* window = nullptr;  // none once the window is gone
  WebKitWebsiteDataManager* data = nullptr;
  std::function<void(std::vector<Cookie>)> changed;
  gulong handler = 0;
  bool reading = false;
  bool again = false;

  WebKitCookieManager* jar() const { return webkit_website_data_manager_get_cookie_manager(data); }
  ~OwnSessionWatch() {
    if (handler) g_signal_handler_disconnect(jar(), handler);
    g_object_unref(data);
  }
};

namespace {

constexpr std::string_view kTarget = kGtkTarget;
using Watch = std::shared_ptr<OwnSessionWatch>;

// A watch carried through one call of the engine's.
Watch* carry(const Watch& watch) { return new Watch(watch); }
Watch take(gpointer data) {
  std::unique_ptr<Watch> carried(static_cast<Watch*>(data));
  return std::move(*carried);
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
  if (std::exchange(watch->again, false)) read_jar(watch);
}

// One reading at a time: changes that come during a reading are read once, after it.
void read_jar(const Watch& watch) {
  if (watch->reading) {
    watch->again = true;
    return;
  }
  watch->reading = true;
  webkit_cookie_manager_get_all_cookies(watch->jar(), nullptr, jar_read, carry(watch));
}

void on_jar_changed(WebKitCookieManager*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (window->own_session) read_jar(window->own_session);
}

void watch_jar(Window* window) {
  window->own_session->handler =
      g_signal_connect(window->own_session->jar(), "changed", G_CALLBACK(on_jar_changed), window);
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
  Window* window = begin->watch->window;
  if (!window) return;
  if (!failure) watch_jar(window);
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
    watch_jar(window);
    return ready(std::nullopt);
  }
  GList* list = nullptr;
  for (const Cookie& cookie : session.cookies) list = g_list_prepend(list, cookie_to_soup(cookie));
  list = g_list_reverse(list);
  webkit_cookie_manager_replace_cookies(watch->jar(), list, nullptr, cookies_put, new Begin{watch, std::move(ready)});
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void end_own_session(Window* window) {
  Watch watch = std::move(window->own_session);
  if (!watch) return;
  watch->window = nullptr;
  if (watch->handler) g_signal_handler_disconnect(watch->jar(), std::exchange(watch->handler, 0));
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
