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

constexpr std::string_view NotASkinText =
    "this is not a skin; for a configuration use 'Liverykit lint'";

enum class EntryState { Present, Missing, Invalid };

EntryState StateOf(const SkinReport& report, std::size_t element) {
  if (report.Images[element].Present) {
    return EntryState::Present;
  }
  return report.Directory[element] == skin::SkinEntry{} ? EntryState::Missing : EntryState::Invalid;
}

std::string FindingCounts(const SkinReport& report) {
  return skin::CountOf(report.Count(skin::Severity::Error), "error") + ", " +
         skin::CountOf(report.Count(skin::Severity::Warning), "warning");
}

int PresentCount(const SkinReport& report) {
  int present = 0;
  for (const skin::ElementImage& image : report.Images) {
    present += image.Present;
  }
  return present;
}

}  // namespace

bool WriteEscaped(skin::ByteSource& source, const skin::ByteRange& range, ByteEscaper::Style style,
                  Output& out, std::string (*wrap)(std::string_view)) {
  ByteEscaper escaper(style);
  std::string text;
  const auto write = [&] {
    if (wrap == nullptr) {
      out.Write(text);
    } else {
      out.Write(wrap(text));
    }
  };
  const bool read =
      skin::ReadPieces(source, range.Offset, range.Size, [&](std::span<const unsigned char> piece) {
        text.clear();
        escaper.Add(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()),
                    &text);
        write();
        return !out.Failed();
      });
  text.clear();
  escaper.Finish(&text);
  write();
  return read;
}

bool WriteBase64(skin::ByteSource& source, const skin::ByteRange& range, Output& out) {
  Base64Encoder encoder;
  std::string text;
  const bool read =
      skin::ReadPieces(source, range.Offset, range.Size, [&](std::span<const unsigned char> piece) {
        text.clear();
        encoder.Add(piece, &text);
        out.Write(text);
        return !out.Failed();
      });
  text.clear();
  encoder.Finish(&text);
  out.Write(text);
  return read;
}

skin::Finding NotASkinFinding() {
  return skin::Finding{skin::Severity::Error, -1, "file", std::string(NotASkinText)};
}

std::string FindingLine(std::string_view file, const skin::Finding& finding) {
  std::string line = DisplayBytes(file);
  line += finding.Level == skin::Severity::Error ? ": error: " : ": warning: ";
  if (finding.Entry < 0 && finding.Field == "file" && finding.Text == NotASkinText) {
    return line + finding.Text;
  }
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

bool WriteListText(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                   Output& out) {
  out.Write("File:         " + DisplayBytes(file) + "\n");
  out.Write("Size:         " + skin::CountOf(report.FileSize, "byte") + "\n");
  if (!report.HasHeader) {
    out.Write("\nFindings:     " + FindingCounts(report) + "\n");
    return true;
  }
  out.Write("Description:  ");
  if (report.HasDescription) {
    out.Write("\"");
    if (!WriteEscaped(source, report.Description, ByteEscaper::Style::Quoted, out)) {
      return false;
    }
    out.Write("\"\n");
  } else {
    out.Write("none\n");
  }
  std::string text = StringPrintf("Elements:     %d of 15\n\n", PresentCount(report));
  text += "  #  Element             Size      Offset  Image\n";
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const skin::SkinEntry& entry = report.Directory[i];
    const bool hasNumbers = StateOf(report, i) != EntryState::Missing;
    text += StringPrintf(
        "%3zu  %-12s  %10s  %10s  %s\n", i, std::string(SkinElementNames[i]).c_str(),
        hasNumbers ? std::to_string(entry.Size).c_str() : "-",
        hasNumbers ? std::to_string(entry.Offset).c_str() : "-", ImageSummary(report, i).c_str());
  }
  text += "\nFindings:     " + FindingCounts(report) + "\n";
  out.Write(text);
  return true;
}

bool WriteListJson(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                   Output& out) {
  out.Write("{\n  \"file\": " + JsonString(file) + ",\n");
  out.Write(StringPrintf("  \"size\": %lld,\n", static_cast<long long>(report.FileSize)));
  out.Write("  \"description\": ");
  if (report.HasDescription) {
    out.Write("\"");
    if (!WriteEscaped(source, report.Description, ByteEscaper::Style::Json, out)) {
      return false;
    }
    out.Write("\",\n  \"description_base64\": \"");
    if (!WriteBase64(source, report.Description, out)) {
      return false;
    }
    out.Write("\"");
  } else {
    out.Write("null,\n  \"description_base64\": null");
  }
  std::string json = ",\n  \"elements\": [";
  for (std::size_t i = 0; report.HasHeader && i < SkinElementCount; ++i) {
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
  json += report.HasHeader ? "\n  ],\n" : "],\n";
  json += "  \"findings\": [";
  for (std::size_t i = 0; i < report.Findings.size(); ++i) {
    const skin::Finding& finding = report.Findings[i];
    json += i == 0 ? "\n" : ",\n";
    json += "    {\"level\": \"";
    json += finding.Level == skin::Severity::Error ? "error" : "warning";
    json += finding.Entry >= 0 ? StringPrintf("\", \"entry\": %d, \"field\": null", finding.Entry)
                               : "\", \"entry\": null, \"field\": " + JsonString(finding.Field);
    json += ", \"text\": " + JsonString(finding.Text) + "}";
  }
  json += report.Findings.empty() ? "],\n" : "\n  ],\n";
  json += StringPrintf("  \"errors\": %d,\n  \"warnings\": %d\n}\n",
                       report.Count(skin::Severity::Error), report.Count(skin::Severity::Warning));
  out.Write(json);
  return true;
}

}  // namespace kit
