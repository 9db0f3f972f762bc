// Liverykit studio [--port N] [--no-open] [--create] [DIR]: the skin of one folder,
// edited in a browser.

#include <charconv>
#include <optional>
#include <string>

#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/studio/server.h"

namespace kit {
namespace {

int RunStudioCommand(const Invocation& invocation) {
  StudioSettings settings;
  settings.Folder = invocation.Arguments.empty() ? "." : invocation.Arguments[0];
  settings.OpenBrowser = !invocation.Options.Has("--no-open");
  // For a shortcut that opens the studio in a folder of the user's, which
  // may not be there yet: the studio then offers to begin from the example.
  if (invocation.Options.Has("--create")) {
    if (const platform::Status made = EnsureDirectory(settings.Folder); !made) {
      ReportError(made.error().Text);
      return ExitFailure;
    }
  }
  if (const std::optional<std::string> port = invocation.Options.Value("--port")) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (error != std::errc() || end != port->data() + port->size() || value > 65535) {
      return UsageError("--port takes a number from 0 to 65535, not '" + DisplayBytes(*port) + "'",
                        "studio");
    }
    settings.Port = static_cast<std::uint16_t>(value);
  }
  return RunStudio(settings, invocation.Out);
}

}  // namespace

const Command StudioCommand = {
    "studio",
    {{"--port", "port"}, {"--no-open"}, {"--create"}},
    0,
    1,
    "dir",
    "studio [DIR]",
    "edit a skin in the browser: drop images on the dock",
    "Usage: Liverykit studio [--port N] [--no-open] [--create] [DIR]\n"
    "\n"
    "Serves a page for the skin in DIR (default: the current folder) on this\n"
    "computer only, prints its address with a secret token, and opens it in the\n"
    "default browser. The page shows the dock and the fifteen elements, each with\n"
    "what it is and what lint finds in it; drop a PNG on an element, or choose\n"
    "one, to set it. The image is stored in DIR as the element's name in lower\n"
    "case with .png, the configuration is changed in place, and the skin is\n"
    "rebuilt as compile builds it, into DIR/NAME.qbsk for the configuration\n"
    "NAME.txt (skin.txt, else the one .txt file in DIR); every open page follows.\n"
    "Images saved by other programs are followed too. In a folder without a\n"
    "configuration the page offers to begin from the bundled example, or from\n"
    "the images in DIR as init would. Images above 64 MiB, and any that is not a\n"
    "sound PNG, are refused. A second studio for DIR is refused. Ctrl-C ends it.\n"
    "\n"
    "  --port N   listen on port N of 127.0.0.1 (default: a free one)\n"
    "  --no-open  do not open the browser\n"
    "  --create   make DIR first if it does not exist (its parent must)\n",
    RunStudioCommand,
};

}  // namespace kit
