// Downloads and the save dialog: which downloads a page may start, and where
// the claimant saves them.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "backend_state.h"

namespace quillory::framework {

// The name a download would be saved under, for the log.
std::string download_name(const char* suggested, const char* uri);
void refuse_download(const Window* window, const std::string& name);
bool is_attachment(WebKitURIResponse* response);
// Whether a navigation response becomes a download rather than a page.
bool becomes_download(WebKitResponsePolicyDecision* decision);
// Connected to the web context's "download-started" with the backend's state.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

}  // namespace quillory::framework
