// The checks of Liverykit lint, for its command and its tests.
#pragma once

#include <string>
#include <vector>

#include "compiler/compile.h"

namespace kit {

enum class LintLevel { Error, Warning, Note };

struct LintFinding {
  long long Line = 0;  // 0 when no line applies
  LintLevel Kind = LintLevel::Error;
  std::string Text;
};

// Every finding for the configuration at `path`, its images taken from
// options.ImageFolder as Liverypress would take them: in the order of the
// lines, what concerns the whole file last. A note names where Liverypress
// itself stops, with its message.
std::vector<LintFinding> LintConfiguration(const std::string& path,
                                           const skin::CompileOptions& options);

// "error", "warning" or "note".
const char* LevelName(LintLevel level);

// The finding as lint prints it for the configuration `path`:
// "PATH:LINE: LEVEL: TEXT", without the line when none applies.
std::string LintLine(const std::string& path, const LintFinding& finding);

}  // namespace kit
