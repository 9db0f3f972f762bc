// The studio's edits of a configuration, made in place: the lines that set
// what is edited get the new value, every other byte (comments, other
// settings, their order, the line breaks) stays as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/SkinFormat.h"

namespace kit {

// What an edit sets: the description, or one element's image.
struct ConfigSetting {
  std::optional<skin::SkinElement> Image;  // none: the description
};

// Why `value` cannot be a setting's value, if it cannot: the compile reads
// a line up to its line feed, drops every carriage return and stops at
// the end-of-text byte (0x1A); an image's path ends at a zero byte.
std::optional<std::string> RefusedSettingValue(const ConfigSetting& setting,
                                               std::string_view value);

// `text` with `setting` given `value`: every line that the compile reads as
// that setting has what follows its '=' replaced, its carriage returns
// before the line feed kept. When no line sets it, "KEY=VALUE" is added as
// the last line, ended as the text's first line is ("\r\n" or "\n"), after a
// line break for a last line that has none. Lines after an end-of-text byte,
// which the compile never reads, are left alone and the new line goes
// before that byte. Only for a value RefusedSettingValue lets through.
std::string WithSetting(std::string_view text, const ConfigSetting& setting,
                        std::string_view value);

}  // namespace kit
