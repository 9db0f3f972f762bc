// Liverykit init [--example] [--force] DIR

#include <optional>
#include <string>
#include <vector>

#include "kit/buffered_writer.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/example.h"
#include "kit/files.h"
#include "kit/plans.h"
#include "platform/output.h"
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

// Copies the bundled example's configuration and images into `directory`,
// made if missing (its parent must exist). Every file is checked before any
// is written, and all go into place together once written in full.
int RunInitExample(const std::string& directory, bool force) {
  const std::vector<std::string> folders = ExampleFolders();
  const platform::Result<ExampleFiles> example = FindExample(folders);
  const auto giveUp = [](const std::string& message) {
    ReportError(message);
    return ExitFailure;
  };
  if (!example) {
    return giveUp(example.error().Text + "; nothing was written");
  }
  const bool folderExisted = NameExists(directory);
  if (const platform::Status made = EnsureDirectory(directory); !made) {
    return giveUp(made.error().Text);
  }
  // Removed after the outputs, which are destroyed first.
  MadeFolder madeFolder(folderExisted ? std::string() : directory);
  if (!force) {
    for (const std::string& name : example->Names) {
      if (NameExists(directory + "/" + name)) {
        return giveUp(DisplayBytes(directory + "/" + name) + " exists; use --force to replace it");
      }
    }
  }
  platform::OutputSet outputs;
  if (const platform::Status copied = CopyExampleInto(*example, directory, outputs); !copied) {
    return giveUp(copied.error().Text);
  }
  if (!outputs.Commit()) {
    return giveUp(OutputSetErrorText(outputs));
  }
  madeFolder.Keep();
  // Said on standard error, as init's notes are: standard output stays
  // empty, and the files are in place whatever happens to this line.
  ReportError("note: copied the example into " + DisplayBytes(directory) + ": " +
              std::string(ExampleConfigName) + " and its " +
              std::to_string(example->Names.size() - 1) + " images");
  return ExitSuccess;
}

int RunInit(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::string& directory = arguments[0];
  if (invocation.Options.Has("--example")) {
    return RunInitExample(directory, invocation.Options.Has("--force"));
  }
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
    {{"--example"}, {"--force"}},
    1,
    1,
    "dir",
    "init DIR",
    "start a configuration from a folder of images",
    "Usage: Liverykit init [--example] [--force] DIR\n"
    "\n"
    "Writes DIR/skin.txt for the images in DIR named after the elements: in any\n"
    "case, with '-', '_' and spaces ignored, with any extension (leftborder.png,\n"
    "Recycler-Full.PNG), and left, middle and right for the borders. A PNG goes\n"
    "before other files for the same element. Names the elements that have no\n"
    "image and the images it did not use; writes nothing when no file matches.\n"
    "\n"
    "With --example, copies the bundled example instead (blue.txt and its\n"
    "fifteen images) into DIR, which is made if missing, to change image by\n"
    "image; it compiles as it is.\n"
    "\n"
    "  --example   copy the bundled example into DIR\n"
    "  --force     replace an existing skin.txt, or the example's files\n",
    RunInit,
};

}  // namespace kit
