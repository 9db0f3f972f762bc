// The checks of Liverykit lint, for its command and its tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compile.h"

namespace kit {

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
  Unread,          // a read of the configuration or an image that failed once opened
};

struct LintFinding {
  long long Line = 0;  // 0 when no line applies
  LintLevel Kind = LintLevel::Error;
  std::string Text;
  LintTopic Topic = LintTopic::Other;
};

// Gives `report` every finding for the configuration at `path`, its images
// taken from options.ImageFolder as Liverypress would take them: in the
// order of the lines, as they are read, and what concerns the whole file
// last. A note names where Liverypress itself stops, with its message.
// Memory does not grow with the findings.
void LintConfiguration(const std::string& path, const skin::CompileOptions& options,
                       const std::function<void(const LintFinding&)>& report);

// The same findings, gathered.
std::vector<LintFinding> LintConfiguration(const std::string& path,
                                           const skin::CompileOptions& options);

// What Liverypress accepts but ships broken: an element left out, a damaged
// PNG, data that are not a PNG (the configuration itself, say). These
// findings of LintConfiguration, for compile's warnings; and, as errors of
// topic Unread, the reads that failed, which leave them unknown. A file that
// cannot be opened (a configuration that was a pipe) is passed over.
std::vector<LintFinding> ShippingProblems(const std::string& path,
                                          const skin::CompileOptions& options);

// Lint's error that says why the compile run of `path` failed as `failure`
// says: for a line that is not a setting, an image Liverypress refuses for
// what it is, and a wrong number of image lines. None for other failures,
// which lint does not see.
std::optional<LintFinding> ExplainFailure(const std::string& path,
                                          const skin::CompileOptions& options,
                                          const skin::CompileFailure& failure);

// "error", "warning" or "note".
const char* LevelName(LintLevel level);

// The finding as lint prints it for the configuration `path`:
// "PATH:LINE: LEVEL: TEXT", without the line when none applies.
std::string LintLine(const std::string& path, const LintFinding& finding);

}  // namespace kit
