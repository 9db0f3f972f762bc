// What Liverykit knows about a configuration, as one table of rules: lint's
// findings, compile's warnings and the diagnosis of its failure, and the
// findings on watch's page are each a query over it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"

namespace kit {

class FileSource;

// The most bytes that Liverykit's commands read of a configuration
// (CompileOptions::ConfigByteLimit): a configuration is text of a few
// hundred bytes, and the million image lines of the longest that bench/run
// measures take 23.5 MiB. Liverypress itself reads any length.
constexpr std::int64_t ConfigByteLimit = 64 << 20;

// The error for the configuration `path` that holds more than
// ConfigByteLimit bytes.
std::string ConfigTooLargeText(const std::string& path);

enum class LintLevel { Error, Warning, Note };

// What a finding is about, for the commands that word a failure or a
// warning as lint does.
enum class LintTopic {
  Other,
  Encoding,        // text Liverypress cannot read: UTF-16 or UTF-32
  ByteOrderMark,   // a UTF-8 byte order mark, which Liverypress reads as part of the first key
  Setting,         // a line that is not a setting
  Image,           // an image Liverypress refuses (none named, missing, empty, a folder, ...)
  ImageCount,      // not fifteen image lines
  ElementLeftOut,  // fifteen image lines, but an element named twice and another never
  DamagedPng,      // a PNG that fails the whole-file checks
  NotPng,          // data that are not a PNG, the configuration itself among them
  Unread,          // an open or a read of the configuration or an image that failed
};

struct LintFinding {
  long long Line = 0;  // 0 when no line applies
  LintLevel Kind = LintLevel::Error;
  std::string Text;
  LintTopic Topic = LintTopic::Other;
};

// Who is shown a finding. Each rule of kit/rules.cpp names its audiences;
// each command's findings are a query over that one table.
enum class Audience : unsigned {
  Lint = 1,            // Liverykit lint
  Compile = 2,         // a compile's findings: what Liverypress packs but ships broken,
                       // or the dock may show badly
  CompileFailure = 4,  // the line of a failed compile (see ExplainFailure)
  WatchPage = 8,       // the page, and the line, of a failed rebuild under watch
};

// Gives `report` every finding for `audience` (Lint or WatchPage) on the
// configuration at `path`, its images taken from options.ImageFolder as
// Liverypress would take them: in the order of the lines, as they are
// read, and what concerns the whole file last. A note names where
// Liverypress itself stops, with its message, found from the same reading
// of the lines. An image named on many lines is checked once. Memory does
// not grow with the findings.
void FindInConfiguration(const std::string& path, const skin::CompileOptions& options,
                         Audience audience, const std::function<void(const LintFinding&)>& report);

// The findings of Liverykit lint.
void LintConfiguration(const std::string& path, const skin::CompileOptions& options,
                       const std::function<void(const LintFinding&)>& report);

// The same findings, gathered.
std::vector<LintFinding> LintConfiguration(const std::string& path,
                                           const skin::CompileOptions& options);

// The findings of a failed rebuild under watch, gathered.
std::vector<LintFinding> WatchPageFindings(const std::string& path,
                                           const skin::CompileOptions& options);

// Compile's warnings, and, as errors of topic Unread, the reads that failed,
// which leave them unknown: the rules shown to Audience::Compile,
// over the compile's own reading of the configuration (each image line as
// the compile reads it) and, once the compile has succeeded, each image's
// bytes as they stand in the new skin, whatever became of the files since.
// So a configuration that was a pipe gets them too.
class CompileFindings {
 public:
  CompileFindings(const std::string& configPath, const skin::CompileOptions& options);
  // An image line that the compile read; its image starts at `offset` of
  // the skin.
  void ImageLine(const skin::ConfigReader& line, std::int64_t offset);
  // The findings, in the order lint gives them, for a compile that
  // succeeded: the images are read from the skin's file `skinFile`, where
  // their data end at `end`. None when the skin cannot be opened for
  // reading (its permission bits, kept from the skin it replaces, may not
  // allow it): FindingsInImages then reads the images themselves.
  std::optional<std::vector<LintFinding>> Findings(const std::string& skinFile,
                                                   std::int64_t end) const;
  // The same findings, the images read from their files, for a skin that
  // cannot be read back (one written into a device, one whose permission
  // bits do not let it be read). The lines are still the compile's own.
  std::vector<LintFinding> FindingsInImages() const;

 private:
  struct Line {
    long long Number = 0;
    std::size_t Element = 0;
    std::string Path;  // as the line gives it
    std::int64_t Offset = 0;
  };
  // The findings, the images read from `skin` (data ending at `end`), or
  // from their files when it is null.
  std::vector<LintFinding> Gathered(FileSource* skin, std::int64_t end) const;

  const std::string& configPath_;
  const skin::CompileOptions& options_;
  // The first lines only: a compile of more than fifteen image lines fails.
  std::vector<Line> lines_;
};

// Lint's error that says why the compile run of `path` failed as `failure`
// says: the first finding of a rule that explains that kind of failure (a
// line that is not a setting, an image Liverypress refuses for what it is,
// a wrong number of image lines), on the failure's line. None for other
// failures, which lint does not see.
std::optional<LintFinding> ExplainFailure(const std::string& path,
                                          const skin::CompileOptions& options,
                                          const skin::CompileFailure& failure);

// The words for the image opened at `opened`, refused for what it is
// (`fault`); `reason` is the system's for an open that failed. Empty for no
// fault, for the faults that only copying the image finds, and for the
// configuration itself, which the compile packs.
std::string ImageRefusalText(skin::ImageFault fault, const std::string& opened,
                             const std::string& reason);

// For a configuration `path` that does not exist: the files beside it that
// it most likely means, as the error of a missing image gives them ("; did
// you mean 'blue.txt'?"), but not those of its stem (its skin and page).
// Empty when it exists or none is near.
std::string NearNamesOfMissing(const std::string& path);

// A rule of the table as the designer's guide gives it.
struct RuleGuideEntry {
  std::string_view Id;
  LintLevel Kind = LintLevel::Error;
  unsigned Audiences = 0;        // of Audience
  bool ExplainsFailure = false;  // its error can be the line of a failed compile
  std::string_view Title;
  std::string_view Advice;
};

// Every rule, in the order of the table, and last the file that cannot be
// opened or read, which leaves the rules unknown and is said as an error
// all the same.
std::vector<RuleGuideEntry> RuleGuideEntries();

// "error", "warning" or "note".
const char* LevelName(LintLevel level);

// "1 error, 2 warnings", as lint counts findings; the notes are not counted.
std::string FindingCounts(const std::vector<LintFinding>& findings);

// The finding as lint prints it for the configuration `path`:
// "PATH:LINE: LEVEL: TEXT", without the line when none applies.
std::string LintLine(const std::string& path, const LintFinding& finding);

}  // namespace kit
