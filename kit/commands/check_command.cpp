// Liverykit check SKIN...

#include "format/PngCheck.h"
#include "format/SkinReader.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/report.h"
#include "kit/skin_file.h"

namespace kit {
namespace {

int RunCheck(const Invocation& invocation) {
  int status = ExitSuccess;
  for (const std::string& path : invocation.Arguments) {
    platform::Result<OpenedSkin> opened = ReadFileAsSkin(path);
    if (!opened) {
      ReportError(opened.error().Text);
      status = ExitFailure;
      continue;
    }
    FileSource& source = opened->Source;
    skin::SkinReport& report = opened->Report;
    if (!skin::CheckSkinImages(source, &report)) {
      ReportError(source.ErrorText());
      status = ExitFailure;
      continue;
    }
    for (const skin::Finding& finding : report.Findings) {
      invocation.Out.Write(FindingLine(path, finding) + "\n");
    }
    if (report.Findings.empty()) {
      invocation.Out.Write(DisplayBytes(path) + ": ok\n");
    }
    if (report.HasErrors()) {
      status = ExitFailure;
    }
  }
  return status;
}

}  // namespace

const Command CheckCommand = {
    "check",
    {},
    1,
    SIZE_MAX,
    "skin...",
    "check SKIN...",
    "check skins against every rule of the skin format",
    "Usage: Liverykit check SKIN...\n"
    "\n"
    "Checks each skin against every rule of the skin format and prints one line\n"
    "per finding (error or warning), or \"SKIN: ok\". Exits 1 when any error was\n"
    "found.\n",
    RunCheck,
};

}  // namespace kit
