#include "kit/skin_file.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "kit/command.h"
#include "kit/report.h"

namespace kit {

bool LooksLikeText(skin::ByteSource& source) {
  std::array<unsigned char, 512> head;
  const std::span<unsigned char> sample = std::span(head).first(static_cast<std::size_t>(
      std::min<std::int64_t>(source.Size(), static_cast<std::int64_t>(head.size()))));
  if (sample.empty() || !source.ReadAt(0, sample)) {
    return false;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(sample.data()), sample.size());
  if (bytes.starts_with(skin::SkinSignature)) {
    return false;
  }
  std::size_t textBytes = 0;
  for (const unsigned char byte : sample) {
    if (byte == 0) {
      continue;  // UTF-16 and UTF-32 text hold zero bytes between the letters
    }
    const bool text = byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' || byte == 0x1A;
    if (!text || byte == 0x7F) {
      return false;
    }
    ++textBytes;
  }
  return textBytes * 4 >= sample.size();
}

bool ReadSkinFile(const std::string& path, FileSource* source, skin::SkinReport* report) {
  if (const platform::Status opened = source->Open(path); !opened) {
    ReportError(opened.error().Text);
    return false;
  }
  *report = skin::ReadSkin(*source);
  if (report->ReadFailed) {
    ReportError(source->ErrorText());
    return false;
  }
  const bool looksLikeText = LooksLikeText(*source);
  if (!source->ErrorText().empty()) {
    // The sample could not be read: no answer about the file.
    ReportError(source->ErrorText());
    return false;
  }
  if (looksLikeText) {
    skin::SkinReport text;
    text.FileSize = report->FileSize;
    text.Findings.push_back(NotASkinFinding());
    *report = std::move(text);
  }
  return true;
}

void ReportErrors(const std::string& path, const skin::SkinReport& report) {
  for (const skin::Finding& finding : report.Findings) {
    if (finding.Level == skin::Severity::Error) {
      ReportError(FindingLine(path, finding));
    }
  }
}

}  // namespace kit
