#include "kit/report.h"

#include "format/StringPrintf.h"
#include "kit/escape.h"

namespace kit {
namespace {

using skin::PngHeader;
using skin::SkinElementCount;
using skin::SkinElementNames;
using skin::SkinReport;
using skin::StringPrintf;

enum class EntryState { Present, Missing, Invalid };

EntryState StateOf(const SkinReport& report, std::size_t element) {
  if (report.Images[element].Present) {
    return EntryState::Present;
  }
  return report.Directory[element] == skin::SkinEntry{} ? EntryState::Missing : EntryState::Invalid;
}

std::string_view DescriptionBytes(const SkinReport& report) {
  return {reinterpret_cast<const char*>(report.Description.data()), report.Description.size()};
}

int PresentCount(const SkinReport& report) {
  int present = 0;
  for (const skin::ElementImage& image : report.Images) {
    present += image.Present;
  }
  return present;
}

}  // namespace

std::string FindingLine(std::string_view file, const skin::Finding& finding) {
  std::string line = DisplayBytes(file);
  line += finding.Level == skin::Severity::Error ? ": error: " : ": warning: ";
  if (finding.Entry >= 0) {
    line += StringPrintf(
        "entry %d (%s)", finding.Entry,
        std::string(SkinElementNames[static_cast<std::size_t>(finding.Entry)]).c_str());
  } else {
    line += finding.Field;
  }
  return line + ": " + finding.Text;
}

std::string ImageSummary(const SkinReport& report, std::size_t element) {
  switch (StateOf(report, element)) {
    case EntryState::Missing:
      return "missing";
    case EntryState::Invalid:
      return "invalid entry";
    case EntryState::Present:
      break;
  }
  const PngHeader& png = report.Images[element].Png;
  switch (png.Kind) {
    case PngHeader::PngKind::Png:
      return StringPrintf("PNG %ux%u", png.Width, png.Height);
    case PngHeader::PngKind::DamagedHeader:
      return "PNG, damaged header";
    case PngHeader::PngKind::NotPng:
      break;
  }
  return "not PNG";
}

std::string ListText(std::string_view file, const SkinReport& report) {
  std::string text = "File:         " + DisplayBytes(file) + "\n";
  text += StringPrintf("Size:         %zu bytes\n", report.FileSize);
  text += "Description:  ";
  text += report.HasDescription ? "\"" + DisplayBytes(DescriptionBytes(report)) + "\"\n" : "none\n";
  text += StringPrintf("Elements:     %d of 15\n\n", PresentCount(report));
  text += "  #  Element             Size      Offset  Image\n";
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const skin::SkinEntry& entry = report.Directory[i];
    const bool hasNumbers = StateOf(report, i) != EntryState::Missing;
    text += StringPrintf(
        "%3zu  %-12s  %10s  %10s  %s\n", i, std::string(SkinElementNames[i]).c_str(),
        hasNumbers ? std::to_string(entry.Size).c_str() : "-",
        hasNumbers ? std::to_string(entry.Offset).c_str() : "-", ImageSummary(report, i).c_str());
  }
  text += StringPrintf("\nFindings:     %d errors, %d warnings\n",
                       report.Count(skin::Severity::Error), report.Count(skin::Severity::Warning));
  return text;
}

std::string ListJson(std::string_view file, const SkinReport& report) {
  std::string json = "{\n  \"file\": " + JsonString(file) + ",\n";
  json += StringPrintf("  \"size\": %zu,\n", report.FileSize);
  json += "  \"description\": ";
  json += report.HasDescription ? JsonString(DescriptionBytes(report)) : "null";
  json += ",\n  \"elements\": [";
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    json += i == 0 ? "\n" : ",\n";
    json += StringPrintf("    {\"number\": %zu, \"name\": \"%s\", ", i,
                         std::string(SkinElementNames[i]).c_str());
    const skin::SkinEntry& entry = report.Directory[i];
    const PngHeader& png = report.Images[i].Png;
    switch (StateOf(report, i)) {
      case EntryState::Missing:
        json += "\"state\": \"missing\"}";
        break;
      case EntryState::Invalid:
        json += StringPrintf("\"state\": \"invalid\", \"size\": %d, \"offset\": %d}", entry.Size,
                             entry.Offset);
        break;
      case EntryState::Present:
        json += StringPrintf("\"state\": \"present\", \"size\": %d, \"offset\": %d, ", entry.Size,
                             entry.Offset);
        if (png.Kind == PngHeader::PngKind::Png) {
          json += StringPrintf("\"image\": \"png\", \"width\": %u, \"height\": %u}", png.Width,
                               png.Height);
        } else {
          json += png.Kind == PngHeader::PngKind::DamagedHeader ? "\"image\": \"damaged-png\"}"
                                                                : "\"image\": \"other\"}";
        }
        break;
    }
  }
  json += StringPrintf("\n  ],\n  \"errors\": %d,\n  \"warnings\": %d\n}\n",
                       report.Count(skin::Severity::Error), report.Count(skin::Severity::Warning));
  return json;
}

}  // namespace kit
