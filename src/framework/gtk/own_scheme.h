// The app's own scheme: the embedded files, served to the app's own pages only.
#pragma once

#include "backend_state.h"

namespace quillory::framework {

// Registers the own scheme on the backend's web context (secure, open to CORS)
// and serves it to the app's own pages of the backend's windows.
void register_own_scheme(GtkBackend::Impl* impl);

}  // namespace quillory::framework
