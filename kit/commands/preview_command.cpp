// Liverykit preview [-o OUT.html | --temp] [--force] [--open] SKIN

#include <optional>
#include <string>
#include <vector>

#include "format/PngCheck.h"
#include "format/SkinReader.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/paths.h"
#include "kit/preview.h"
#include "kit/skin_file.h"
#include "platform/browser.h"
#include "platform/output.h"

namespace kit {
namespace {

// The folder of the pages that --temp writes: the system's temporary
// folder's Liverypress.
std::string TemporaryPagesFolder() {
  return platform::TemporaryFolder() + "/Liverypress";
}

int RunPreview(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::string& path = arguments[0];
  const std::optional<std::string> given = invocation.Options.Value("-o");
  const bool temporary = invocation.Options.Has("--temp");
  if (given && temporary) {
    return UsageError("-o and --temp cannot go together", "preview");
  }
  std::string pagePath = given ? *given : PreviewFileName(path);
  if (temporary) {
    // The skin's name only: a skin of the same name from another folder
    // gets the same page, which preview replaces as its own.
    pagePath = TemporaryPagesFolder() + "/" + pagePath.substr(FolderPrefix(pagePath).size());
  }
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
  if (temporary) {
    if (const platform::Status made = EnsureDirectory(TemporaryPagesFolder()); !made) {
      ReportError(made.error().Text);
      return ExitFailure;
    }
  }
  ReportRemovedTemporaries(
      platform::RemoveAbandonedTemporaries(std::vector{pagePath}, platform::Links::Replace));
  if (const platform::Status written =
          WritePreviewFile(pagePath, invocation.Options.Has("--force"), path, report, source);
      !written) {
    ReportError(written.error().Text);
    return ExitFailure;
  }
  if (invocation.Options.Has("--open")) {
    // The browser is handed the page's whole name: it has no current folder
    // of ours.
    const platform::Result<std::string> absolute = platform::AbsoluteName(pagePath);
    const std::string& shown = absolute ? *absolute : pagePath;
    if (const platform::Status opened = platform::OpenInBrowser(shown); !opened) {
      ReportError("cannot open the browser: " + opened.error().Text + "; the page is " +
                  DisplayBytes(shown));
      return ExitFailure;
    }
  }
  return ExitSuccess;
}

}  // namespace

const Command PreviewCommand = {
    "preview",
    {{"-o", "html"}, {"--temp"}, {"--force"}, {"--open"}},
    1,
    1,
    "skin",
    "preview SKIN",
    "write an HTML page that shows the skin",
    "Usage: Liverykit preview [-o OUT.html | --temp] [--force] [--open] SKIN\n"
    "\n"
    "Writes one HTML page that shows the skin: its description, the dock drawn\n"
    "with its elements on a light and a dark background, each element with its\n"
    "size and offset, and the findings of check. The page needs nothing else: a\n"
    "browser opens it from disk, and it runs no script.\n"
    "\n"
    "  -o OUT.html  the page to write (default: SKIN with .qbsk replaced by .html)\n"
    "  --force      replace OUT.html if it exists (a page that preview wrote is\n"
    "               replaced without it)\n"
    "  --temp       write the page as Liverypress/NAME.html in the temporary\n"
    "               folder (TMPDIR or /tmp; %TEMP% on Windows) instead\n"
    "  --open       open the page in the default browser once it is written\n",
    RunPreview,
};

}  // namespace kit
