// Each account's form session on the real engine: the window `form` of one
// account never meets anything of another's (a cookie, a reply still on its way,
// a write of the page's own storage, whatever the form's origin), and an
// account's session is kept on this computer, readable by the user alone, until
// the account is forgotten, so that it outlives the app.
#include <sys/stat.h>

#include <condition_variable>
#include <set>

#include <libsoup/soup.h>

#include "engine_fixture.h"

namespace quillory::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An HTTP server on a port of its own that answers each connection on a thread
// of its own: "/late" only once the test releases it, with a cookie; "/probe" at
// once, recording the cookies the request carried. Both allow the calling page's
// origin to read them with its credentials.
class LateServer {
 public:
  LateServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 16) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0;
    port_ = ntohs(addr.sin_port);
    if (ok_) accepting_ = std::thread([this] { accept_all(); });
  }
  ~LateServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      released_ = true;
    }
    changed_.notify_all();
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (accepting_.joinable()) accepting_.join();
    for (auto& t : answering_) t.join();
  }
  bool ok() const { return ok_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  // Waits until the late request has arrived, or its answer has been written (or
  // refused by a peer that went away meanwhile).
  bool wait_late_arrived() { return wait([this] { return late_arrived_; }); }
  bool wait_late_answered() { return wait([this] { return late_answered_; }); }
  // The Cookie header of each probe, in order ("" for none).
  std::vector<std::string> probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
  }

 private:
  bool wait(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, done);
  }
  void accept_all() {
    for (;;) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::lock_guard lock(mutex_);
      if (stop_) {
        close(c);
        return;
      }
      answering_.emplace_back([this, c] { answer(c); });
    }
  }
  void answer(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string head = request.substr(0, request.find("\r\n"));
    std::string cookies;
    for (std::string_view name : {"\r\nCookie: ", "\r\ncookie: "}) {
      if (auto at = request.find(name); at != std::string::npos) {
        at += name.size();
        cookies = request.substr(at, request.find("\r\n", at) - at);
      }
    }
    const std::string allow = "Access-Control-Allow-Origin: http://127.0.0.1:4100\r\n"
                              "Access-Control-Allow-Credentials: true\r\nContent-Length: 2\r\nConnection: close\r\n";
    std::string reply = "HTTP/1.1 200 OK\r\n" + allow + "\r\nok";
    bool late = head.find(" /late") != std::string::npos;
    if (late) {
      std::unique_lock lock(mutex_);
      late_arrived_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      reply = "HTTP/1.1 200 OK\r\nSet-Cookie: late=of-A; Path=/\r\n" + allow + "\r\nok";
    } else {
      std::lock_guard lock(mutex_);
      probes_.push_back(cookies);
    }
    (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(c);
    if (late) {
      std::lock_guard lock(mutex_);
      late_answered_ = true;
      changed_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::thread accepting_;
  std::vector<std::thread> answering_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false, released_ = false, late_arrived_ = false, late_answered_ = false;
  std::vector<std::string> probes_;
};

class FormSessionEngine : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    server_->route("/claim",
                   "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: claim=of-A; Path=/; HttpOnly; SameSite=Strict",
                   "<p>claim</p>");
  }

  // Account keys of this test only.
  static std::string key(const std::string& name) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
  }

  // Every cookie of the window `form`'s web sites, as "name=value" (and " HttpOnly"), sorted.
  static std::vector<std::string> form_jar() {
    struct Read {
      bool done = false;
      std::vector<std::string> cookies;
    };
    auto read = std::make_shared<Read>();
    WebKitCookieManager* jar =
        webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(gtk_->web_view("form")));
    webkit_cookie_manager_get_all_cookies(
        jar, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Read>> read(static_cast<std::shared_ptr<Read>*>(data));
          GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          for (GList* l = list; l; l = l->next) {
            auto* c = static_cast<SoupCookie*>(l->data);
            (*read)->cookies.push_back(std::string(soup_cookie_get_name(c)) + "=" + soup_cookie_get_value(c) +
                                       (soup_cookie_get_http_only(c) ? " HttpOnly" : ""));
          }
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*read)->done = true;
        },
        new std::shared_ptr<Read>(read));
    EXPECT_TRUE(gtk_->pump_until([read] { return read->done; }, 30s));
    std::sort(read->cookies.begin(), read->cookies.end());
    return read->cookies;
  }

  // Where an account's session is kept: a file named by the SHA-256 of its key.
  static fs::path sessions_folder() { return fs::path(*data_home_) / "com.quillorybenefits.app" / "form-sessions"; }
  static fs::path session_file(const std::string& account) {
    char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, account.c_str(), -1);
    fs::path file = sessions_folder() / (std::string(digest) + ".json");
    g_free(digest);
    return file;
  }
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits until the account's kept session holds the cookie `name` with `value`.
  static bool wait_kept(const std::string& account, const std::string& name, const std::string& value) {
    return gtk_->pump_until(
        [&] {
          const auto kept = shell::read_kept_session(session_file(account)).cookies;
          return std::any_of(kept.begin(), kept.end(), [&](const auto& c) { return c.name == name && c.value == value; });
        },
        30s);
  }
  // Kept sessions of two accounts: B's with a cookie of its page's, then A's with
  // the claim's HttpOnly cookie and one of its page's; A's window stays open.
  static void keep_sessions_of(const std::string& a, const std::string& b) {
    for (const auto& [account, path] : {std::pair{b, "/page"}, std::pair{a, "/claim"}}) {
      const std::string who = account == a ? "A" : "B";
      open_form(server_->origin() + path, account);
      ASSERT_EQ(eval("form", "document.cookie = 'seen=" + who + "; path=/'; return document.cookie;"), "\"seen=" + who + "\"");
      ASSERT_TRUE(wait_kept(account, "seen", who));
    }
    ASSERT_TRUE(wait_kept(a, "claim", "of-A"));
  }
};

// A's page leaves a reply on its way that sets a cookie when it comes, and
// writes its own storage again and again, and once more as it goes. B's window,
// opened while the reply is still on its way, meets none of it, before or after
// the reply comes; nor does the app's own window.
TEST_F(FormSessionEngine, NothingOfAnAccountsWindowReachesTheNextAccounts) {
  LateServer late;
  ASSERT_TRUE(late.ok());
  const std::string a = key("A"), b = key("B");
  open_form(server_->origin() + "/page", a);
  EXPECT_EQ(eval("form", "localStorage.setItem('written-by', 'A'); setInterval(() => localStorage.setItem('written-by', 'A'), 1);"
                         "addEventListener('pagehide', () => localStorage.setItem('written-by', 'A, going'));"
                         "fetch('" + late.origin() + "/late', {keepalive: true, credentials: 'include'}).catch(() => {});"
                         "return localStorage.getItem('written-by');"),
            "\"A\"");
  ASSERT_TRUE(late.wait_late_arrived());

  open_form(server_->origin() + "/page", b);
  late.release();
  ASSERT_TRUE(late.wait_late_answered());
  // B asks once more: the cookies B's session sends after the reply came.
  EXPECT_EQ(eval("form", "const r = await fetch('" + late.origin() + "/probe', {credentials: 'include'});"
                         "return [await r.text(), document.cookie, localStorage.getItem('written-by')];"),
            R"(["ok","",null])");
  EXPECT_THAT(late.probes(), ElementsAre(""));
  EXPECT_THAT(form_jar(), IsEmpty());
  EXPECT_EQ(eval("main", "return document.cookie;"), "\"\"");
}

// Whatever the form's origin (plain loopback, or `localhost`, whose name the
// app's own pages share), B finds none of A's cookies (HttpOnly ones included)
// nor site storage; A gets its cookies back; the app's own records stay.
TEST_F(FormSessionEngine, EachAccountHasItsOwnSessionWhateverTheFormsOrigin) {
  const std::string main_records =
      "return localStorage.getItem('record') + ' ' + await new Promise((ok, fail) => {"
      " const r = indexedDB.open('records', 1); r.onupgradeneeded = () => r.result.createObjectStore('s');"
      " r.onsuccess = () => { const g = r.result.transaction('s').objectStore('s').get('file');"
      "   g.onsuccess = () => { r.result.close(); ok(String(g.result)); }; }; r.onerror = () => fail(String(r.error)); });";
  EXPECT_EQ(eval("main", "localStorage.setItem('record', 'kept'); return await new Promise((ok, fail) => {"
                         " const r = indexedDB.open('records', 1); r.onupgradeneeded = () => r.result.createObjectStore('s');"
                         " r.onsuccess = () => { const t = r.result.transaction('s', 'readwrite'); t.objectStore('s').put('letter', 'file');"
                         "   t.oncomplete = () => { r.result.close(); ok('stored'); }; }; r.onerror = () => fail(String(r.error)); });"),
            "\"stored\"");
  const std::string site_data =
      "return [document.cookie, localStorage.getItem('site'), sessionStorage.getItem('site'),"
      " (await indexedDB.databases()).map(d => d.name).join()];";
  for (const std::string& origin : {server_->origin(), std::string("http://localhost:4100")}) {
    SCOPED_TRACE(origin);
    const std::string a = key("A") + origin, b = key("B") + origin;
    open_form(origin + "/claim", a);
    EXPECT_EQ(eval("form", "document.cookie = 'seen=A; path=/'; localStorage.setItem('site', 'A');"
                           "sessionStorage.setItem('site', 'A'); await new Promise(ok => { const r = indexedDB.open('site-of-A');"
                           " r.onsuccess = () => { r.result.close(); ok(); }; });" + site_data),
              R"(["seen=A","A","A","site-of-A"])");
    EXPECT_THAT(form_jar(), ElementsAre("claim=of-A HttpOnly", "seen=A"));

    open_form(origin + "/page", b);
    EXPECT_THAT(form_jar(), IsEmpty());
    EXPECT_EQ(eval("form", site_data), R"(["",null,null,""])");
    EXPECT_EQ(eval("form", "document.cookie = 'seen=B; path=/'; return document.cookie;"), "\"seen=B\"");

    open_form(origin + "/page", a);
    EXPECT_THAT(form_jar(), ElementsAre("claim=of-A HttpOnly", "seen=A"));
    EXPECT_EQ(eval("main", main_records), "\"kept letter\"");
    EXPECT_EQ(eval("main", "return document.cookie;"), "\"\"");
  }
}

// The last change of A's cookies, made just before B's window is asked for (as
// when the claimant swaps accounts straight after a page of A's), is in A's kept
// session by the time B's window is there, whichever way it was made, though a
// reading of A's cookies has only just been kept; A's window, opened again, has it.
TEST_F(FormSessionEngine, TheLastChangeBeforeASwapIsKeptBeforeTheNextWindowIsBuilt) {
  server_->route("/again", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: claim=again; Path=/; HttpOnly; SameSite=Strict",
                 "again");
  // The kept session of an account, as "name=value", sorted.
  const auto kept = [](const std::string& account) {
    std::vector<std::string> cookies;
    for (const auto& c : shell::read_kept_session(session_file(account)).cookies) cookies.push_back(c.name + "=" + c.value);
    std::sort(cookies.begin(), cookies.end());
    return cookies;
  };
  struct Case {
    const char* name;
    std::string change;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"a page's cookie", "document.cookie = 'seen=last; path=/';", {"claim=of-A", "seen=last", "warm=1"}},
      {"a reply's cookie", "await fetch('/again');", {"claim=again", "seen=first", "warm=1"}},
      {"a cookie removed", "document.cookie = 'warm=; max-age=0; path=/';", {"claim=of-A", "seen=first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = key("A") + c.name, b = key("B") + c.name;
    open_form(server_->origin() + "/claim", a);
    ASSERT_EQ(eval("form", "document.cookie = 'seen=first; path=/'; document.cookie = 'warm=1; path=/'; return null;"), "null");
    ASSERT_TRUE(wait_kept(a, "warm", "1"));
    ASSERT_EQ(eval("form", c.change + " return null;"), "null");
    const std::string b_page = server_->origin() + "/page";
    ASSERT_EQ(invoke_from("main", "open_form", {{"url", b_page}, {"initScript", kInitScript}, {"account", b}}), R"({"ok":null})");
    EXPECT_THAT(kept(a), ::testing::ElementsAreArray(c.kept));
    ASSERT_TRUE(wait_event([&](const nlohmann::ordered_json& e) {
      return e["event"] == "form-load" && e["payload"].value("url", "") == b_page && e["payload"].value("finished", false);
    }));
    EXPECT_THAT(form_jar(), IsEmpty());

    open_form(server_->origin() + "/page", a);
    std::vector<std::string> jar = c.kept;
    for (std::string& cookie : jar)
      if (cookie.rfind("claim=", 0) == 0) cookie += " HttpOnly";
    EXPECT_THAT(form_jar(), ::testing::ElementsAreArray(jar));
  }
}

// The session is kept in the app's data folder, in a folder and file that only
// the user can read, named by a digest of the account's key; forgetting it
// closes the window and removes the file, answered once the window is gone.
TEST_F(FormSessionEngine, AKeptSessionIsTheUsersAloneAndGoesWhenForgotten) {
  const std::string a = key("A"), b = key("B");
  keep_sessions_of(a, b);

  struct stat folder {}, file {};
  ASSERT_EQ(stat(sessions_folder().c_str(), &folder), 0);
  ASSERT_EQ(stat(session_file(a).c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(sessions_folder()))
    EXPECT_EQ(entry.path().filename().string().find(key("")), std::string::npos) << entry.path();

  const std::string b_kept = read_file(session_file(b));
  EXPECT_EQ(invoke_from("main", "forget_form_session", {{"account", a}}), R"({"ok":null})");
  EXPECT_FALSE(app_->has_window("form"));
  EXPECT_FALSE(fs::exists(session_file(a)));
  EXPECT_EQ(read_file(session_file(b)), b_kept);
  open_form(server_->origin() + "/page", a);
  EXPECT_THAT(form_jar(), IsEmpty());
}

// A start after the app has ended carries on each account's session: A's window
// has A's cookies, HttpOnly ones included; B's kept session is untouched; the
// app's own records are there as before.
TEST_F(FormSessionEngine, ASessionOutlivesTheApp) {
  const std::string a = key("A"), b = key("B");
  keep_sessions_of(a, b);
  const std::string kept_record = "return await new Promise((ok, fail) => { const r = indexedDB.open('across', 1);"
                                  " r.onupgradeneeded = () => r.result.createObjectStore('s');"
                                  " r.onsuccess = () => { const t = r.result.transaction('s', 'readwrite');"
                                  "   const s = t.objectStore('s'); const g = s.get('record');"
                                  "   g.onsuccess = () => { if (!g.result) s.put('the restart', 'record'); };"
                                  "   t.oncomplete = () => { r.result.close(); ok(String(g.result)); }; };"
                                  " r.onerror = () => fail(String(r.error)); });";
  ASSERT_EQ(eval("main", kept_record), "\"undefined\"");
  const std::string b_kept = read_file(session_file(b));

  stop_app();
  start_app();
  ASSERT_TRUE(app_);
  eval("main", "window.events = []; return null;");
  open_form(server_->origin() + "/page", a);
  EXPECT_THAT(form_jar(), ElementsAre("claim=of-A HttpOnly", "seen=A"));
  EXPECT_EQ(eval("form", "return document.cookie;"), "\"seen=A\"");
  EXPECT_EQ(read_file(session_file(b)), b_kept);
  EXPECT_EQ(eval("main", kept_record), "\"the restart\"");
}

}  // namespace
}  // namespace quillory::testing
