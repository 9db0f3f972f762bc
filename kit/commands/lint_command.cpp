// Liverykit lint [-C DIR] [--json] [--strict] CONFIG...

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/json.h"
#include "kit/paths.h"
#include "kit/rules.h"

namespace kit {
namespace {

int RunLint(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  BufferedWriter& out = invocation.Out;
  const std::optional<std::string> imageFolder = invocation.Options.Value("-C");
  const bool json = invocation.Options.Has("--json");
  const bool strict = invocation.Options.Has("--strict");
  int errors = 0;
  int warnings = 0;
  JsonWriter writer(out);
  if (json) {
    writer.BeginObject();
    writer.Key("configurations");
    writer.BeginArray();
  }
  for (std::size_t c = 0; c < arguments.size(); ++c) {
    const std::string& path = arguments[c];
    // Each configuration's images are taken from its own folder.
    skin::CompileOptions options;
    options.ImageFolder = PathsOf(std::vector<std::string_view>{path}, imageFolder).ImageFolder;
    options.ConfigByteLimit = ConfigByteLimit;
    int fileErrors = 0;
    int fileWarnings = 0;
    bool anyFinding = false;
    if (json) {
      writer.BeginObject();
      writer.Member("file", path);
      writer.Key("findings");
      writer.BeginArray();
    }
    // Each finding is printed as it is found: memory does not grow with them.
    LintConfiguration(path, options, [&](const LintFinding& finding) {
      anyFinding = true;
      fileErrors += finding.Kind == LintLevel::Error;
      fileWarnings += finding.Kind == LintLevel::Warning;
      if (!json) {
        out.Write(LintLine(path, finding) + "\n");
        return;
      }
      writer.BeginObject(JsonWriter::Layout::OneLine);
      writer.Key("line");
      if (finding.Line > 0) {
        writer.Number(finding.Line);
      } else {
        writer.Null();
      }
      writer.Member("level", LevelName(finding.Kind));
      writer.Member("text", finding.Text);
      writer.EndObject();
    });
    errors += fileErrors;
    warnings += fileWarnings;
    if (!json) {
      if (!anyFinding) {
        out.Write(DisplayBytes(path) + ": ok\n");
      }
      continue;
    }
    writer.EndArray();
    writer.Member("errors", fileErrors);
    writer.Member("warnings", fileWarnings);
    writer.EndObject();
  }
  if (json) {
    writer.EndArray();
    writer.Member("errors", errors);
    writer.Member("warnings", warnings);
    writer.EndObject();
  }
  return errors > 0 || (strict && warnings > 0) ? ExitFailure : ExitSuccess;
}

}  // namespace

const Command LintCommand = {
    "lint",
    {{"-C", "dir"}, {"--json"}, {"--strict"}},
    1,
    SIZE_MAX,
    "config...",
    "lint CONFIG...",
    "explain what Liverypress would refuse and what looks wrong",
    "Usage: Liverykit lint [-C DIR] [--json] [--strict] CONFIG...\n"
    "\n"
    "Reads each configuration with Liverypress's own reader, opens every image\n"
    "where compile would (relative paths in the configuration's folder), and\n"
    "prints every finding, not only the first, as\n"
    "\"CONFIG:LINE: error|warning|note: ...\" with what to change, or \"CONFIG: ok\".\n"
    "Errors are what Liverypress refuses or what breaks the skin (an element left\n"
    "out, a damaged PNG); warnings are what it accepts but the dock may show badly,\n"
    "or another system may not open. Exits 1 on any error.\n"
    "\n"
    "  -C DIR      take relative image paths from DIR, not the configuration's\n"
    "              folder (-C . takes them from the current folder)\n"
    "  --json      the same findings as one JSON document\n"
    "  --strict    exit 1 on warnings as well\n",
    RunLint,
};

}  // namespace kit
