// Liverykit init [--force] DIR

#include <optional>
#include <string>
#include <vector>

#include "kit/buffered_writer.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/plans.h"
#include "platform/platform.h"

namespace kit {
namespace {

// The folder's own name, for the new skin's description.
std::string FolderName(const std::string& directory) {
  const platform::Result<std::string> absolute = platform::AbsoluteName(directory);
  std::string_view name = absolute ? *absolute : directory;
  const std::string_view separators = platform::FolderSeparators;
  while (name.size() > 1 && separators.find(name.back()) != std::string_view::npos) {
    name.remove_suffix(1);
  }
  const std::size_t slash = name.find_last_of(separators);
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

int RunInit(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::string& directory = arguments[0];
  const std::string configPath = directory + "/skin.txt";
  const bool force = invocation.Options.Has("--force");
  platform::Result<std::vector<std::string>> names = ListRegularFiles(directory);
  if (!names) {
    ReportError(names.error().Text);
    return ExitFailure;
  }
  if (!force && NameExists(configPath)) {
    ReportError(DisplayBytes(configPath) + " exists; use --force to replace it");
    return ExitFailure;
  }
  const InitPlan plan = PlanInit(std::move(*names), FolderName(directory));
  if (!plan.Matched) {
    ReportError("no file in " + DisplayBytes(directory) +
                " is named after an element (LeftBorder.png, left.png, Recycler-Full.png); nothing "
                "was written");
    return ExitFailure;
  }
  if (const platform::Status written = WriteNewFile(configPath, WithLineBreaks(plan.ConfigText));
      !written) {
    ReportError(written.error().Text);
    return ExitFailure;
  }
  for (const std::string& note : plan.Notes) {
    ReportError("note: " + note);
  }
  return ExitSuccess;
}

}  // namespace

const Command InitCommand = {
    "init",
    {{"--force"}},
    1,
    1,
    "dir",
    "init DIR",
    "start a configuration from a folder of images",
    "Usage: Liverykit init [--force] DIR\n"
    "\n"
    "Writes DIR/skin.txt for the images in DIR named after the elements: in any\n"
    "case, with '-', '_' and spaces ignored, with any extension (leftborder.png,\n"
    "Recycler-Full.PNG), and left, middle and right for the borders. A PNG goes\n"
    "before other files for the same element. Names the elements that have no\n"
    "image and the images it did not use; writes nothing when no file matches.\n"
    "\n"
    "  --force     replace an existing skin.txt\n",
    RunInit,
};

}  // namespace kit
