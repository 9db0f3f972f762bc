// Liverykit list [--json] SKIN

#include "format/SkinReader.h"
#include "kit/commands/command.h"
#include "kit/report.h"
#include "kit/skin_file.h"

namespace kit {
namespace {

int RunList(const Invocation& invocation) {
  const std::string& path = invocation.Arguments[0];
  // The JSON describes every file it can read; the table only what may be a skin.
  const bool json = invocation.Options.Has("--json");
  platform::Result<OpenedSkin> opened = json ? ReadFileAsSkin(path) : ReadSkinFile(path);
  if (!opened) {
    ReportError(opened.error().Text);
    return ExitFailure;
  }
  FileSource& source = opened->Source;
  const skin::SkinReport& report = opened->Report;
  const bool written = json ? WriteListJson(path, report, source, invocation.Out)
                            : WriteListText(path, report, source, invocation.Out);
  if (!written) {
    invocation.Out.Flush();
    ReportError(source.ErrorText());
    return ExitFailure;
  }
  // What is no skin at all is listed for what it is, and fails.
  if (!report.HasHeader) {
    for (const std::string& line : ErrorLines(path, report)) {
      ReportError(line);
    }
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace

const Command ListCommand = {
    "list",
    {{"--json"}},
    1,
    1,
    "skin",
    "list SKIN",
    "show a skin's description and elements",
    "Usage: Liverykit list [--json] SKIN\n"
    "\n"
    "Shows a skin's size, description and the fifteen elements with the size,\n"
    "offset and kind of each image.\n"
    "\n"
    "  --json      the same as JSON, for scripts\n",
    RunList,
};

}  // namespace kit
