// The preview page of a skin: one HTML file that a browser opens from disk
// with nothing else. It shows the description, a mock-up of the dock on a
// light and a dark background, every element on a background of the
// reader's choice, and the findings. Each image is embedded once, as a CSS
// class holding its data: URI (PNG only); the page has no script and a
// Content-Security-Policy that allows nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "format/SkinReader.h"
#include "kit/buffered_writer.h"
#include "kit/files.h"
#include "kit/rules.h"
#include "platform/output.h"

namespace kit {

// The Content-Security-Policy of every preview page.
inline constexpr std::string_view PreviewPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; form-action 'none'";

// The rules of the pages' style sheet, which the studio's page shares.
extern const std::string_view PreviewStyleRules;

// The mark near the start of every page that preview and watch write, by
// which they know a page they may replace.
inline constexpr std::string_view PreviewGenerator =
    "<meta name=\"generator\" content=\"Liverykit preview\">";

// The page's name when none is given: `skin` with a final ".qbsk" (in any
// case) replaced by ".html", else with ".html" added.
std::string PreviewFileName(std::string_view skin);

struct PageOptions {
  // The page reloads itself every second (a refresh <meta>): for watch.
  bool Refresh = false;
  // What lint finds in the configuration the skin was compiled from, listed
  // on the page when `Configuration` is given: for watch.
  std::string Configuration;
  std::vector<LintFinding> ConfigurationFindings;
};

// Writes the page for the skin `file` (its name as the user gave it) to
// `out`, reading the images and the description from `source` in pieces.
// False when a read failed; the page is then cut short.
bool WritePreviewPage(std::string_view file, const skin::SkinReport& report,
                      skin::ByteSource& source, BufferedWriter& out,
                      const PageOptions& options = {});

// True when `path` is a regular file (not a link) that starts as the pages
// of preview and watch do, with their generator mark.
bool IsPreviewPage(const std::string& path);

// True when a page may be written to `path` without being told to replace
// what is there: nothing has that name, or a page of preview or watch does.
bool MayReplacePage(const std::string& path);

// Writes the page to `path` under a temporary name beside it and renames it
// into place when complete. An existing `path` is an error unless `replace`
// or it is a page that preview wrote (IsPreviewPage).
platform::Status WritePreviewFile(const std::string& path, bool replace, std::string_view file,
                                  const skin::SkinReport& report, FileSource& source,
                                  const PageOptions& options = {});

// Writes the page into `page`, an output staged beside the skin (watch's
// build), and closes it: it goes into place with the skin. The errors are
// WritePreviewFile's, but for the page's name, which the caller has judged.
platform::Status StagePreviewPage(platform::Output& page, std::string_view file,
                                  const skin::SkinReport& report, FileSource& source,
                                  const PageOptions& options = {});

// A compile under watch that failed: what its page shows in place of the
// dock.
struct FailedBuild {
  std::string Configuration;  // as the user gave it
  std::string Time;           // of the attempt, "12:03:04"
  std::string Message;        // Liverypress's message for it
  std::vector<LintFinding> Findings;
};

// The page of the skin `file` when its compile failed: the time, lint's
// findings and Liverypress's message; it reloads itself as watch pages do.
void WriteFailurePage(std::string_view file, const FailedBuild& failed, BufferedWriter& out);

// Writes that page to `path` as WritePreviewFile writes a page, replacing
// what is there.
platform::Status WriteFailureFile(const std::string& path, std::string_view file,
                                  const FailedBuild& failed);

}  // namespace kit
