// Opening a skin for the commands that read one (list, check, extract,
// preview), which all judge a file alike.
#pragma once

#include <string>

#include "format/ByteSource.h"
#include "format/SkinReader.h"
#include "kit/files.h"

namespace kit {

// True when `source` does not begin with the skin signature and its first
// bytes read as text (ASCII or UTF-8 with line breaks, a byte order mark at most).
bool LooksLikeText(skin::ByteSource& source);

// Opens the skin at `path` and reads its header, directory and image heads.
// A file that reads as text is most likely a configuration, not a damaged
// skin, whatever its size: its report becomes that one finding, with no
// header. False, with the cause reported, when the file cannot be opened or
// read.
bool ReadSkinFile(const std::string& path, FileSource* source, skin::SkinReport* report);

// Reports each error of `report` on standard error.
void ReportErrors(const std::string& path, const skin::SkinReport& report);

}  // namespace kit
