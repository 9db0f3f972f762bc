// Liverykit studio's server: the page, its state and its edits over HTTP
// on the loopback interface, for one folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/buffered_writer.h"

namespace kit {

struct StudioSettings {
  std::string Folder;
  std::optional<std::uint16_t> Port;  // none: any free port
  bool OpenBrowser = true;
};

// Serves the studio until a stop request (Ctrl-C, SIGTERM, a closed
// console): the address, with its token, goes to `out` as one line. The
// exit status.
int RunStudio(const StudioSettings& settings, BufferedWriter& out);

}  // namespace kit
