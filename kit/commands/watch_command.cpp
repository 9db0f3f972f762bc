// Liverykit watch [-C DIR] [-o PAGE.html] CONFIG [SKIN]: the author's loop.
// Compiles as compile does (the images taken from beside the configuration
// unless -C says otherwise) and writes the skin's page, then waits for the
// configuration or an image it names to change and does it again, until a
// stop request (Ctrl-C, SIGTERM). Each rebuild is one line on standard
// error; a failed one keeps the old skin and puts lint's findings on the
// page.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/lint.h"
#include "kit/preview.h"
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

// The configuration and every image it names, where the compile opens them.
std::vector<std::string> WatchedFiles(const WatchRun& run) {
  std::vector<std::string> files = {run.Config};
  skin::ConfigReader configuration;
  if (!configuration.Open(run.Config)) {
    return files;
  }
  while (configuration.Next()) {
    const skin::ConfigLine& line = configuration.Line();
    if (line.Kind == skin::ConfigLine::LineKind::Image && !line.Value.empty()) {
      files.push_back(skin::ImagePath(std::string(line.Value), run.Options));
    }
  }
  return files;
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

// The page of the skin just compiled; the error text when it was not written.
std::optional<std::string> WriteSkinPage(const WatchRun& run) {
  FileSource source;
  skin::SkinReport report;
  if (const platform::Status opened = source.Open(run.Skin); !opened) {
    return opened.error().Text;
  }
  report = skin::ReadSkin(source);
  if (report.ReadFailed || !skin::CheckSkinImages(source, &report)) {
    return source.ErrorText();
  }
  if (const std::optional<std::string> refused = PageRefused(run)) {
    return refused;
  }
  const platform::Status written =
      WritePreviewFile(run.Page, true, run.Skin, report, source, {.Refresh = true});
  return written ? std::nullopt : std::optional(written.error().Text);
}

// What the line of a failed rebuild says: the first error lint finds, or
// else Liverypress's message.
std::string FailureText(const WatchRun& run, const skin::CompileFailure& failure,
                        const std::vector<LintFinding>& findings) {
  for (const LintFinding& finding : findings) {
    if (finding.Kind == LintLevel::Error) {
      return LintLine(run.Config, finding);
    }
  }
  return DisplayBytes(run.Config) + ": error: Liverypress says \"" + PrintedBytes(failure.Message) +
         "\"";
}

// One rebuild: the skin, then its page, or the page of the failure; and
// its line.
void Rebuild(const WatchRun& run) {
  const auto start = std::chrono::steady_clock::now();
  const std::string time = TimeText(platform::LocalTimeOfDay());
  skin::SkinWriter writer;
  const std::optional<skin::CompileFailure> failure =
      skin::CompileSkin(run.Config, run.Skin, writer, run.Options);
  std::optional<std::string> pageError;
  std::string result;
  if (!failure) {
    pageError = WriteSkinPage(run);
    result =
        "built " + DisplayBytes(run.Skin) + (pageError ? "" : " and " + DisplayBytes(run.Page));
  } else {
    const FailedBuild failed = {run.Config, time, failure->Message,
                                LintConfiguration(run.Config, run.Options)};
    pageError = PageRefused(run);
    if (!pageError) {
      if (const platform::Status written = WriteFailureFile(run.Page, run.Skin, failed); !written) {
        pageError = written.error().Text;
      }
    }
    result = "failed, " + DisplayBytes(run.Skin) +
             " kept: " + FailureText(run, *failure, failed.Findings);
  }
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::string line =
      time + " " + result + skin::StringPrintf(" (%lld ms)", static_cast<long long>(taken.count()));
  if (pageError) {
    line += "; no page: " + *pageError;
  }
  Say(line);
}

int RunWatch(const Invocation& invocation) {
  const std::vector<std::string_view> given(invocation.Arguments.begin(),
                                            invocation.Arguments.end());
  WatchRun run;
  run.Config = std::string(given[0]);
  run.Skin = skin::OutputFileName(given);
  run.Page = invocation.Options.ValueOr("-o", PreviewFileName(run.Skin));
  // An author keeps the images beside the configuration: they are taken
  // from there unless -C says otherwise.
  const std::string beside = FolderOf(run.Config);
  run.Options.ImageFolder = invocation.Options.ValueOr("-C", beside == "." ? "" : beside);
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
  while (true) {
    watcher.Watch(WatchedFiles(run));
    if (watcher.PollingReason() != polling) {
      polling = watcher.PollingReason();
      ReportError(polling.empty() ? "changes are notified again"
                                  : skin::StringPrintf("looking for changes every %d ms: ",
                                                       platform::ChangeWatcher::PollMilliseconds) +
                                        DisplayBytes(polling));
    }
    // A configuration that is gone, as an editor may leave it for a moment,
    // is waited for.
    if (!platform::NameExists(run.Config)) {
      if (!waiting) {
        Say(TimeText(platform::LocalTimeOfDay()) + " waiting for " + DisplayBytes(run.Config) +
            " to exist");
      }
      waiting = true;
    } else {
      waiting = false;
      Rebuild(run);
    }
    platform::WaitOutcome outcome = watcher.Wait(-1);
    while (outcome == platform::WaitOutcome::Changes) {
      outcome = watcher.Wait(BurstMilliseconds);
    }
    if (outcome == platform::WaitOutcome::StopRequested) {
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
    "in a browser once.\n"
    "\n"
    "  -C DIR        take relative image paths from DIR (default: the folder of\n"
    "                CONFIG; -C . takes them from the current folder, as compile)\n"
    "  -o PAGE.html  the page to write (default: SKIN with .qbsk replaced by .html);\n"
    "                an existing file is replaced only if preview or watch wrote it\n",
    RunWatch,
};

}  // namespace kit
