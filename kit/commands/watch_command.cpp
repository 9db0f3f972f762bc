// Liverykit watch [-C DIR] [-o PAGE.html] CONFIG [SKIN]: the author's loop.
// Compiles as compile does, its paths as compile takes them, and writes
// the skin's page, then waits for the
// configuration or an image it names to change and does it again, until a
// stop request (Ctrl-C, SIGTERM). Each rebuild is one line on standard
// error; a failed one keeps the old skin and puts lint's findings on the
// page.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/paths.h"
#include "kit/preview.h"
#include "kit/rules.h"
#include "kit/text.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/watch.h"

namespace kit {
namespace {

// Changes that come closer together than this make one rebuild.
constexpr int BurstMilliseconds = 100;

struct WatchRun {
  std::string Config;
  std::string Skin;
  std::string Page;
  skin::CompileOptions Options;
};

// Why no rebuild may run now: the place it concerns ("CONFIG" or
// "CONFIG:LINE") and the reason.
struct Refusal {
  std::string Where;
  std::string Reason;
};

// What watch takes from the configuration before a rebuild.
struct WatchedConfiguration {
  // The configuration and every image it names, where the compile opens them.
  std::vector<std::string> Files;
  std::optional<Refusal> Refused;
};

// Fails when the image at `path` is one of the files the rebuild writes,
// which would start the next rebuild each time: the skin or the page.
platform::Status NotAnOutput(const WatchRun& run, const std::string& image,
                             const std::string& path) {
  for (const auto& [output, what] : {std::pair{&run.Skin, "skin"}, std::pair{&run.Page, "page"}}) {
    if (SameFile(path, *output)) {
      return Failure(std::string("the ") + what + " " + DisplayBytes(*output) + " is the image " +
                     DisplayBytes(image));
    }
  }
  return {};
}

WatchedConfiguration ReadConfiguration(const WatchRun& run) {
  WatchedConfiguration watched;
  watched.Files = {run.Config};
  // A device gives no text, or one without end (/dev/zero): it is not read.
  if (const platform::Result<platform::FileInfo> info = platform::InspectPath(run.Config);
      info && info->IsDevice) {
    watched.Refused = Refusal{DisplayBytes(run.Config),
                              DisplayBytes(run.Config) + " is a device, not a configuration"};
    return watched;
  }
  skin::ConfigReader configuration;
  if (!configuration.Open(run.Config, run.Options.ConfigByteLimit)) {
    return watched;
  }
  while (configuration.Next()) {
    const skin::ConfigLine& line = configuration.Line();
    if (line.Kind == skin::ConfigLine::LineKind::Image && !line.Value.empty()) {
      const std::string image(line.Value);
      std::string path = skin::ImagePath(image, run.Options);
      if (!watched.Refused) {
        if (platform::Status output = NotAnOutput(run, image, path); !output) {
          watched.Refused =
              Refusal{DisplayBytes(run.Config) + ":" + std::to_string(configuration.Number()),
                      std::move(output).error().Text};
        }
      }
      watched.Files.push_back(std::move(path));
    }
  }
  return watched;
}

std::string TimeText(const platform::TimeOfDay& time) {
  return skin::StringPrintf("%02d:%02d:%02d", time.Hour, time.Minute, time.Second);
}

void Say(const std::string& line) {
  platform::WriteStandardError(line + std::string(platform::LineBreak));
}

// Why the page cannot be written over, if it cannot: it is the skin or the
// configuration, or a file that no preview wrote.
std::optional<std::string> PageRefused(const WatchRun& run) {
  const std::string page = DisplayBytes(run.Page);
  if (SameFile(run.Page, run.Skin)) {
    return "the page " + page + " is the skin";
  }
  if (SameFile(run.Page, run.Config)) {
    return "the page " + page + " is the configuration";
  }
  if (!MayReplacePage(run.Page)) {
    return page + " exists and is no page of Liverykit preview; remove it or name another with -o";
  }
  return std::nullopt;
}

// Stages the page of the skin that `build` compiled, read from the new
// skin before it is in place, so that both go into place together. The
// error says why there is no page; the page is then left out of the build.
platform::Status StageSkinPage(const WatchRun& run, skin::SkinBuild& build,
                               const std::vector<LintFinding>& findings) {
  FileSource source;
  // A skin written in place (a device, a FIFO) is read, or refused, there.
  const std::string& compiled = build.SkinFile().empty() ? run.Skin : build.SkinFile();
  if (const platform::Status opened = source.OpenAs(compiled, run.Skin); !opened) {
    return opened;
  }
  skin::SkinReport report = skin::ReadSkin(source);
  if (report.ReadFailed || !skin::CheckSkinImages(source, &report)) {
    return Failure(source.ErrorText());
  }
  if (const std::optional<std::string> refused = PageRefused(run)) {
    return Failure(*refused);
  }
  if (const platform::Status allowed = CheckOutputName(run.Page); !allowed) {
    return allowed;
  }
  if (SameFile(run.Page, run.Skin)) {
    return Failure("the page " + DisplayBytes(run.Page) + " is the skin; no preview was written");
  }
  // A link of the page's name is replaced, not followed.
  platform::Output& page = build.Stage(run.Page, platform::Links::Replace);
  const platform::Status written = StagePreviewPage(
      page, run.Skin, report, source,
      {.Refresh = true, .Configuration = run.Config, .ConfigurationFindings = findings});
  if (!written) {
    build.Drop(page);
  }
  return written;
}

// A rebuild's compile and the page of its skin, staged in one build.
struct BuiltSkin {
  skin::CompileResult<> Compiled;
  platform::Status Page;  // for a skin compiled: why it has no page, if so
  // For a skin compiled: what lint finds in its configuration, the errors
  // of a skin that ships broken among them.
  std::vector<LintFinding> Findings;
};

// Compiles the skin and stages its page, then puts both in place, the skin
// first. A skin that ships broken is written all the same, as with compile
// --allow-errors: its page shows where, and its line says so. A skin that
// cannot be put in place is a failed compile, its page dropped with it; a
// page that cannot be, or cannot be written, leaves the new skin alone in
// place.
BuiltSkin BuildSkinAndPage(const WatchRun& run) {
  skin::SkinBuild build;
  BuiltSkin built{build.Compile(run.Config, run.Skin, run.Options), {}, {}};
  if (!built.Compiled) {
    return built;
  }
  built.Findings = WatchPageFindings(run.Config, run.Options);
  built.Page = StageSkinPage(run, build, built.Findings);
  if (const platform::Result<void, skin::CommitFailure> committed = build.Commit(); !committed) {
    if (committed.error().Skin) {
      built.Compiled = *committed.error().Skin;
    } else {
      built.Page = Failure(OutputErrorText(*committed.error().Failed));
    }
  }
  return built;
}

// What the line of a failed rebuild says: for a skin that cannot be
// written, why, as compile says it; else the first error lint finds, or
// else Liverypress's message.
std::string FailureText(const WatchRun& run, const skin::CompileFailure& failure,
                        const std::vector<LintFinding>& findings) {
  const std::string says = "Liverypress says \"" + PrintedBytes(failure.Message) + "\"";
  if (failure.Kind == skin::CompileFailureKind::CannotWrite) {
    return DisplayBytes(run.Config) + ": error: cannot write the skin " + Quoted(failure.Path) +
           ": " + failure.WriteError + "; " + says;
  }
  for (const LintFinding& finding : findings) {
    if (finding.Kind == LintLevel::Error) {
      return LintLine(run.Config, finding);
    }
  }
  return DisplayBytes(run.Config) + ": error: " + says;
}

// True when a stop request has come and the configuration is a FIFO, whose
// waits for a writer it ends: what was read of it then says nothing.
bool StoppedWhileWaiting(const WatchRun& run) {
  if (!platform::WaitForStopRequest(0)) {
    return false;
  }
  const platform::Result<platform::FileInfo> info = platform::InspectPath(run.Config);
  return info && !info->IsRegular && !info->IsDirectory && !info->IsDevice;
}

// One rebuild: the skin, then its page, or the page of the failure; and
// its line. A refused rebuild writes nothing, and only its line is said.
// A stop request that ends a wait for the configuration (a FIFO) ends the
// rebuild without a word.
void Rebuild(const WatchRun& run, const std::optional<Refusal>& refused) {
  const auto start = std::chrono::steady_clock::now();
  const std::string time = TimeText(platform::LocalTimeOfDay());
  const auto milliseconds = [&start] {
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return skin::StringPrintf(" (%lld ms)", static_cast<long long>(taken.count()));
  };
  if (refused) {
    Say(time + " failed, " + DisplayBytes(run.Skin) + " kept: " + refused->Where +
        ": error: " + refused->Reason + milliseconds());
    return;
  }
  BuiltSkin built = BuildSkinAndPage(run);
  if (!built.Compiled && StoppedWhileWaiting(run)) {
    return;
  }
  std::string result;
  std::string findings;  // the lines under a build's own, as lint prints them
  if (built.Compiled) {
    result =
        "built " + DisplayBytes(run.Skin) + (built.Page ? " and " + DisplayBytes(run.Page) : "");
    if (!built.Findings.empty()) {
      result += ": " + FindingCounts(built.Findings);
    }
    for (const LintFinding& finding : built.Findings) {
      findings += LintLine(run.Config, finding) + std::string(platform::LineBreak);
    }
  } else {
    const skin::CompileFailure& failure = built.Compiled.error();
    const FailedBuild failed = {run.Config, time, failure.Message,
                                WatchPageFindings(run.Config, run.Options)};
    if (StoppedWhileWaiting(run)) {
      return;
    }
    if (const std::optional<std::string> refused = PageRefused(run)) {
      built.Page = Failure(*refused);
    } else {
      built.Page = WriteFailureFile(run.Page, run.Skin, failed);
    }
    result = "failed, " + DisplayBytes(run.Skin) +
             " kept: " + FailureText(run, failure, failed.Findings);
  }
  std::string line = time + " " + result + milliseconds();
  if (!built.Page) {
    line += "; no page: " + built.Page.error().Text;
  }
  platform::WriteStandardError(line + std::string(platform::LineBreak) + findings);
}

// Says how changes are seen when that is not as it was: `polling` holds
// the reason for polling said last, empty for notification.
void SayHowChangesAreSeen(const platform::ChangeWatcher& watcher, std::string& polling) {
  if (watcher.PollingReason() == polling) {
    return;
  }
  polling = watcher.PollingReason();
  ReportError(polling.empty() ? "changes are notified again"
                              : skin::StringPrintf("looking for changes every %d ms: ",
                                                   platform::ChangeWatcher::PollMilliseconds) +
                                    DisplayBytes(polling));
}

// Waits for a change and the burst of changes that follows it; false on a
// stop request. A notification that fails is said, and polling goes on.
bool WaitForChanges(platform::ChangeWatcher& watcher, std::string& polling) {
  bool changed = false;
  while (true) {
    switch (watcher.Wait(changed ? BurstMilliseconds : -1)) {
      case platform::WaitOutcome::Changes:
        changed = true;
        break;
      case platform::WaitOutcome::TimedOut:
        if (changed) {
          return true;
        }
        break;
      case platform::WaitOutcome::StopRequested:
        return false;
      case platform::WaitOutcome::Failed:
        SayHowChangesAreSeen(watcher, polling);
        break;
    }
  }
}

int RunWatch(const Invocation& invocation) {
  const std::vector<std::string_view> given(invocation.Arguments.begin(),
                                            invocation.Arguments.end());
  WatchRun run;
  run.Config = std::string(given[0]);
  ConfigurationPaths paths = PathsOf(given, invocation.Options.Value("-C"));
  run.Skin = std::move(paths.Skin);
  run.Page = invocation.Options.ValueOr("-o", PreviewFileName(run.Skin));
  run.Options.ImageFolder = std::move(paths.ImageFolder);
  run.Options.ConfigByteLimit = ConfigByteLimit;
  if (const std::optional<std::string> refused = PageRefused(run)) {
    ReportError(*refused + "; nothing was watched");
    return ExitFailure;
  }
  // What killed runs left beside the skin and the page goes, once: the
  // page replaces a link of its name, the skin follows it.
  std::vector<std::string> removed = platform::RemoveAbandonedTemporaries(std::vector{run.Skin});
  for (std::string& name :
       platform::RemoveAbandonedTemporaries(std::vector{run.Page}, platform::Links::Replace)) {
    removed.push_back(std::move(name));
  }
  ReportRemovedTemporaries(removed);
  if (const platform::Status caught = platform::CatchStopRequests(); !caught) {
    ReportError("cannot wait for Ctrl-C: " + caught.error().Text);
    return ExitFailure;
  }
  platform::ChangeWatcher watcher;
  std::string polling;
  bool waiting = false;
  bool first = true;
  while (true) {
    // A configuration that is a FIFO is read once a writer has come: a stop
    // request ends that wait.
    const WatchedConfiguration watched = ReadConfiguration(run);
    if (platform::WaitForStopRequest(0)) {
      return ExitSuccess;
    }
    // What the command line asks for cannot be watched at all.
    if (first && watched.Refused) {
      ReportError(watched.Refused->Reason + "; nothing was watched");
      return ExitFailure;
    }
    first = false;
    watcher.Watch(watched.Files);
    SayHowChangesAreSeen(watcher, polling);
    // A configuration that is gone, as an editor may leave it for a moment,
    // is waited for.
    if (!platform::NameExists(run.Config)) {
      if (!waiting) {
        Say(TimeText(platform::LocalTimeOfDay()) + " waiting for " + DisplayBytes(run.Config) +
            " to exist" + NearNamesOfMissing(run.Config));
      }
      waiting = true;
    } else {
      waiting = false;
      Rebuild(run, watched.Refused);
    }
    if (!WaitForChanges(watcher, polling)) {
      return ExitSuccess;
    }
  }
}

}  // namespace

const Command WatchCommand = {
    "watch",
    {{"-C", "dir"}, {"-o", "html"}},
    1,
    2,
    "config file",
    "watch CONFIG [SKIN]",
    "compile and preview again at every change of its files",
    "Usage: Liverykit watch [-C DIR] [-o PAGE.html] CONFIG [SKIN]\n"
    "\n"
    "Compiles CONFIG into SKIN as 'compile' does and writes the skin's preview\n"
    "page, then waits for CONFIG or any image it names to change (saved, renamed\n"
    "into place, made or removed) and does both again, until Ctrl-C. Each rebuild\n"
    "is one line on standard error: the time, the result and the milliseconds it\n"
    "took. A failed compile keeps the old skin, and the page shows what 'lint'\n"
    "finds in place of the dock. The page reloads itself every second; open it\n"
    "in a browser once. A configuration that is a FIFO is read once a writer\n"
    "comes; a device, or a configuration that names SKIN or the page as an\n"
    "image, is refused.\n"
    "\n"
    "  -C DIR        take relative image paths from DIR, not CONFIG's folder\n"
    "                (-C . takes them from the current folder), as compile does\n"
    "  -o PAGE.html  the page to write (default: SKIN with .qbsk replaced by .html,\n"
    "                beside CONFIG without SKIN: skins/blue.txt gives skins/blue.html);\n"
    "                an existing file is replaced only if preview or watch wrote it\n",
    RunWatch,
};

}  // namespace kit
