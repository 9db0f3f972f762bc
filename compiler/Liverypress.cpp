// Liverypress: compiles a skin configuration and its fifteen images into one
// .qbsk skin file.
//
//   Liverypress Config [Skin FileName]
//
// A successful run prints nothing. A failed check prints one line on standard
// output, removes the incomplete skin file and still exits 0; only running out
// of memory, or failing to print the usage text or that line, exits 1.

#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "compiler/packing.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr std::array<std::string_view, 20> UsageLines = {
    "Liverypress ver. 1.0 for Quillbar",
    "Use: Liverypress Config [Skin FileName]",
    "Config:",
    "     Description=?",
    "     LeftBorder=?",
    "     MiddleBorder=?",
    "     RightBorder=?",
    "     Break=?",
    "     Check=?",
    "     Close=?",
    "     OpenFolder=?",
    "     Indicator=?",
    "     StackOff=?",
    "     StackOn=?",
    "     Folder=?",
    "     ControlPanel=?",
    "     MyComputer=?",
    "     Recycler=?",
    "     RecyclerFull=?",
    "use only PNG for use alpha channel in Quillbar.",
};

// A fatal report on standard error. It allocates nothing, since it may be
// the report that memory ran out; nothing more can be done if it fails.
void ReportFatal(std::string_view what, std::string_view detail = {}) {
  for (const std::string_view part :
       {std::string_view("Liverypress: "), what, detail, platform::LineBreak}) {
    platform::WriteStandardError(part);
  }
}

// A failure's message goes to standard output as one line. Exit status 0
// says that the skin was written or its failure reported: a message that
// cannot be written is reported on standard error instead, with status 1.
int PrintMessage(std::string message) {
  const std::size_t length = message.size();
  message.append(platform::LineBreak);
  if (const platform::Status written = platform::WriteStandardOutput(message); !written) {
    ReportFatal("cannot write the message \"" + message.substr(0, length) + "\": ",
                written.error().Text);
    return 1;
  }
  return 0;
}

// The usage text goes out in one write, so that a reader that takes its
// first lines and leaves (`| head -2`) has had all of it: written line by
// line, the later lines could meet the pipe closed.
int PrintUsage() {
  std::string text;
  for (const std::string_view line : UsageLines) {
    text.append(line).append(platform::LineBreak);
  }
  if (const platform::Status written = platform::WriteStandardOutput(text); !written) {
    ReportFatal("cannot write the usage text: ", written.error().Text);
    return 1;
  }
  return 0;
}

std::vector<std::string_view> NonEmptyArguments(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') {
      arguments.emplace_back(argv[i]);
    }
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit must not end a run before it has
  // removed a half-written skin: they become write errors.
  platform::PrepareProcess();
  if (!platform::ReserveMemoryForFailure()) {
    ReportFatal("out of memory");
    return 1;
  }
  try {
    const std::vector<std::string_view> arguments = NonEmptyArguments(argc, argv);
    if (arguments.empty()) {
      return PrintUsage();
    }
    // A failed run, or one that runs out of memory, has removed its
    // incomplete skin by the time it is reported.
    if (const skin::CompileResult<> compiled =
            skin::CompileSkin(std::string(arguments[0]), skin::OutputFileName(arguments));
        !compiled) {
      return PrintMessage(compiled.error().Message);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    ReportFatal("out of memory");
    return 1;
  }
}
