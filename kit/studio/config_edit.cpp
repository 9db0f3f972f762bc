#include "kit/studio/config_edit.h"

#include <algorithm>

#include "compiler/config.h"

namespace kit {
namespace {

constexpr char EndOfText = '\x1a';

bool Sets(const skin::ConfigLine& line, const ConfigSetting& setting) {
  if (!setting.Image) {
    return line.Kind == skin::ConfigLine::LineKind::Description;
  }
  return line.Kind == skin::ConfigLine::LineKind::Image && line.Element == *setting.Image;
}

}  // namespace

std::optional<std::string> RefusedSettingValue(const ConfigSetting& setting,
                                               std::string_view value) {
  if (value.find_first_of(std::string_view("\n\r\x1a", 3)) != std::string_view::npos) {
    return "a line break or an end-of-text byte would end the line";
  }
  if (setting.Image && value.empty()) {
    return "an image needs a file name";
  }
  if (setting.Image && value.find('\0') != std::string_view::npos) {
    return "a zero byte would end the image's file name";
  }
  return std::nullopt;
}

std::string WithSetting(std::string_view text, const ConfigSetting& setting,
                        std::string_view value) {
  const std::string key(setting.Image ? skin::ElementName(*setting.Image) : "Description");
  std::string edited;
  edited.reserve(text.size() + key.size() + value.size() + 2);
  bool found = false;
  std::size_t start = 0;
  // Where the text the compile reads ends: at an end-of-text byte that
  // begins a line, as ConfigText sees it, or at the end.
  std::size_t readEnd = text.size();
  while (start < text.size()) {
    if (text[start] == EndOfText) {
      readEnd = start;
      break;
    }
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    const std::string_view raw = text.substr(start, end - start);
    std::string read(raw);
    std::erase(read, '\r');
    const std::size_t equals = raw.find('=');
    if (Sets(skin::ParseConfigLine(read), setting) && equals != std::string_view::npos) {
      // The carriage returns that end the line stay, so its break stays.
      std::size_t kept = raw.size();
      while (kept > equals + 1 && raw[kept - 1] == '\r') {
        --kept;
      }
      edited.append(raw.substr(0, equals + 1)).append(value).append(raw.substr(kept));
      found = true;
    } else {
      edited.append(raw);
    }
    if (feed == std::string_view::npos) {
      start = text.size();
      break;
    }
    edited.push_back('\n');
    start = feed + 1;
  }
  if (!found) {
    const std::size_t firstFeed = text.find('\n');
    const std::string_view lineBreak =
        firstFeed != std::string_view::npos && firstFeed > 0 && text[firstFeed - 1] == '\r' ? "\r\n"
                                                                                            : "\n";
    if (!edited.empty() && edited.back() != '\n') {
      edited.append(lineBreak);
    }
    edited.append(key).append("=").append(value).append(lineBreak);
  }
  edited.append(text.substr(readEnd));
  return edited;
}

}  // namespace kit
