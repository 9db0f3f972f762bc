#include "kit/preview.h"

#include <algorithm>
#include <vector>

#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/report.h"
#include "platform/platform.h"

namespace kit {
namespace {

using skin::PngHeader;
using skin::SkinElement;
using skin::SkinElementCount;
using skin::SkinReport;
using skin::StringPrintf;

constexpr std::string_view PageStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n";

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
    ".dock img, .tray img { display: block; }\n"
    ".middle { display: flex; align-items: center; gap: 6px; padding: 0 6px; "
    "background-repeat: repeat-x; background-position: left bottom; }\n"
    ".item { display: flex; flex-direction: column; align-items: center; gap: 2px; }\n"
    ".tray { display: flex; flex-wrap: wrap; gap: 18px; margin-top: 20px; }\n"
    ".tray figure { margin: 0; display: flex; flex-direction: column; align-items: center; "
    "gap: 4px; font-size: 0.85em; }\n"
    ".absent { box-sizing: border-box; min-width: 48px; min-height: 48px; padding: 4px; "
    "display: flex; align-items: center; justify-content: center; text-align: center; "
    "border: 1px dashed currentColor; font-size: 0.75em; opacity: 0.8; }\n"
    ".grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(190px, 1fr)); "
    "gap: 12px; }\n"
    ".cell { margin: 0; border: 1px solid #d4d7dc; border-radius: 6px; background: #fff; "
    "overflow: hidden; }\n"
    ".checker { display: flex; align-items: center; justify-content: center; min-height: 96px; "
    "padding: 8px; overflow: auto; background: repeating-conic-gradient(#d9dcdf 0 25%, "
    "#fff 0 50%) 0 0 / 16px 16px; }\n"
    ".checker .absent { min-width: 96px; background: #fff; color: #6b6f76; }\n"
    ".cell figcaption { padding: 6px 8px; font-size: 0.85em; }\n"
    ".number { display: inline-block; min-width: 1.6em; color: #6b6f76; }\n"
    ".findings { padding-left: 1.2em; overflow-wrap: anywhere; }\n"
    ".error { color: #b3261e; }\n"
    ".warning { color: #8a5a00; }\n"
    "</style>\n";

// The icons of the dock mock-up, in two groups with Break between them.
constexpr SkinElement FirstGroup[] = {SkinElement::MyComputer, SkinElement::Folder,
                                      SkinElement::OpenFolder};
constexpr SkinElement SecondGroup[] = {SkinElement::ControlPanel, SkinElement::Recycler,
                                       SkinElement::RecyclerFull};
// The icon the Indicator is drawn under.
constexpr SkinElement MarkedIcon = SkinElement::MyComputer;
// The elements shown under the dock, each with its name.
constexpr SkinElement TrayElements[] = {SkinElement::StackOff, SkinElement::StackOn,
                                        SkinElement::Check, SkinElement::Close};

std::string_view NameOf(std::size_t element) {
  return skin::SkinElementNames[element];
}

std::string Text(std::string_view bytes) {
  return HtmlEscape(DisplayBytes(bytes));
}

// True when the element's bytes are a PNG image that may go into the page.
bool IsDrawable(const SkinReport& report, std::size_t element) {
  return report.Images[element].Present &&
         report.Images[element].Png.Kind == PngHeader::PngKind::Png;
}

// The element as an <img> at its natural size, or, when it is not a PNG
// image, an empty box that says what it is instead.
bool WriteImage(const SkinReport& report, std::size_t element, skin::ByteSource& source,
                Output& out) {
  const std::string name(NameOf(element));
  if (!IsDrawable(report, element)) {
    out.Write("<span class=\"absent\">" + name + "<br>" + ImageSummary(report, element) +
              "</span>");
    return true;
  }
  const PngHeader& png = report.Images[element].Png;
  out.Write(
      StringPrintf("<img alt=\"%s\" title=\"%s\" width=\"%u\" height=\"%u\" "
                   "src=\"data:image/png;base64,",
                   name.c_str(), name.c_str(), png.Width, png.Height));
  if (!WriteBase64(source, report.Images[element].Data, out)) {
    return false;
  }
  out.Write("\">");
  return true;
}

bool WriteIcon(const SkinReport& report, SkinElement icon, skin::ByteSource& source, Output& out) {
  out.Write("<span class=\"item\">");
  if (!WriteImage(report, skin::ElementIndex(icon), source, out)) {
    return false;
  }
  if (icon == MarkedIcon &&
      !WriteImage(report, skin::ElementIndex(SkinElement::Indicator), source, out)) {
    return false;
  }
  out.Write("</span>");
  return true;
}

// The height of the dock's strip: that of its middle image, else of an end.
std::uint32_t DockHeight(const SkinReport& report) {
  for (const SkinElement element :
       {SkinElement::MiddleBorder, SkinElement::LeftBorder, SkinElement::RightBorder}) {
    if (IsDrawable(report, skin::ElementIndex(element))) {
      return report.Images[skin::ElementIndex(element)].Png.Height;
    }
  }
  return 64;
}

// The dock and, under it, the elements that are not on it; `tone` is the
// class of the background.
bool WriteBackdrop(const SkinReport& report, std::string_view tone, skin::ByteSource& source,
                   Output& out) {
  out.Write("<div class=\"backdrop ");
  out.Write(tone);
  out.Write("\">\n<div class=\"dock\">");
  if (!WriteImage(report, skin::ElementIndex(SkinElement::LeftBorder), source, out)) {
    return false;
  }
  const std::size_t middle = skin::ElementIndex(SkinElement::MiddleBorder);
  out.Write(StringPrintf("<div class=\"middle\" style=\"height: %upx", DockHeight(report)));
  if (IsDrawable(report, middle)) {
    out.Write("; background-image: url(data:image/png;base64,");
    if (!WriteBase64(source, report.Images[middle].Data, out)) {
      return false;
    }
    out.Write(")\">");
  } else {
    out.Write("\"><span class=\"absent\">MiddleBorder<br>" + ImageSummary(report, middle) +
              "</span>");
  }
  for (const SkinElement icon : FirstGroup) {
    if (!WriteIcon(report, icon, source, out)) {
      return false;
    }
  }
  if (!WriteImage(report, skin::ElementIndex(SkinElement::Break), source, out)) {
    return false;
  }
  for (const SkinElement icon : SecondGroup) {
    if (!WriteIcon(report, icon, source, out)) {
      return false;
    }
  }
  out.Write("</div>");
  if (!WriteImage(report, skin::ElementIndex(SkinElement::RightBorder), source, out)) {
    return false;
  }
  out.Write("</div>\n<div class=\"tray\">");
  for (const SkinElement element : TrayElements) {
    out.Write("<figure>");
    if (!WriteImage(report, skin::ElementIndex(element), source, out)) {
      return false;
    }
    out.Write("<figcaption>" + std::string(skin::ElementName(element)) + "</figcaption></figure>");
  }
  out.Write("</div>\n</div>\n");
  return true;
}

// One cell of the grid: the element on a checkerboard, its number, name,
// byte size, offset and pixel size.
bool WriteCell(const SkinReport& report, std::size_t element, skin::ByteSource& source,
               Output& out) {
  out.Write(
      StringPrintf("<figure class=\"cell\" id=\"element-%zu\">\n<div class=\"checker\">", element));
  if (!WriteImage(report, element, source, out)) {
    return false;
  }
  std::string caption =
      StringPrintf("</div>\n<figcaption><span class=\"number\">%zu</span> <b>", element) +
      std::string(NameOf(element)) + "</b><br>";
  const skin::SkinEntry& entry = report.Directory[element];
  if (entry == skin::SkinEntry{}) {
    caption += "missing";
  } else {
    caption += skin::CountOf(entry.Size, "byte") + StringPrintf(" at offset %d<br>", entry.Offset);
    const PngHeader& png = report.Images[element].Png;
    caption += IsDrawable(report, element)
                   ? StringPrintf("%u &times; %u pixels", png.Width, png.Height)
                   : ImageSummary(report, element);
  }
  out.Write(caption + "</figcaption>\n</figure>\n");
  return true;
}

void WriteFindings(std::string_view file, const SkinReport& report, Output& out) {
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

}  // namespace

std::string PreviewFileName(std::string_view skin) {
  constexpr std::string_view Extension = ".qbsk";
  if (skin.size() > Extension.size() &&
      skin::EqualsIgnoringAsciiCase(skin.substr(skin.size() - Extension.size()), Extension)) {
    const char before = skin[skin.size() - Extension.size() - 1];
    if (before != '/' && before != '\\') {
      skin.remove_suffix(Extension.size());
    }
  }
  return std::string(skin) + ".html";
}

bool WritePreviewPage(std::string_view file, const SkinReport& report, skin::ByteSource& source,
                      Output& out) {
  out.Write(PageStart);
  out.Write("<meta http-equiv=\"Content-Security-Policy\" content=\"" + HtmlEscape(PreviewPolicy) +
            "\">\n");
  out.Write("<title>" + Text(file) + " - Liverykit preview</title>\n");
  out.Write(Style);
  out.Write("</head>\n<body>\n<h1>" + Text(file) + "</h1>\n");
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
  if (!WriteBackdrop(report, "light", source, out) || !WriteBackdrop(report, "dark", source, out)) {
    return false;
  }
  out.Write("</div>\n<h2>Elements</h2>\n<div class=\"grid\">\n");
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    if (!WriteCell(report, i, source, out)) {
      return false;
    }
  }
  out.Write("</div>\n");
  WriteFindings(file, report, out);
  out.Write("</body>\n</html>\n");
  return true;
}

platform::Status WritePreviewFile(const std::string& path, bool replace, std::string_view file,
                                  const SkinReport& report, FileSource& source) {
  if (const platform::Status allowed = CheckOutputName(path); !allowed) {
    return allowed;
  }
  if (SameFile(path, std::string(file))) {
    return Failure("the page " + DisplayBytes(path) + " is the skin; no preview was written");
  }
  if (!replace && platform::NameExists(path)) {
    return Failure(DisplayBytes(path) + " exists; use --force to replace it");
  }
  // A link of the page's name is replaced, not followed.
  platform::Output page(path, platform::Links::Replace);
  const auto failed = [&page] { return Failure(OutputErrorText(page), page.error()->Cause); };
  if (page.error()) {
    return failed();
  }
  Output out([&page](std::string_view bytes) {
    return page.Write(bytes) ? platform::Status() : platform::Status(page.error()->Cause);
  });
  const bool read = WritePreviewPage(file, report, source, out);
  if (!out.Flush()) {
    return failed();
  }
  if (!read) {
    return Failure(source.ErrorText());
  }
  // Without --force the name was free a moment ago; a file made since then
  // is replaced as one made just after the rename would be.
  if (!page.Commit()) {
    return failed();
  }
  return {};
}

}  // namespace kit
