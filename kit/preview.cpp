#include "kit/preview.h"

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "format/StringPrintf.h"
#include "kit/dock.h"
#include "kit/escape.h"
#include "kit/report.h"
#include "platform/platform.h"

namespace kit {
namespace {

using skin::PngHeader;
using skin::SkinElementCount;
using skin::SkinReport;
using skin::StringPrintf;

// IsPreviewPage compares a file's first bytes with this text, so after a change here, pages
// written earlier are no longer recognised and need --force to be replaced.
constexpr std::string_view PageStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n";

// What a page may start with and still be known as one of preview's: room
// for the start and the mark, and little else.
constexpr std::size_t GeneratorWithin = 512;

constexpr std::string_view Style =
    "<style>\n"
    "body { margin: 24px; font: 15px/1.4 system-ui, sans-serif; background: #fbfbfa; "
    "color: #1d1f22; }\n"
    "h1 { font-size: 1.5em; margin: 0 0 4px; overflow-wrap: anywhere; }\n"
    "h2 { font-size: 1.15em; margin: 28px 0 10px; }\n"
    ".description { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; "
    "max-height: 12em; overflow: auto; }\n"
    ".none { color: #6b6f76; font-style: italic; }\n"
    ".backdrops { display: flex; flex-wrap: wrap; gap: 16px; }\n"
    ".backdrop { flex: 1 1 0; min-width: min-content; padding: 32px 24px 20px; "
    "border-radius: 10px; }\n"
    ".light { background: #e4e9ef; color: #1d1f22; }\n"
    ".dark { background: #1f2228; color: #e8eaed; }\n"
    ".dock { display: flex; align-items: flex-end; width: max-content; }\n"
    ".image { display: block; flex: none; background-repeat: no-repeat; "
    "background-size: 100% 100%; }\n"
    ".middle { display: flex; align-items: center; gap: 6px; padding: 0 6px; "
    "background-repeat: repeat-x; background-position: left bottom; }\n"
    ".item { display: flex; flex-direction: column; align-items: center; gap: 2px; }\n"
    ".tray { display: flex; flex-wrap: wrap; align-items: flex-end; gap: 18px; "
    "margin-top: 20px; }\n"
    ".tray figure { margin: 0; display: flex; flex-direction: column; align-items: center; "
    "gap: 4px; font-size: 0.85em; }\n"
    // The label of what the dock cannot draw carries its own background, so
    // that it reads the same on every backdrop and over any middle border.
    ".absent { box-sizing: border-box; padding: 2px 5px; display: flex; flex: none; "
    "flex-direction: column; align-items: center; justify-content: center; text-align: center; "
    "font-size: 12px; line-height: 1.2; white-space: nowrap; color: #1d1f22; background: #fff; "
    "border: 2px solid #b3261e; border-radius: 4px; box-shadow: 0 0 0 1px #fff; }\n"
    ".absent.missing { border-style: dashed; }\n"
    // On the strip in one line, which keeps its items near the strip's height.
    ".dock .absent { flex-direction: row; gap: 4px; }\n"
    ".absent .state { color: #b3261e; font-weight: 600; }\n"
    ".switch { margin: 0 0 10px; font-size: 0.9em; }\n"
    ".switch label { margin: 0 12px 0 2px; }\n"
    ".grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(190px, 1fr)); "
    "gap: 12px; }\n"
    ".cell { margin: 0; border: 1px solid #d4d7dc; border-radius: 6px; background: #fff; "
    "overflow: hidden; }\n"
    ".checker { display: flex; align-items: center; justify-content: center; min-height: 96px; "
    "padding: 8px; overflow: auto; background: repeating-conic-gradient(#d9dcdf 0 25%, "
    "#fff 0 50%) 0 0 / 16px 16px; }\n"
    "#background-light:checked ~ .grid .checker { background: #ffffff; }\n"
    "#background-dark:checked ~ .grid .checker { background: #1f2228; }\n"
    ".checker .image { outline: 1px dashed #e8590c; }\n"
    ".cell figcaption { padding: 6px 8px; font-size: 0.85em; }\n"
    ".number { display: inline-block; min-width: 1.6em; color: #6b6f76; }\n"
    ".findings { padding-left: 1.2em; overflow-wrap: anywhere; }\n"
    ".error { color: #b3261e; }\n"
    ".warning { color: #8a5a00; }\n"
    ".failed { padding: 16px 24px; border-radius: 10px; background: #fdecea; }\n"
    ".failed h2 { margin-top: 0; }\n";

}  // namespace

// Every rule of the style, for the studio's page, which draws the same dock.
const std::string_view PreviewStyleRules = Style.substr(std::string_view("<style>\n").size());

namespace {

// The switch of the grid's background: radio inputs that the style's
// :checked rules read, so that it needs no script.
constexpr std::string_view BackgroundSwitch =
    "<input type=\"radio\" name=\"background\" id=\"background-checker\" checked>"
    "<label for=\"background-checker\">checkerboard</label>"
    "<input type=\"radio\" name=\"background\" id=\"background-light\">"
    "<label for=\"background-light\">light</label>"
    "<input type=\"radio\" name=\"background\" id=\"background-dark\">"
    "<label for=\"background-dark\">dark</label>\n";

std::string_view NameOf(std::size_t element) {
  return skin::SkinElementNames[element];
}

// DisplayBytes goes first, so that HtmlEscape works on the text exactly as it will stand in the
// page.
std::string Text(std::string_view bytes) {
  return HtmlEscape(DisplayBytes(bytes));
}

// The class of the label of an element the page cannot draw, by what its
// entry holds; the label's words say the same.
std::string_view LabelClass(const SkinReport& report, std::size_t element) {
  if (report.Directory[element] == skin::SkinEntry{}) {
    return "missing";
  }
  if (!report.Images[element].Present) {
    return "invalid";
  }
  return report.Images[element].Png.Kind == PngHeader::PngKind::NotPng ? "not-png" : "damaged";
}

// In place of an element the page cannot draw, a label with its name and
// what is wrong ("missing", "damaged PNG", "not PNG", "invalid entry"),
// with the whole of it as the label's title. It takes at least the place
// `width` by `height` that a sound header gives, or with 0 by 0 the room its
// words need, and grows to show them whole.
void WriteLabel(const SkinReport& report, std::size_t element, std::uint64_t width,
                std::uint64_t height, BufferedWriter& out) {
  const std::string name(NameOf(element));
  std::string label = "<span class=\"absent " + std::string(LabelClass(report, element)) +
                      "\" title=\"" + name + ": " + Text(ImageDetail(report, element)) + "\"";
  if (width > 0 && height > 0) {
    label += StringPrintf(" style=\"min-width: %llupx; min-height: %llupx\"",
                          static_cast<unsigned long long>(width),
                          static_cast<unsigned long long>(height));
  }
  out.Write(label + "><b>" + name + "</b><span class=\"state\">" +
            Text(ImageSummary(report, element)) + "</span></span>");
}

// The element drawn from its image's class at `width` by `height`; or, when
// the page cannot draw it, its label.
void WriteImage(const SkinReport& report, std::size_t element, std::uint64_t width,
                std::uint64_t height, BufferedWriter& out) {
  const std::string name(NameOf(element));
  if (!IsDrawable(report, element)) {
    WriteLabel(report, element, width, height, out);
    return;
  }
  out.Write(
      StringPrintf("<span class=\"image image-%zu\" role=\"img\" aria-label=\"%s\" title=\"%s\" "
                   "style=\"width: %llupx; height: %llupx\"></span>",
                   element, name.c_str(), name.c_str(), static_cast<unsigned long long>(width),
                   static_cast<unsigned long long>(height)));
}

// The element at its place and size on the dock.
void WriteImage(const SkinReport& report, const DockImage& image, BufferedWriter& out) {
  WriteImage(report, image.Element, image.Width, image.Height, out);
}

// One rule per image, holding its bytes as a data: URI, for every place
// that draws it; elements whose entries share their bytes share the rule.
bool WriteImageStyles(const SkinReport& report, skin::ByteSource& source, BufferedWriter& out) {
  for (std::size_t element = 0; element < SkinElementCount; ++element) {
    const skin::ByteRange& data = report.Images[element].Data;
    const auto sameBytes = [&](std::size_t other) {
      return IsDrawable(report, other) && report.Images[other].Data == data;
    };
    bool written = false;
    for (std::size_t before = 0; before < element && !written; ++before) {
      written = sameBytes(before);
    }
    if (!IsDrawable(report, element) || written) {
      continue;
    }
    std::string selector = StringPrintf(".image-%zu", element);
    for (std::size_t after = element + 1; after < SkinElementCount; ++after) {
      if (sameBytes(after)) {
        selector += StringPrintf(", .image-%zu", after);
      }
    }
    out.Write(selector + " { background-image: url(data:image/png;base64,");
    if (!WriteBase64(source, data, out)) {
      return false;
    }
    out.Write(") }\n");
  }
  return true;
}

void WriteItem(const SkinReport& report, const DockItem& item, BufferedWriter& out) {
  if (!item.Icon) {
    WriteImage(report, item.Image, out);
    return;
  }
  out.Write("<span class=\"item\">");
  WriteImage(report, item.Image, out);
  if (item.Indicator) {
    WriteImage(report, *item.Indicator, out);
  }
  out.Write("</span>");
}

// The dock and, under it, the elements that are not on it; `tone` is the
// class of the background.
void WriteBackdrop(const SkinReport& report, const DockLayout& dock, std::string_view tone,
                   BufferedWriter& out) {
  out.Write("<div class=\"backdrop ");
  out.Write(tone);
  out.Write("\">\n<div class=\"dock\">");
  WriteImage(report, dock.LeftBorder, out);
  out.Write(StringPrintf("<div class=\"middle image-%zu\" style=\"height: %upx\">", dock.Middle,
                         dock.Height));
  if (!IsDrawable(report, dock.Middle)) {
    WriteLabel(report, dock.Middle, 0, 0, out);
  }
  for (const DockItem& item : dock.Items) {
    WriteItem(report, item, out);
  }
  out.Write("</div>");
  WriteImage(report, dock.RightBorder, out);
  out.Write("</div>\n<div class=\"tray\">");
  for (const DockImage& image : dock.Tray) {
    out.Write("<figure>");
    WriteImage(report, image, out);
    out.Write("<figcaption>" + std::string(NameOf(image.Element)) + "</figcaption></figure>");
  }
  out.Write("</div>\n</div>\n");
}

// One cell of the grid: the element at its natural size, its number, name,
// byte size, offset and pixel size, and the scale it has on the dock.
void WriteCell(const SkinReport& report, std::size_t element, BufferedWriter& out) {
  out.Write(
      StringPrintf("<figure class=\"cell\" id=\"element-%zu\">\n<div class=\"checker\">", element));
  const PngHeader& png = report.Images[element].Png;
  WriteImage(report, element, png.Width, png.Height, out);
  std::string caption =
      StringPrintf("</div>\n<figcaption><span class=\"number\">%zu</span> <b>", element) +
      std::string(NameOf(element)) + "</b><br>";
  const skin::SkinEntry& entry = report.Directory[element];
  if (entry == skin::SkinEntry{}) {
    caption += "missing";
  } else {
    caption += skin::CountOf(entry.Size, "byte") + StringPrintf(" at offset %d<br>", entry.Offset);
    if (!IsDrawable(report, element)) {
      // The size only from a sound header, then what is wrong.
      if (HasPngSize(report, element)) {
        caption += StringPrintf("%u &times; %u pixels by its header<br>", png.Width, png.Height);
      }
      caption += Text(ImageDetail(report, element));
    } else {
      caption += StringPrintf("%u &times; %u pixels", png.Width, png.Height);
      if (const std::uint32_t scale = DockScale(report, element); scale < 100) {
        caption += StringPrintf("<br>shown at %u %% on the dock", scale);
      }
    }
  }
  out.Write(caption + "</figcaption>\n</figure>\n");
}

void WriteFindings(std::string_view file, const SkinReport& report, BufferedWriter& out) {
  out.Write("<h2>Findings: " + skin::CountOf(report.Count(skin::Severity::Error), "error") + ", " +
            skin::CountOf(report.Count(skin::Severity::Warning), "warning") + "</h2>\n");
  if (report.Findings.empty()) {
    out.Write("<p>" + HtmlEscape(DisplayBytes(file)) + ": ok</p>\n");
    return;
  }
  std::vector<const skin::Finding*> ordered;
  for (const skin::Finding& finding : report.Findings) {
    ordered.push_back(&finding);
  }
  std::stable_partition(ordered.begin(), ordered.end(), [](const skin::Finding* finding) {
    return finding->Level == skin::Severity::Error;
  });
  out.Write("<ul class=\"findings\">\n");
  for (const skin::Finding* finding : ordered) {
    out.Write(finding->Level == skin::Severity::Error ? "<li class=\"error\">"
                                                      : "<li class=\"warning\">");
    out.Write(HtmlEscape(FindingLine(file, *finding)) + "</li>\n");
  }
  out.Write("</ul>\n");
}

// What lint finds in the configuration, as a failed build's page lists it.
void WriteLintFindings(const std::string& configuration, const std::vector<LintFinding>& findings,
                       BufferedWriter& out) {
  for (const LintFinding& finding : findings) {
    out.Write(StringPrintf("<li class=\"%s\">", LevelName(finding.Kind)) +
              HtmlEscape(LintLine(configuration, finding)) + "</li>\n");
  }
}

// The findings of the configuration the skin was compiled from, when the
// page is given them.
void WriteConfigurationFindings(const PageOptions& options, BufferedWriter& out) {
  if (options.Configuration.empty()) {
    return;
  }
  out.Write("<h2 id=\"configuration-findings\">What lint finds in " + Text(options.Configuration) +
            ": " + FindingCounts(options.ConfigurationFindings) + "</h2>\n");
  if (options.ConfigurationFindings.empty()) {
    out.Write("<p>" + Text(options.Configuration) + ": ok</p>\n");
    return;
  }
  out.Write("<ul class=\"findings\">\n");
  WriteLintFindings(options.Configuration, options.ConfigurationFindings, out);
  out.Write("</ul>\n");
}

// The head up to the style's own rules, and the heading with the file name.
void WriteHead(std::string_view file, const PageOptions& options, BufferedWriter& out) {
  out.Write(PageStart);
  out.Write(std::string(PreviewGenerator) + "\n");
  out.Write("<meta http-equiv=\"Content-Security-Policy\" content=\"" + HtmlEscape(PreviewPolicy) +
            "\">\n");
  if (options.Refresh) {
    out.Write("<meta http-equiv=\"refresh\" content=\"1\">\n");
  }
  out.Write("<title>" + Text(file) + " - Liverykit preview</title>\n");
  out.Write(Style);
}

// The error of the page's output that failed.
platform::Error PageFailure(const platform::Output& page) {
  return Failure(OutputErrorText(page), page.error()->Cause);
}

// Writes a page into `page` through `write` and closes it: complete, but
// not yet in place. `readError` gives the text of a failed read.
platform::Status WritePageInto(platform::Output& page,
                               const std::function<bool(BufferedWriter&)>& write,
                               const std::function<std::string()>& readError) {
  if (page.error()) {
    return PageFailure(page);
  }
  BufferedWriter out([&page](std::string_view bytes) {
    return page.Write(bytes) ? platform::Status() : platform::Status(page.error()->Cause);
  });
  const bool read = write(out);
  if (!out.Flush()) {
    return PageFailure(page);
  }
  if (!read) {
    return Failure(readError());
  }
  if (!page.Close()) {
    return PageFailure(page);
  }
  return {};
}

// Writes a page to `path` through `write`, under a temporary name renamed
// into place once complete. `readError` gives the text of a failed read.
platform::Status WritePageFile(const std::string& path, std::string_view file,
                               const std::function<bool(BufferedWriter&)>& write,
                               const std::function<std::string()>& readError) {
  if (SameFile(path, std::string(file))) {
    return Failure("the page " + DisplayBytes(path) + " is the skin; no preview was written");
  }
  // A link of the page's name is replaced, not followed.
  platform::Output page(path, platform::Links::Replace);
  if (platform::Status written = WritePageInto(page, write, readError); !written) {
    return written;
  }
  // Without --force the name was free a moment ago (or held a page); a file
  // made since then is replaced as one made just after the rename would be.
  if (!page.Commit()) {
    return PageFailure(page);
  }
  return {};
}

}  // namespace

// "blue.qbsk" and "blue.QBSK" both become "blue.html"; "blue.txt" keeps its extension and becomes
// "blue.txt.html". A name that is nothing but the extension is kept whole, so "skins/.qbsk"
// becomes "skins/.qbsk.html" and not "skins/.html".
std::string PreviewFileName(std::string_view skin) {
  constexpr std::string_view Extension = ".qbsk";
  if (skin.size() > Extension.size() &&
      skin::EqualsIgnoringAsciiCase(skin.substr(skin.size() - Extension.size()), Extension)) {
    // The skin is longer than the extension here, so the index is valid.
    const char before = skin[skin.size() - Extension.size() - 1];
    if (before != '/' && before != '\\') {
      skin.remove_suffix(Extension.size());
    }
  }
  return std::string(skin) + ".html";
}

bool WritePreviewPage(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                      BufferedWriter& out, const PageOptions& options) {
  WriteHead(file, options, out);
  if (!WriteImageStyles(report, source, out)) {
    return false;
  }
  out.Write("</style>\n</head>\n<body>\n<h1>" + Text(file) + "</h1>\n");
  if (report.HasDescription) {
    out.Write("<p class=\"description\" id=\"description\">");
    if (!WriteEscaped(source, report.Description, ByteEscaper::Style::Display, out, HtmlEscape)) {
      return false;
    }
    out.Write("</p>\n");
  } else {
    out.Write("<p class=\"description none\" id=\"description\">No description</p>\n");
  }

  out.Write("<h2>Dock</h2>\n<div class=\"backdrops\">\n");
  const DockLayout dock = LayOutDock(report);
  WriteBackdrop(report, dock, "light", out);
  WriteBackdrop(report, dock, "dark", out);
  out.Write("</div>\n<h2>Elements</h2>\n<div class=\"switch\">\nBackground: ");
  out.Write(BackgroundSwitch);
  out.Write("<div class=\"grid\">\n");
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    WriteCell(report, i, out);
  }
  out.Write("</div>\n</div>\n");
  WriteConfigurationFindings(options, out);
  WriteFindings(file, report, out);
  out.Write("</body>\n</html>\n");
  return true;
}

bool IsPreviewPage(const std::string& path) {
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  // Looks at the path before opening it, as opening something like a pipe could block. A link is
  // refused even if it leads to a page, because FinalTarget then differs from the path.
  if (!info || !info->IsRegular || platform::FinalTarget(path) != path) {
    return false;
  }
  platform::Result<platform::File> page = platform::Open(path, platform::OpenMode::Read);
  if (!page) {
    return false;
  }
  std::string start(GeneratorWithin, '\0');
  const platform::Result<std::size_t> got = platform::ReadAt(
      *page, std::span(reinterpret_cast<unsigned char*>(start.data()), start.size()), 0);
  // Cuts the buffer to what was read, so a short file is not judged with padding. A failed read
  // leaves it empty, and the test below then fails.
  start.resize(got ? *got : 0);
  return start.starts_with(PageStart) && start.find(PreviewGenerator) != std::string::npos;
}

bool MayReplacePage(const std::string& path) {
  return !platform::NameExists(path) || IsPreviewPage(path);
}

platform::Status WritePreviewFile(const std::string& path, bool replace, std::string_view file,
                                  const SkinReport& report, FileSource& source,
                                  const PageOptions& options) {
  if (const platform::Status allowed = CheckOutputName(path); !allowed) {
    return allowed;
  }
  if (!replace && !MayReplacePage(path) && !SameFile(path, std::string(file))) {
    return Failure(DisplayBytes(path) + " exists; use --force to replace it");
  }
  return WritePageFile(
      path, file,
      [&](BufferedWriter& out) { return WritePreviewPage(file, report, source, out, options); },
      [&source] { return source.ErrorText(); });
}

platform::Status StagePreviewPage(platform::Output& page, std::string_view file,
                                  const SkinReport& report, FileSource& source,
                                  const PageOptions& options) {
  return WritePageInto(
      page,
      [&](BufferedWriter& out) { return WritePreviewPage(file, report, source, out, options); },
      [&source] { return source.ErrorText(); });
}

void WriteFailurePage(std::string_view file, const FailedBuild& failed, BufferedWriter& out) {
  WriteHead(file, PageOptions{.Refresh = true, .Configuration = {}, .ConfigurationFindings = {}},
            out);
  out.Write("</style>\n</head>\n<body>\n<h1>" + Text(file) + "</h1>\n");
  out.Write("<div class=\"failed\" id=\"failed\">\n<h2>The compile failed at " +
            HtmlEscape(failed.Time) + "</h2>\n<p>" + Text(file) +
            " is left as it was. Liverypress says &quot;" +
            HtmlEscape(PrintedBytes(failed.Message)) + "&quot;; what lint finds in " +
            Text(failed.Configuration) + ":</p>\n<ul class=\"findings\">\n");
  WriteLintFindings(failed.Configuration, failed.Findings, out);
  out.Write("</ul>\n</div>\n</body>\n</html>\n");
}

platform::Status WriteFailureFile(const std::string& path, std::string_view file,
                                  const FailedBuild& failed) {
  return WritePageFile(
      path, file,
      [&](BufferedWriter& out) {
        WriteFailurePage(file, failed, out);
        return true;
      },
      [] { return std::string(); });
}

}  // namespace kit
