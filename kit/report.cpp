#include "kit/report.h"

#include <functional>
#include <span>

#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/json.h"

namespace kit {
namespace {

using skin::PngHeader;
using skin::SkinElementCount;
using skin::SkinElementNames;
using skin::SkinReport;
using skin::StringPrintf;

// Invalid is an entry that is filled in but yields no image; Missing is one left blank.
enum class EntryState { Present, Missing, Invalid };

EntryState StateOf(const SkinReport& report, std::size_t element) {
  if (report.Images[element].Present) {
    return EntryState::Present;
  }
  // Only an entry equal to a default-constructed SkinEntry counts as missing. Any other value
  // without an image is invalid, so its numbers can still be shown.
  return report.Directory[element] == skin::SkinEntry{} ? EntryState::Missing : EntryState::Invalid;
}

std::string FindingCounts(const SkinReport& report) {
  return skin::CountOf(report.Count(skin::Severity::Error), "error") + ", " +
         skin::CountOf(report.Count(skin::Severity::Warning), "warning");
}

int PresentCount(const SkinReport& report) {
  int present = 0;
  for (const skin::ElementImage& image : report.Images) {
    // Present is a bool and adds 0 or 1.
    present += image.Present;
  }
  return present;
}

// Hands the bytes of `range` in `source` to `take` piece by piece, until
// `out` fails. False when reading them failed.
bool ReadRange(skin::ByteSource& source, const skin::ByteRange& range, const BufferedWriter& out,
               const std::function<void(std::string_view)>& take) {
  return skin::ReadPieces(
      source, range.Offset, range.Size, [&](std::span<const unsigned char> piece) {
        take(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        return !out.Failed();
      });
}

// The base64 of the bytes of `range`, handed to `write` piece by piece.
bool ReadBase64(skin::ByteSource& source, const skin::ByteRange& range, const BufferedWriter& out,
                const std::function<void(std::string_view)>& write) {
  Base64Encoder encoder;
  std::string text;
  const bool read = ReadRange(source, range, out, [&](std::string_view piece) {
    text.clear();
    encoder.Add(std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size()),
                &text);
    write(text);
  });
  text.clear();
  encoder.Finish(&text);
  write(text);
  return read;
}

}  // namespace

bool WriteEscaped(skin::ByteSource& source, const skin::ByteRange& range, ByteEscaper::Style style,
                  BufferedWriter& out, std::string (*wrap)(std::string_view)) {
  ByteEscaper escaper(style);
  std::string text;
  const auto write = [&] {
    if (wrap == nullptr) {
      out.Write(text);
    } else {
      out.Write(wrap(text));
    }
  };
  const bool read = ReadRange(source, range, out, [&](std::string_view piece) {
    text.clear();
    escaper.Add(piece, &text);
    write();
  });
  text.clear();
  escaper.Finish(&text);
  write();
  return read;
}

bool WriteBase64(skin::ByteSource& source, const skin::ByteRange& range, BufferedWriter& out) {
  return ReadBase64(source, range, out, [&](std::string_view text) { out.Write(text); });
}

std::string FindingLine(std::string_view file, const skin::Finding& finding) {
  std::string line = DisplayBytes(file);
  line += finding.Level == skin::Severity::Error ? ": error: " : ": warning: ";
  // The verdicts on the whole file name no field.
  if (finding.Entry < 0 &&
      ((finding.Field == "file" && finding.Text.starts_with(NotASkinText)) ||
       (finding.Field == "Signature" && finding.Text.starts_with(skin::DamagedSignatureText)))) {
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
      // A sound header before damage that CheckSkinImages found later on.
      if (!png.Damage.empty()) {
        return "damaged PNG";
      }
      return StringPrintf("PNG %ux%u", png.Width, png.Height);
    case PngHeader::PngKind::DamagedHeader:
      return "damaged PNG";
    case PngHeader::PngKind::NotPng:
      break;
  }
  return "not PNG";
}

std::string ImageDetail(const SkinReport& report, std::size_t element) {
  const PngHeader& png = report.Images[element].Png;
  if (StateOf(report, element) == EntryState::Present &&
      (png.Kind == PngHeader::PngKind::DamagedHeader || !png.Damage.empty())) {
    return skin::DamagedPngFindingText(png.Damage);
  }
  return ImageSummary(report, element);
}

bool WriteListText(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                   BufferedWriter& out) {
  out.Write("File:         " + DisplayBytes(file) + "\n");
  out.Write("Size:         " + skin::CountOf(report.FileSize, "byte") + "\n");
  if (!report.HasHeader) {
    out.Write("\nFindings:     " + FindingCounts(report) + "\n");
    return true;
  }
  if (report.SignatureDamaged) {
    out.Write("Signature:    damaged; the dock will not load the skin\n");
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
        hasNumbers ? std::to_string(entry.Offset).c_str() : "-", ImageDetail(report, i).c_str());
  }
  text += "\nFindings:     " + FindingCounts(report) + "\n";
  out.Write(text);
  return true;
}

bool WriteListJson(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                   BufferedWriter& out) {
  using Layout = JsonWriter::Layout;
  JsonWriter json(out);
  json.BeginObject();
  json.Member("file", file);
  json.Member("size", report.FileSize);
  json.Key("description");
  if (report.HasDescription) {
    // Readable where the bytes are UTF-8; the base64 gives them exactly.
    if (!json.StringFromPieces([&](const JsonWriter::PieceWriter& write) {
          return ReadRange(source, report.Description, out, write);
        })) {
      return false;
    }
    json.Key("description_base64");
    if (!json.StringFromPieces([&](const JsonWriter::PieceWriter& write) {
          return ReadBase64(source, report.Description, out, write);
        })) {
      return false;
    }
  } else {
    json.Null();
    json.Key("description_base64");
    json.Null();
  }
  json.Key("elements");
  json.BeginArray();
  for (std::size_t i = 0; report.HasHeader && i < SkinElementCount; ++i) {
    json.BeginObject(Layout::OneLine);
    json.Member("number", static_cast<long long>(i));
    json.Member("name", SkinElementNames[i]);
    const EntryState state = StateOf(report, i);
    json.Member("state", state == EntryState::Missing   ? "missing"
                         : state == EntryState::Invalid ? "invalid"
                                                        : "present");
    if (state != EntryState::Missing) {
      const skin::SkinEntry& entry = report.Directory[i];
      json.Member("size", entry.Size);
      json.Member("offset", entry.Offset);
    }
    if (state == EntryState::Present) {
      const PngHeader& png = report.Images[i].Png;
      json.Member("image", png.Kind == PngHeader::PngKind::Png             ? "png"
                           : png.Kind == PngHeader::PngKind::DamagedHeader ? "damaged-png"
                                                                           : "other");
      if (png.Kind == PngHeader::PngKind::Png) {
        json.Member("width", png.Width);
        json.Member("height", png.Height);
      } else if (png.Kind == PngHeader::PngKind::DamagedHeader) {
        json.Member("damage", png.Damage);
      }
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("findings");
  json.BeginArray();
  for (const skin::Finding& finding : report.Findings) {
    json.BeginObject(Layout::OneLine);
    json.Member("level", finding.Level == skin::Severity::Error ? "error" : "warning");
    json.Key("entry");
    if (finding.Entry >= 0) {
      json.Number(finding.Entry);
      json.Key("field");
      json.Null();
    } else {
      json.Null();
      json.Member("field", finding.Field);
    }
    json.Member("text", finding.Text);
    json.EndObject();
  }
  json.EndArray();
  json.Member("errors", report.Count(skin::Severity::Error));
  json.Member("warnings", report.Count(skin::Severity::Warning));
  json.EndObject();
  return true;
}

}  // namespace kit
