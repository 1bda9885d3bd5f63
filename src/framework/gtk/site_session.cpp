/*
 * Swaps the web context's site session through one chain of asynchronous engine steps: it reads
 * every cookie in the jar, lists the sites' stored data and removes every record except the app's
 * own origin's, clears all cookies, then puts in the next account's cookies. A heap-held Swap
 * travels as each callback's data, and each callback reclaims it through resume. A failure at any
 * step calls done with an error text and an empty list, which ends the chain. On success, done
 * receives the cookies read at the start.
 */
#include "site_session.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <libsoup/soup.h>

#include <quillory/config/origin.h>

namespace quillory::framework {

namespace {

// One swap, carried from one step of the engine's to the next.
struct Swap {
  // The context is referenced here so that it outlives the whole chain; the destructor drops that
  // one reference.
  Swap(WebKitWebContext* web_context, std::vector<Cookie> next_cookies, SiteSessionDone on_done)
      : context(WEBKIT_WEB_CONTEXT(g_object_ref(web_context))), next(std::move(next_cookies)), done(std::move(on_done)) {}
  // Copying is deleted because a copy would unref the context a second time.
  Swap(const Swap&) = delete;
  Swap& operator=(const Swap&) = delete;
  ~Swap() { g_object_unref(context); }

  WebKitWebContext* context;
  std::vector<Cookie> next;
  SiteSessionDone done;
  // Filled by the first step with the jar's cookies as they were before the swap, and handed to
  // done only on success.
  std::vector<Cookie> previous;

  // Both are looked up from the context on each call rather than kept.
  WebKitWebsiteDataManager* data() const { return webkit_web_context_get_website_data_manager(context); }
  WebKitCookieManager* jar() const { return webkit_website_data_manager_get_cookie_manager(data()); }
};

// Takes back the swap that a step of the engine's carried in `data`: nothing when
// that step failed with `error`, which ends the swap with `what`.
std::unique_ptr<Swap> resume(gpointer data, GError* error, const char* what) {
  // Takes back ownership of the pointer that the previous step released. On failure, the Swap is
  // deleted when this unique_ptr leaves scope, just after done has run. For example, an engine
  // message "x" reaches done as "the cookies could not be removed: x".
  std::unique_ptr<Swap> swap(static_cast<Swap*>(data));
  if (!error) return swap;
  swap->done(std::string(what) + ": " + error->message, {});
  g_error_free(error);
  return nullptr;
}

void finish(std::unique_ptr<Swap> swap) {
  auto done = std::move(swap->done);
  done(std::nullopt, std::move(swap->previous));
}

void cookies_put(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_cookie_manager_replace_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  // This is the chain's last step when there were cookies to put in.
  if (auto swap = resume(data, error, "the cookies could not be put back")) finish(std::move(swap));
}

// The jar is empty now: the next account's cookies go in, when it has any kept.
void cookies_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  auto swap = resume(data, error, "the cookies could not be removed");
  if (!swap) return;
  // With no cookies kept for the next account, the replace step and its callback are skipped.
  if (swap->next.empty()) return finish(std::move(swap));
  GList* list = nullptr;
  // Prepending and then reversing builds the list in the same order as next without walking to its
  // end each time.
  for (const Cookie& cookie : swap->next) list = g_list_prepend(list, cookie_to_soup(cookie));
  list = g_list_reverse(list);
  WebKitCookieManager* jar = swap->jar();
  // release hands ownership of the Swap to the callback data; cookies_put takes it back.
  webkit_cookie_manager_replace_cookies(jar, list, nullptr, cookies_put, swap.release());
  // The soup cookies made by cookie_to_soup are freed here, together with the list nodes.
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// Every cookie goes, whatever site set it (the app's own pages keep none).
void clear_cookies(std::unique_ptr<Swap> swap) {
  WebKitWebsiteDataManager* manager = swap->data();
  // A timespan of 0 clears cookies of any age, not only recent ones.
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, cookies_cleared, swap.release());
}

void data_removed(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (auto swap = resume(data, error, "the sites' data could not be removed")) clear_cookies(std::move(swap));
}

// Every record but the app's own origin's: its pages' storage (the claimant's
// records in the window `main`) is never touched.
void data_listed(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  auto swap = resume(data, error, "the sites' data could not be listed");
  if (!swap) return;
  GList* others = nullptr;
  for (GList* item = records; item; item = item->next) {
    auto* record = static_cast<WebKitWebsiteData*>(item->data);
    const char* name = webkit_website_data_get_name(record);
    // A record without a name is not skipped, so its data is removed.
    if (name && std::string_view(name) == config::kOwnHost) continue;
    others = g_list_prepend(others, record);
  }
  // When the own origin holds the only records, or there are none, the remove step is skipped and
  // data_removed never runs.
  if (!others) {
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    return clear_cookies(std::move(swap));
  }
  WebKitWebsiteDataManager* manager = swap->data();
  webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, others, nullptr, data_removed, swap.release());
  // This frees only the list nodes; the records belong to records and are unreffed on the next
  // line.
  g_list_free(others);
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

void cookies_taken(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  auto swap = resume(data, error, "the cookies could not be read");
  if (!swap) return;
  // previous keeps the jar's order.
  for (GList* item = cookies; item; item = item->next) swap->previous.push_back(cookie_from_soup(static_cast<SoupCookie*>(item->data)));
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  WebKitWebsiteDataManager* manager = swap->data();
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, data_listed, swap.release());
}

}  // namespace

Cookie cookie_from_soup(SoupCookie* cookie) {
  Cookie out;
  out.name = soup_cookie_get_name(cookie);
  out.value = soup_cookie_get_value(cookie);
  out.domain = soup_cookie_get_domain(cookie);
  out.path = soup_cookie_get_path(cookie);
  // Without an expiry the cookie ends with the session, and expires stays empty.
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) out.expires = g_date_time_to_unix(expires);
  out.secure = soup_cookie_get_secure(cookie);
  out.http_only = soup_cookie_get_http_only(cookie);
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_LAX: out.same_site = Cookie::SameSite::Lax; break;
    case SOUP_SAME_SITE_POLICY_STRICT: out.same_site = Cookie::SameSite::Strict; break;
    // Any other policy, NONE included, maps to None.
    default: out.same_site = Cookie::SameSite::None; break;
  }
  return out;
}

SoupCookie* cookie_to_soup(const Cookie& cookie) {
  // A max-age of -1 makes a session cookie; an expiry, if any, is set on the next lines.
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

// Steps run in this order: cookies_taken, data_listed, data_removed when there are records to
// remove, clear_cookies, cookies_cleared, cookies_put when there are cookies to put in, and
// finish.
void swap_site_session_of(WebKitWebContext* context, std::vector<Cookie> next, SiteSessionDone done) {
  auto swap = std::make_unique<Swap>(context, std::move(next), std::move(done));
  WebKitCookieManager* jar = swap->jar();
  webkit_cookie_manager_get_all_cookies(jar, nullptr, cookies_taken, swap.release());
}

}  // namespace quillory::framework
