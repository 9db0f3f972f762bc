// The one call that opens a page in the user's browser, apart from the rest
// of the platform layer so that only the programs that use it (Liverykit)
// link the system's shell library.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// Opens `url` in the user's default browser and returns without waiting
// for it: xdg-open on Linux, the shell's "open" on Windows. The URL is one
// argument of its own, never a command line that a shell reads.
Status OpenInBrowser(const std::string& url);

}  // namespace platform
