// Fuzz target: the configuration reader cuts any bytes into the lines that
// the rules give (checked against a plain model of them), and classifying a
// line keeps to what a key and an element are.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/config.h"

namespace {

// The lines of `text` by the rules, written as plainly as possible: the text
// ends at its first 0x1A; LF ends a line; every CR is dropped; a line is
// delivered when any byte of it (a CR included) was read.
std::vector<std::string> ModelLines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  bool started = false;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      started = false;
    } else {
      started = true;
      if (c != '\r') {
        line.push_back(c);
      }
    }
  }
  if (started) {
    lines.push_back(line);
  }
  return lines;
}

bool IsDescriptionKey(std::string_view key) {
  constexpr std::string_view Description = "description";
  if (key.size() != Description.size()) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
    if (c != Description[i]) {
      return false;
    }
  }
  return true;
}

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckClassification(const std::string& line) {
  const skin::ConfigLine parsed = skin::ParseConfigLine(line);
  const std::size_t equals = line.find_first_of(std::string_view("=\0", 2));
  const bool hasKey = equals != std::string::npos && line[equals] == '=';
  if (!hasKey) {
    Check(parsed.Kind == skin::ConfigLine::LineKind::Ignored);
    return;
  }
  Check(parsed.Kind != skin::ConfigLine::LineKind::Ignored);
  const std::string_view key = std::string_view(line).substr(0, equals);
  Check(key.find('=') == std::string_view::npos);
  const std::string_view value = std::string_view(line).substr(equals + 1);
  Check((parsed.Kind == skin::ConfigLine::LineKind::Description) == IsDescriptionKey(key));
  if (parsed.Kind == skin::ConfigLine::LineKind::Description) {
    Check(parsed.Value.data() == value.data() && parsed.Value.size() == value.size());
  } else if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
    Check(skin::FindSkinElement(key) == parsed.Element);
    Check(static_cast<std::size_t>(parsed.Element) < skin::SkinElementCount);
    Check(parsed.Value == value.substr(0, value.find('\0')));
  } else {
    Check(!skin::FindSkinElement(key).has_value());
  }
  // Classifying the same bytes again gives the same result.
  const skin::ConfigLine again = skin::ParseConfigLine(line);
  Check(again.Kind == parsed.Kind && again.Element == parsed.Element &&
        again.Value == parsed.Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  skin::ConfigText text(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (!text.AtEnd()) {
    text.NextLine(&line);
    Check(line.find_first_of("\r\n\x1a") == std::string::npos);
    lines.push_back(line);
    Check(lines.size() <= size);
  }
  Check(!text.ReadFailed());
  Check(lines == ModelLines(bytes));
  for (const std::string& each : lines) {
    CheckClassification(each);
  }
  return 0;
}
