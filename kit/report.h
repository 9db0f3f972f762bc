// What Liverykit prints about a skin: findings as lines, and the summary of
// `list` as a table or as JSON.
#pragma once

#include <string>
#include <string_view>

#include "format/ByteSource.h"
#include "format/SkinReader.h"
#include "kit/buffered_writer.h"
#include "kit/escape.h"

namespace kit {

// How the finding of a file that is no skin at all begins (NotASkinFinding).
inline constexpr std::string_view NotASkinText = "this is not a skin";

// "FILE: error: entry 3 (Break): filled entry has Size 0", without a newline;
// FILE is shown as DisplayBytes shows it. The line of a file that is no skin
// names no field: "FILE: error: this is not a skin: ...", nor does that of a
// skin whose signature is damaged: "FILE: error: damaged signature: ...".
std::string FindingLine(std::string_view file, const skin::Finding& finding);

// What an element's entry holds: "PNG 16x64", "damaged PNG" (a damaged
// header, or damage that CheckSkinImages found after a sound one), "not
// PNG", "missing" or "invalid entry".
std::string ImageSummary(const skin::SkinReport& report, std::size_t element);

// The same, a damaged PNG with what is wrong with it, as check says it:
// "damaged PNG: IHDR: bit depth 99 with colour type 2 is not allowed; export
// it again from your image editor".
std::string ImageDetail(const skin::SkinReport& report, std::size_t element);

// Streams the bytes of `range` from `source` into `out` escaped in `style`,
// each piece passed through `wrap` when one is given. False when reading
// them failed.
bool WriteEscaped(skin::ByteSource& source, const skin::ByteRange& range, ByteEscaper::Style style,
                  BufferedWriter& out, std::string (*wrap)(std::string_view) = nullptr);

// Streams the bytes of `range` from `source` into `out` as base64. False
// when reading them failed.
bool WriteBase64(skin::ByteSource& source, const skin::ByteRange& range, BufferedWriter& out);

// What `list` shows, as a table or as one JSON document, written to `out`
// as it goes; the description is read from `source` in pieces. A report
// without a header gives the file, its size and the findings. False when
// reading the description failed (the output is then cut short).
bool WriteListText(std::string_view file, const skin::SkinReport& report, skin::ByteSource& source,
                   BufferedWriter& out);
bool WriteListJson(std::string_view file, const skin::SkinReport& report, skin::ByteSource& source,
                   BufferedWriter& out);

}  // namespace kit
