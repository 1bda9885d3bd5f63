// Downloads and the save dialog: which downloads a page may start, and where
// the claimant saves them.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "backend_state.h"

namespace quillory::framework {

// Notes the user's own input on a window's view: a pointer button or a key
// pressed, seen before the engine handles it.
void watch_input(WebKitWebView* view, Window* window);
// Notes a navigation about to start in the window (its own or a frame's): one
// that the user's last input started, as the engine says and as the shell saw
// that input, is the only one whose file may be saved.
void note_navigation(Window* window, WebKitNavigationAction* action);
// Decides a response that becomes a download: a file the user asked for with
// their own input on the top-level page goes on to the save dialog; any other is
// refused. False when the response is not a download. `uri` is the response's
// request address, `main_frame` whether it is for the top-level document.
bool decide_download(Window* window, WebKitResponsePolicyDecision* response, const std::string& uri,
                     bool main_frame);
// Ends a window's open save dialog, if any, as if the claimant had cancelled it.
void end_save_dialog(Window* window);
// Connected to the web context's "download-started" with the backend's state.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

}  // namespace quillory::framework
