#include "downloads.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <libsoup/soup.h>

#include <quillory/framework/text.h>
#include <quillory/log/log.h>

namespace quillory::framework {

namespace {
constexpr std::string_view kTarget = kGtkTarget;

// The name a download would be saved under, for the log: the file name the
// response suggests, else the last part of its address; quoted and bounded, so
// that no address, query or page text reaches the log.
std::string download_name(const char* suggested, const char* uri) {
  std::string name = suggested && *suggested ? suggested : "";
  if (name.empty() && uri) {
    std::string_view address(uri);
    address = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
    name = std::string(address.substr(address.rfind('/') + 1));
  }
  return debug_quote(first_chars(name, 80));
}

void refuse_download(const Window* window, const std::string& name) {
  QLOG(log::Level::Info, kTarget, "download refused in window {}: {}", window->label, name);
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  bool attachment = headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                    disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// The claimant's save dialog, or the stand-in program of a test build: the
// chosen file's address, or nothing when the claimant chose none.
void choose_destination(GtkBackend::Impl* impl, Window* window, WebKitDownload* download, const std::string& name);

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto* impl = static_cast<GtkBackend::Impl*>(data);
  Window* window = impl->find_view(webkit_download_get_web_view(download));
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  // Only a download the policy let through (the user's own click on the top-level page) goes
  // on; any other way a page starts one (a download link, a script) ends here,
  // before anything is written.
  if (!window || window->approved_download.empty() || !uri || window->approved_download != uri) {
    if (window) refuse_download(window, download_name(suggested, uri));
    webkit_download_cancel(download);
    return TRUE;
  }
  window->approved_download.clear();
  choose_destination(impl, window, download, suggested && *suggested ? suggested : "download");
  return TRUE;
}

void finish_choice(WebKitDownload* download, const std::string& label, const std::string& name,
                   const std::optional<std::string>& path) {
  if (!path) {
    QLOG(log::Level::Info, kTarget, "download in window {} not saved: {}", label, debug_quote(name));
    webkit_download_cancel(download);
    return;
  }
  QLOG(log::Level::Info, kTarget, "download in window {} saved where the user chose: {}", label, debug_quote(name));
  char* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  // The dialog has asked before replacing a file of that name.
  webkit_download_set_allow_overwrite(download, TRUE);
  if (uri) {
    webkit_download_set_destination(download, uri);
  } else {
    webkit_download_cancel(download);
  }
  g_free(uri);
}

void choose_destination(GtkBackend::Impl* impl, Window* window, WebKitDownload* download, const std::string& name) {
  std::string file = name.substr(name.rfind('/') + 1);
  if (!impl->options.save_dialog.empty()) {
    const char* argv[] = {impl->options.save_dialog.c_str(), file.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    bool ok = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                           &out, nullptr, &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr);
    std::string chosen = ok && out ? out : "";
    g_free(out);
    chosen = chosen.substr(0, chosen.find('\n'));
    finish_choice(download, window->label, file, chosen.empty() ? std::nullopt : std::optional<std::string>(chosen));
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save the file", GTK_WINDOW(window->window),
                                                              GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), file.c_str());
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  struct Pending {
    WebKitDownload* download;
    std::string label;
    std::string file;
    GtkBackend::Impl* impl;
  };
  auto* pending = new Pending{WEBKIT_DOWNLOAD(g_object_ref(download)), window->label, file, impl};
  window->save_dialog = GTK_NATIVE_DIALOG(chooser);
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (Window* owner = pending->impl->find(pending->label); owner && owner->save_dialog == dialog)
          owner->save_dialog = nullptr;
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = chosen;
            g_free(chosen);
          }
        }
        finish_choice(pending->download, pending->label, pending->file, path);
        g_object_unref(pending->download);
        g_object_unref(dialog);  // frees `pending` with the handler
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Window*>(data)->input_pending = true;
  return FALSE;  // the engine handles the event as ever
}

}  // namespace

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

void end_save_dialog(Window* window) {
  GtkNativeDialog* dialog = window->save_dialog;
  if (!dialog) return;
  // Hidden, the dialog lets go of its hold on the windows; its answer is the
  // claimant's Cancel, which ends the download unsaved.
  gtk_native_dialog_hide(dialog);
  g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_CANCEL);
}

void watch_input(WebKitWebView* view, Window* window) {
  // Connected before the engine's own handling runs, which is the class's.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_input), window);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_input), window);
}

void note_navigation(Window* window, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The engine counts as a gesture whatever runs while the user's event is
  // handled, and also any script the app runs: only the first navigation after
  // input the shell saw itself, with no script of the app in between, is the
  // user's. A redirect goes on with the navigation it redirects.
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  const bool input = std::exchange(window->input_pending, false);
  const bool redirected = webkit_navigation_action_is_redirect(action) && !window->gesture_url.empty();
  // Every navigation replaces the one before: a click whose load was stopped,
  // or a frame's, leaves nothing for a later navigation to use.
  window->gesture_url = uri && gesture && (input || redirected) ? uri : "";
}

bool decide_download(Window* window, WebKitResponsePolicyDecision* response, const std::string& uri,
                     bool main_frame) {
  // The user's navigation ends with its response, in a frame as on the page.
  std::string gesture = main_frame || (!uri.empty() && window->gesture_url == uri)
                            ? std::exchange(window->gesture_url, std::string())
                            : std::string();
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  const bool attachment = is_attachment(answer);
  // A response becomes a download rather than a page when it says so, or when the
  // engine cannot show it.
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(response)) return false;
  auto* decision = WEBKIT_POLICY_DECISION(response);
  // Nothing is written on the user's disk unless they started it with their own
  // input on the top-level page; then the save dialog asks where (and before replacing).
  if (main_frame && !uri.empty() && gesture == uri && attachment) {
    window->approved_download = uri;
    webkit_policy_decision_download(decision);
  } else {
    refuse_download(window, download_name(webkit_uri_response_get_suggested_filename(answer), uri.c_str()));
    webkit_policy_decision_ignore(decision);
  }
  return true;
}

}  // namespace quillory::framework
