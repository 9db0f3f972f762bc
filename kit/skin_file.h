// Opening a skin for the commands that read one (list, check, extract,
// preview), which all judge a file alike.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "format/SkinReader.h"
#include "kit/files.h"
#include "platform/platform.h"

namespace kit {

// What a file looks like from its first bytes.
enum class FileKind { Unknown, Png, Jpeg, Gif, Bmp, Zip, Gzip, Pdf, Executable, Text };

// The kind that `head`, the first bytes of a file, show: a format's magic
// bytes, else text (ASCII or UTF-8 with line breaks, a byte order mark at
// most), else Unknown.
FileKind KindOfFile(std::span<const unsigned char> head);

// "a JPEG image", "an executable", "text"; "" for Unknown.
std::string_view FileKindName(FileKind kind);

// Why the file that begins with `head` is no skin at all: it reads as text,
// whatever its size, or most of its first 22 bytes differ from the skin
// signature. None for a file that may be a skin, however damaged its
// signature, and for one too short to tell.
std::optional<FileKind> NotASkin(std::span<const unsigned char> head);

// The one finding of a file that is no skin at all, in place of what the
// skin reader found: "this is not a skin: it looks like a JPEG image". Text
// is most likely a configuration: "this is not a skin; for a configuration
// use 'Liverykit lint'".
skin::Finding NotASkinFinding(FileKind kind);

// A skin file, open, and what reading it found.
struct OpenedSkin {
  FileSource Source;
  skin::SkinReport Report;
};

// Opens the skin at `path` and reads its header, directory and image heads.
// A file that is no skin at all (NotASkin) gets a report of that one finding,
// with no header, unless it is not text and its layout holds
// (SkinReport::LayoutHolds): that is a skin whose signature is damaged. The
// error, when the file cannot be opened or read, is the line a command shows.
platform::Result<OpenedSkin> ReadFileAsSkin(const std::string& path);

// The same, but a file that is no skin is an error too: the one line that
// says so.
platform::Result<OpenedSkin> ReadSkinFile(const std::string& path);

// The lines that show each error of `report`, for a command to report.
std::vector<std::string> ErrorLines(const std::string& path, const skin::SkinReport& report);

}  // namespace kit
