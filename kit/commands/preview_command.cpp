// Liverykit preview [-o OUT.html] [--force] SKIN

#include <optional>
#include <string>
#include <vector>

#include "format/PngCheck.h"
#include "format/SkinReader.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/preview.h"
#include "kit/skin_file.h"
#include "platform/output.h"

namespace kit {
namespace {

int RunPreview(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::string& path = arguments[0];
  const std::optional<std::string> given = invocation.Options.Value("-o");
  const std::string pagePath = given ? *given : PreviewFileName(path);
  platform::Result<OpenedSkin> opened = ReadSkinFile(path);
  if (!opened) {
    ReportError(opened.error().Text);
    return ExitFailure;
  }
  FileSource& source = opened->Source;
  skin::SkinReport& report = opened->Report;
  if (!report.HasHeader) {
    for (const std::string& line : ErrorLines(path, report)) {
      ReportError(line);
    }
    ReportError(DisplayBytes(path) + ": not a skin; no preview was written");
    return ExitFailure;
  }
  // The page shows what check finds, the whole-PNG checks included.
  if (!skin::CheckSkinImages(source, &report)) {
    ReportError(source.ErrorText());
    return ExitFailure;
  }
  // The page replaces a link of its name: its temporary files are beside it.
  ReportRemovedTemporaries(
      platform::RemoveAbandonedTemporaries(std::vector{pagePath}, platform::Links::Replace));
  if (const platform::Status written =
          WritePreviewFile(pagePath, invocation.Options.Has("--force"), path, report, source);
      !written) {
    ReportError(written.error().Text);
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace

const Command PreviewCommand = {
    "preview",
    {{"-o", "html"}, {"--force"}},
    1,
    1,
    "skin",
    "preview SKIN",
    "write an HTML page that shows the skin",
    "Usage: Liverykit preview [-o OUT.html] [--force] SKIN\n"
    "\n"
    "Writes one HTML page that shows the skin: its description, the dock drawn\n"
    "with its elements on a light and a dark background, each element with its\n"
    "size and offset, and the findings of check. The page needs nothing else: a\n"
    "browser opens it from disk, and it runs no script.\n"
    "\n"
    "  -o OUT.html  the page to write (default: SKIN with .qbsk replaced by .html)\n"
    "  --force      replace OUT.html if it exists (a page that preview wrote is\n"
    "               replaced without it)\n",
    RunPreview,
};

}  // namespace kit
