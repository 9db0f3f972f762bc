// The preview page of a skin: one HTML file that a browser opens from disk
// with nothing else. It shows the description, a mock-up of the dock on a
// light and a dark background, every element on a checkerboard, and the
// findings. Images are embedded as data: URIs (PNG only); the page has no
// script and a Content-Security-Policy that allows nothing else.
#pragma once

#include <string>
#include <string_view>

#include "format/ByteSource.h"
#include "format/SkinReader.h"
#include "kit/files.h"
#include "kit/output.h"

namespace kit {

// The Content-Security-Policy of every preview page.
inline constexpr std::string_view PreviewPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; form-action 'none'";

// The page's name when none is given: `skin` with a final ".qbsk" (in any
// case) replaced by ".html", else with ".html" added.
std::string PreviewFileName(std::string_view skin);

// Writes the page for the skin `file` (its name as the user gave it) to
// `out`, reading the images and the description from `source` in pieces.
// False when a read failed; the page is then cut short.
bool WritePreviewPage(std::string_view file, const skin::SkinReport& report,
                      skin::ByteSource& source, Output& out);

// Writes the page to `path` under a temporary name beside it and renames it
// into place when complete. An existing `path` is an error unless `replace`.
platform::Status WritePreviewFile(const std::string& path, bool replace, std::string_view file,
                                  const skin::SkinReport& report, FileSource& source);

}  // namespace kit
