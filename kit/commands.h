// Liverykit's commands for skin authors, each in a file of its own; the
// dispatcher in Liverykit.cpp hands them their arguments and options (an
// option that takes a value stands in `flags` as "-C=VALUE").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "kit/output.h"

namespace kit {

// Liverykit compile [-C DIR] [--depfile FILE] [--phony] CONFIG [SKIN]
int RunCompile(const std::vector<std::string>& arguments,
               const std::vector<std::string_view>& flags, Output& out);
extern const std::string_view CompileHelp;

// Liverykit lint [-C DIR] [--json] [--strict] CONFIG...
int RunLint(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags,
            Output& out);
extern const std::string_view LintHelp;

// The value given to `option` in `flags`, or empty; the last one counts.
std::string OptionValue(const std::vector<std::string_view>& flags, std::string_view option);
// True when the option `flag`, which takes no value, stands in `flags`.
bool HasOption(const std::vector<std::string_view>& flags, std::string_view flag);

// True when `source` does not begin with the skin signature and its first
// bytes read as text (ASCII or UTF-8 with line breaks, a byte order mark at most).
bool LooksLikeText(skin::ByteSource& source);

// Prints "Liverykit: MESSAGE" on standard error.
void ReportError(std::string_view message);

}  // namespace kit
