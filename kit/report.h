// What Liverykit prints about a skin: findings as lines, and the summary of
// `list` as a table or as JSON.
#pragma once

#include <string>
#include <string_view>

#include "format/SkinReader.h"

namespace kit {

// "FILE: error: entry 3 (Break): filled entry has Size 0", without a newline;
// FILE is shown as DisplayBytes shows it.
std::string FindingLine(std::string_view file, const skin::Finding& finding);

// What an element's entry holds: "PNG 16x64", "PNG, damaged header",
// "not PNG", "missing" or "invalid entry".
std::string ImageSummary(const skin::SkinReport& report, std::size_t element);

std::string ListText(std::string_view file, const skin::SkinReport& report);
std::string ListJson(std::string_view file, const skin::SkinReport& report);

}  // namespace kit
