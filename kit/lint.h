// The checks of Liverykit lint, for its command and its tests.
#pragma once

#include <functional>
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

// "error", "warning" or "note".
const char* LevelName(LintLevel level);

}  // namespace kit
