#include "kit/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/report.h"
#include "tests/skin_builder.h"

namespace kit {
namespace {

using testing_support::BuildSkin;
using testing_support::PngBytes;
using testing_support::PngHeaderBytes;
using testing_support::StoredImage;

// Element i is a PNG of i+1 by 2*(i+1) pixels.
std::vector<StoredImage> Images() {
  std::vector<StoredImage> stored;
  for (int i = 0; i < 15; ++i) {
    // Position and element number agree here, so a test can reach element 12 as stored[12] until
    // it erases an entry. Each image has its own size and trailing text, which lets a count of its
    // base64 single out one element.
    stored.push_back({i, PngHeaderBytes(i + 1, 2 * (i + 1), "pixels of " + std::to_string(i))});
  }
  return stored;
}

// A rendered page and the outcome of writing it. The lookups search `text` alone, so a page that
// was cut short can be searched too.
struct Page {
  bool read = false;
  std::string text;
  std::size_t largestWrite = 0;  // the most bytes handed on in one write

  // What lies between `start` and the next `end`, or "" when `start` is absent.
  std::string Between(std::string_view start, std::string_view end) const {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) {
      return "";
    }
    const std::size_t begin = from + start.size();
    // When `end` is absent, find gives npos and the length becomes huge, so substr returns
    // everything up to the end of the text.
    return text.substr(begin, text.find(end, begin) - begin);
  }
  // The result starts inside the figure's opening tag, just after its id, and runs through image
  // and caption. The closing quote in the search keeps element-1 from matching element-10.
  std::string Cell(int element) const {
    return Between("id=\"element-" + std::to_string(element) + "\"", "</figure>");
  }
};

struct PageOfOptions {
  // The whole-file checks of the images, as preview and watch make them.
  bool CheckImages = false;
};

// The report of `skinBytes` with the whole-file checks of its images.
skin::SkinReport CheckedReportOf(const std::string& skinBytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(skinBytes.data());
  skin::MemorySource source(std::span(data, skinBytes.size()));
  skin::SkinReport report = skin::ReadSkin(source);
  EXPECT_TRUE(skin::CheckSkinImages(source, &report));
  return report;
}

Page PageOf(const std::string& skinBytes, std::string_view file = "s.qbsk",
            PageOfOptions options = {}) {
  Page page;
  const auto* data = reinterpret_cast<const unsigned char*>(skinBytes.data());
  skin::MemorySource source(std::span(data, skinBytes.size()));
  const skin::SkinReport report =
      options.CheckImages ? CheckedReportOf(skinBytes) : skin::ReadSkin(source);
  BufferedWriter out([&page](std::string_view bytes) {
    page.text.append(bytes);
    page.largestWrite = std::max(page.largestWrite, bytes.size());
    return platform::Status();
  });
  page.read = WritePreviewPage(file, report, source, out);
  EXPECT_TRUE(out.Flush());
  return page;
}

// Counts matches that overlap as well, since the search resumes one character after the last hit:
// "aa" occurs twice in "aaa". It is not skin::CountOf, which words a number for display and is
// called with its namespace below.
std::size_t CountOf(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(PreviewTest, HostileDescriptionsAndNamesAreShownAsText) {
  // Each pair is the raw bytes and the text the page must show for them. The length 9 keeps the
  // NUL inside the string, where a plain literal would end at it. Bytes that are not valid UTF-8,
  // such as FF or a C3 followed by "(", appear as \xFF and \xC3, while the valid pair C3 A9 passes
  // through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"</title><img src=x onerror=alert(1)>", "&lt;/title&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"\"quoted\" 'single' & &amp;", "&quot;quoted&quot; &#39;single&#39; &amp; &amp;amp;"},
      {std::string("zero\0byte", 9), "zero\\x00byte"},
      {"bad \xFF\xC3( utf-8 caf\xC3\xA9", "bad \\xFF\\xC3( utf-8 caf\xC3\xA9"},
      {"--></p><style>*{display:none}</style>",
       "--&gt;&lt;/p&gt;&lt;style&gt;*{display:none}&lt;/style&gt;"},
  };
  for (const auto& [description, shown] : cases) {
    SCOPED_TRACE(testing::PrintToString(description));
    // The same string serves as description and as file name, so one page covers the paragraph,
    // the title and the heading.
    const Page page = PageOf(BuildSkin(Images(), description), description);
    ASSERT_TRUE(page.read);
    EXPECT_EQ(page.Between("<p class=\"description\" id=\"description\">", "</p>"), shown);
    EXPECT_EQ(page.Between("<title>", "</title>"), shown + " - Liverykit preview");
    EXPECT_EQ(page.Between("<h1>", "</h1>"), shown);
    // The page's own tags account for the single <style> and <title>; a higher count would mean
    // that markup from the input got through.
    EXPECT_EQ(CountOf(page.text, "<script"), 0u);
    EXPECT_EQ(CountOf(page.text, "<style>"), 1u);
    EXPECT_EQ(CountOf(page.text, "<title>"), 1u);
  }
}

TEST(PreviewTest, PageStartsWithItsMarkAndPolicyAndHasNoScriptOrLink) {
  const Page page = PageOf(BuildSkin(Images(), "Blue"));
  ASSERT_TRUE(page.read);
  // Comparing the whole text before <title> fixes the order as well: charset, generator mark, then
  // policy. The policy's single quotes appear as &#39; because it sits in an attribute, where a
  // browser decodes them again.
  EXPECT_EQ(page.text.substr(0, page.text.find("<title>")),
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"generator\" content=\"Liverykit preview\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src &#39;none&#39;; "
            "img-src data:; style-src &#39;unsafe-inline&#39;; form-action &#39;none&#39;\">\n");
  // The colon in "http:" matters, as the policy's own http-equiv attribute would match a bare
  // "http". "refresh" must be absent because PageOf uses the default options.
  for (const std::string_view part :
       {"<script", "<link", "<a ", "<form", "http:", "https:", "refresh"}) {
    EXPECT_EQ(CountOf(page.text, part), 0u) << part;
  }
  EXPECT_EQ(page.Between("<p class=\"description\" id=\"description\">", "</p>"), "Blue");
  // The two closing lines are eight characters each, newline included, hence 16.
  EXPECT_EQ(page.text.substr(page.text.size() - 16), "</body>\n</html>\n");
}

// A page of watch reloads itself, and adds nothing else.
TEST(PreviewTest, AWatchPageRefreshesItselfEverySecond) {
  const std::string bytes = BuildSkin(Images(), "Blue");
  const Page plain = PageOf(bytes);
  Page refreshing;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  skin::MemorySource source(std::span(data, bytes.size()));
  BufferedWriter out([&refreshing](std::string_view piece) {
    refreshing.text.append(piece);
    return platform::Status();
  });
  ASSERT_TRUE(
      WritePreviewPage("s.qbsk", skin::ReadSkin(source), source, out,
                       {.Refresh = true, .Configuration = {}, .ConfigurationFindings = {}}));
  ASSERT_TRUE(out.Flush());
  const std::string refresh = "<meta http-equiv=\"refresh\" content=\"1\">\n";
  const std::size_t at = refreshing.text.find(refresh);
  ASSERT_LT(at, refreshing.text.find("<title>"));
  EXPECT_EQ(refreshing.text.substr(0, at) + refreshing.text.substr(at + refresh.size()),
            plain.text);
}

TEST(PreviewTest, EachImageIsEmbeddedOnceAndDrawnAtItsNaturalSize) {
  std::vector<StoredImage> stored = Images();
  // Larger than the pieces the image is read in, and not a multiple of 3.
  stored[12].bytes = PngHeaderBytes(48, 40, std::string(200001, '\x7F'));
  const Page page = PageOf(BuildSkin(stored, ""));
  ASSERT_TRUE(page.read);
  // One rule in the style holds the bytes...
  EXPECT_EQ(CountOf(page.text, Base64(stored[12].bytes)), 1u);
  EXPECT_NE(page.Between("<style>", "</style>")
                .find(".image-12 { background-image: url(data:image/png;base64," +
                      Base64(stored[12].bytes) + ") }\n"),
            std::string::npos);
  // ...which the grid, at the natural size, and both docks draw.
  EXPECT_NE(page.Cell(12).find("<span class=\"image image-12\" role=\"img\" "
                               "aria-label=\"MyComputer\" title=\"MyComputer\" "
                               "style=\"width: 48px; height: 40px\"></span>"),
            std::string::npos);
  // One in the grid and one on each of the two docks.
  EXPECT_EQ(CountOf(page.text, "<span class=\"image image-12\""), 3u);
  // The PNG signature and IHDR chunk take 8 + 25 = 33 bytes, and the 200001 bytes added after them
  // make 200034.
  EXPECT_NE(page.Cell(12).find("MyComputer</b><br>200034 bytes at offset "), std::string::npos);
  EXPECT_NE(page.Cell(12).find("48 &times; 40 pixels"), std::string::npos);
  // The middle of the dock repeats its image as a background.
  EXPECT_EQ(CountOf(page.text, "<div class=\"middle image-1\""), 2u);
  for (std::size_t element = 0; element < 15; ++element) {
    // Checks the whole page, so an image repeated in the grid or on a dock as a second data: URI
    // would fail here too.
    EXPECT_EQ(CountOf(page.text, Base64(stored[element].bytes)), 1u) << element;
  }
  // Fifteen in the grid; on each dock all but MiddleBorder.
  EXPECT_EQ(CountOf(page.text, "role=\"img\""), 15u + 2 * 14u);
  EXPECT_EQ(page.Between("<p class=\"description none\" id=\"description\">", "</p>"),
            "No description");
}

// Two entries that share their bytes share one rule.
TEST(PreviewTest, ElementsThatShareTheirBytesShareTheirRule) {
  // Entries are ten bytes each from byte 38, with Size and Offset in the last eight. Entry 13's
  // pair is at 38 + 130 + 2 = 170 and is copied over entry 14's at 180, so both entries name the
  // same range while entry 14 keeps its first two bytes.
  std::string bytes = BuildSkin(Images(), "");
  const std::string recycler = bytes.substr(38 + 10 * 13 + 2, 8);  // Size and Offset
  bytes.replace(38 + 10 * 14 + 2, 8, recycler);                    // RecyclerFull's
  const Page page = PageOf(bytes);
  ASSERT_TRUE(page.read);
  EXPECT_NE(page.text.find(".image-13, .image-14 { background-image: url(data:image/png;base64," +
                           Base64(Images()[13].bytes) + ") }\n"),
            std::string::npos);
  EXPECT_EQ(CountOf(page.text, Base64(Images()[13].bytes)), 1u);
  // Image 14's own bytes are still in the skin, but no entry points to them any more, so they must
  // not reach the page.
  EXPECT_EQ(CountOf(page.text, Base64(Images()[14].bytes)), 0u);
}

// An element taller than the dock's tallest border is scaled down to it on
// the dock; the grid gives its true size and the scale.
TEST(PreviewTest, ElementsTallerThanTheDockAreScaledDownOnIt) {
  // The borders are 64, 48 and 50 pixels high, so the dock is 64 high. MyComputer, 20 by 300,
  // shrinks by 64/300: its width becomes 20 * 64 / 300 = 4.27, shown as 4px, and the scale of 21.3
  // % is shown as 21 %. The elements left as Images() made them are at most 30 high and fit.
  std::vector<StoredImage> stored = Images();
  stored[0].bytes = PngHeaderBytes(16, 64);    // LeftBorder
  stored[1].bytes = PngHeaderBytes(64, 48);    // MiddleBorder
  stored[2].bytes = PngHeaderBytes(16, 50);    // RightBorder
  stored[12].bytes = PngHeaderBytes(20, 300);  // MyComputer
  stored[7].bytes = PngHeaderBytes(10, 10);    // Indicator
  const Page page = PageOf(BuildSkin(stored, ""));
  ASSERT_TRUE(page.read);
  const std::string onDock =
      "<span class=\"image image-12\" role=\"img\" aria-label=\"MyComputer\" "
      "title=\"MyComputer\" style=\"width: 4px; height: 64px\"></span>";
  EXPECT_EQ(CountOf(page.text, onDock), 2u);
  EXPECT_NE(page.Cell(12).find("style=\"width: 20px; height: 300px\""), std::string::npos);
  EXPECT_NE(page.Cell(12).find("20 &times; 300 pixels<br>shown at 21 % on the dock"),
            std::string::npos);
  // The borders and what fits keep their size, and say nothing of a scale.
  EXPECT_EQ(CountOf(page.text, "<div class=\"middle image-1\" style=\"height: 64px\">"), 2u);
  // Indicator at its own size: once in the grid and once on each dock. No other element here is 10
  // by 10.
  EXPECT_EQ(CountOf(page.text, "style=\"width: 10px; height: 10px\""), 3u);
  EXPECT_EQ(CountOf(page.text, "shown at"), 1u);
  for (const int element : {0, 1, 2, 7}) {
    EXPECT_EQ(page.Cell(element).find("shown at"), std::string::npos) << element;
  }
}

// The grid's background switches between a checkerboard, light and dark
// with radio inputs the style reads; each element has an outline.
TEST(PreviewTest, TheGridsBackgroundSwitchesWithoutAScript) {
  // The switch works through CSS alone: a checked radio input restyles the grid, and each label's
  // `for` must match an input's id so that a click on the label selects it.
  const Page page = PageOf(BuildSkin(Images(), ""));
  ASSERT_TRUE(page.read);
  const std::string controls = page.Between("<div class=\"switch\">", "<div class=\"grid\">");
  for (const std::string tone : {"checker", "light", "dark"}) {
    EXPECT_NE(
        controls.find("<input type=\"radio\" name=\"background\" id=\"background-" + tone + "\""),
        std::string::npos)
        << tone;
    EXPECT_NE(controls.find("<label for=\"background-" + tone + "\">"), std::string::npos) << tone;
  }
  // The checkerboard is the background a reader sees first.
  EXPECT_NE(controls.find("id=\"background-checker\" checked>"), std::string::npos);
  const std::string style = page.Between("<style>", "</style>");
  // The ~ combinator reaches only later siblings, so the inputs must stay before the grid and
  // under the same parent for this rule to apply.
  EXPECT_NE(style.find("#background-dark:checked ~ .grid .checker { background: #1f2228; }"),
            std::string::npos);
  EXPECT_NE(style.find(".checker .image { outline: 1px dashed"), std::string::npos);
}

// What the page cannot draw is a label in its place, on both docks and in
// its cell: its name and what is wrong, in words; the cell gives what could
// be read (a size only from a sound header) and the finding's words.
TEST(PreviewTest, WhatThePageCannotDrawIsLabelledInItsPlace) {
  // Every other element a sound PNG, which the page draws.
  std::vector<StoredImage> stored;
  for (int i = 0; i < 15; ++i) {
    stored.push_back({i, PngBytes(i + 1, 2 * (i + 1))});
  }
  const std::string notPng = "<script>alert('not a PNG')</script>";
  const std::string damagedBody = PngHeaderBytes(30, 20, "not a chunk");
  stored[4].bytes = notPng;                             // Check
  stored[1].bytes = "\x89PNG\r\n\x1A\n but no header";  // MiddleBorder
  stored[10].bytes = damagedBody;                       // Folder
  stored.erase(stored.begin() + 3);                     // Break
  std::string bytes = BuildSkin(stored, "");
  bytes[38 + 10 * 9 + 2] = 0;  // StackOn's Size 0: an invalid entry
  bytes[38 + 10 * 9 + 3] = 0;
  const Page page = PageOf(bytes, "s.qbsk", {.CheckImages = true});
  ASSERT_TRUE(page.read);
  const skin::SkinReport report = CheckedReportOf(bytes);
  const auto label = [&](int element, const std::string& state, const std::string& words,
                         const std::string& size = "") {
    const std::string name = testing_support::ElementNames[element];
    return "<span class=\"absent " + state + "\" title=\"" + name + ": " +
           HtmlEscape(ImageDetail(report, element)) + "\"" + size + "><b>" + name +
           "</b><span class=\"state\">" + words + "</span></span>";
  };
  const std::string folderDamage = skin::DamagedPngFindingText(report.Images[10].Png.Damage);
  ASSERT_NE(report.Images[10].Png.Damage, "");
  ASSERT_NE(report.Images[1].Png.Damage, "");
  const struct {
    int element;
    std::string onDock;  // the label on each dock
    std::string inCell;  // the label in the cell
    std::string caption;
  } cases[] = {
      {3, label(3, "missing", "missing"), label(3, "missing", "missing"),
       "<b>Break</b><br>missing</figcaption>"},
      {4, label(4, "not-png", "not PNG"), label(4, "not-png", "not PNG"),
       "<b>Check</b><br>35 bytes at offset "},
      {1, label(1, "damaged", "damaged PNG"), label(1, "damaged", "damaged PNG"),
       "<br>" + HtmlEscape(skin::DamagedPngFindingText(report.Images[1].Png.Damage)) +
           "</figcaption>"},
      // Its header is sound: the label takes the place it gives, scaled
      // down on the dock as the image would be.
      {10, label(10, "damaged", "damaged PNG", " style=\"min-width: 9px; min-height: 6px\""),
       label(10, "damaged", "damaged PNG", " style=\"min-width: 30px; min-height: 20px\""),
       "<br>30 &times; 20 pixels by its header<br>" + HtmlEscape(folderDamage) + "</figcaption>"},
      {9, label(9, "invalid", "invalid entry"), label(9, "invalid", "invalid entry"),
       "<b>StackOn</b><br>0 bytes at offset "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const std::string cell = page.Cell(c.element);
    EXPECT_EQ(cell.find("role=\"img\""), std::string::npos);
    EXPECT_EQ(cell.find("shown at"), std::string::npos);
    EXPECT_NE(cell.find("<div class=\"checker\">" + c.inCell + "</div>"), std::string::npos)
        << cell;
    EXPECT_NE(cell.find(c.caption), std::string::npos) << cell;
    EXPECT_EQ(CountOf(page.text, skin::StringPrintf("image image-%d\"", c.element)), 0u);
    // On both docks, in the image's place.
    EXPECT_EQ(CountOf(page.Between("<h2>Dock</h2>", "<h2>Elements</h2>"), c.onDock), 2u);
  }
  EXPECT_EQ(CountOf(page.Cell(4), "<br>not PNG</figcaption>"), 1u);
  EXPECT_EQ(CountOf(page.Cell(10), "pixels"), 1u);
  // Folder's label stands where its image would, after OpenFolder's, and
  // MiddleBorder's in the strip before the icons.
  const std::string dock = page.Between("<div class=\"backdrop light\">", "<div class=\"tray\">");
  const std::string folder = cases[3].onDock;
  ASSERT_NE(dock.find(folder), std::string::npos);
  EXPECT_LT(dock.find(label(1, "damaged", "damaged PNG")), dock.find("image image-12\""));
  EXPECT_LT(dock.find("image image-12\""), dock.find(folder));
  EXPECT_LT(dock.find(folder), dock.find("image image-6\""));
  EXPECT_LT(dock.find("image image-6\""), dock.find(label(3, "missing", "missing")));
  EXPECT_LT(dock.find(label(3, "missing", "missing")), dock.find("image image-11\""));
  // What cannot be drawn is not embedded either.
  for (const std::string& unshown : {notPng, damagedBody}) {
    EXPECT_EQ(CountOf(page.text, Base64(unshown)), 0u);
  }
  EXPECT_EQ(CountOf(page.text, Base64(stored[11].bytes)), 1u);  // MyComputer
  EXPECT_EQ(CountOf(page.text, "<script"), 0u);
  // Ten drawn in the grid; on each dock ten too, MiddleBorder being the strip.
  EXPECT_EQ(CountOf(page.text, "role=\"img\""), 10u + 2 * 10u);
  // The label carries its own colours, and says what it is in words.
  const std::string style = page.Between("<style>", "</style>");
  EXPECT_NE(style.find(".absent { "), std::string::npos);
  EXPECT_NE(style.find("color: #1d1f22; background: #fff;"), std::string::npos);
}

TEST(PreviewTest, FindingsComeErrorsFirstAsCheckWritesThem) {
  std::vector<StoredImage> stored = Images();
  stored.erase(stored.begin() + 7);  // an error: Indicator missing
  std::string bytes = BuildSkin(stored, "");
  bytes[38 + 10 * 9 + 2] = 0;  // an error: StackOn's Size 0
  bytes[38 + 10 * 9 + 3] = 0;
  const Page page = PageOf(bytes, "odd <name>.qbsk");
  ASSERT_TRUE(page.read);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const skin::SkinReport report = skin::ReadSkin(std::span(data, bytes.size()));
  ASSERT_EQ(report.Findings.back().Level, skin::Severity::Warning);  // the unreferenced bytes
  std::string errors;
  std::string warnings;
  for (const skin::Finding& finding : report.Findings) {
    const bool error = finding.Level == skin::Severity::Error;
    (error ? errors : warnings) += (error ? "<li class=\"error\">" : "<li class=\"warning\">") +
                                   HtmlEscape(FindingLine("odd <name>.qbsk", finding)) + "</li>\n";
  }
  EXPECT_EQ(page.Between("<h2>Findings: ", "</h2>"),
            skin::CountOf(report.Count(skin::Severity::Error), "error") + ", " +
                skin::CountOf(report.Count(skin::Severity::Warning), "warning"));
  EXPECT_EQ(page.Between("<ul class=\"findings\">\n", "</ul>"), errors + warnings);
  EXPECT_NE(errors.find("filled entry has Size 0"), std::string::npos);
  EXPECT_NE(errors.find("element missing"), std::string::npos);
  EXPECT_NE(warnings.find("referred to by no entry"), std::string::npos);
  EXPECT_EQ(page.Cell(9).find("role=\"img\""), std::string::npos);

  EXPECT_EQ(PageOf(BuildSkin(Images(), "")).Between("<h2>Findings: ", "</p>"),
            "0 errors, 0 warnings</h2>\n<p>s.qbsk: ok");
}

// A description of 1 MiB that escapes to six times its size is handed on
// in pieces, never as one string.
TEST(PreviewTest, LongDescriptionIsWrittenInPieces) {
  // 1048576 quotes, each written as the six characters &quot;, give 6291456 characters on the
  // page.
  const std::string description(1 << 20, '"');
  const Page page = PageOf(BuildSkin(Images(), description));
  ASSERT_TRUE(page.read);
  std::string shown;
  for (std::size_t i = 0; i < description.size(); ++i) {
    shown += "&quot;";
  }
  EXPECT_EQ(page.Between("<p class=\"description\" id=\"description\">", "</p>"), shown);
  // Measures what Output hands to its sink, so a page gathered into one string and passed on whole
  // would fail.
  EXPECT_LT(page.largestWrite, std::size_t{1} << 20);
}

// A source that fails past its first `good` bytes.
class FailingSource final : public skin::ByteSource {
 public:
  // The span does not own the bytes, so `bytes` must outlive the source.
  FailingSource(const std::string& bytes, std::int64_t good)
      : inner_(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())),
        good_(good) {}
  // Reports the full size, so the skin looks complete and the failure shows only when a read goes
  // too far.
  std::int64_t Size() const override { return inner_.Size(); }
  bool ReadAt(std::int64_t offset, std::span<unsigned char> out) override {
    // A read succeeds only if it ends at or before `good_`; one that crosses it fails as a whole.
    // With 400 good bytes, ten bytes at 390 can be read and ten at 391 cannot.
    return offset + static_cast<std::int64_t>(out.size()) <= good_ && inner_.ReadAt(offset, out);
  }

 private:
  skin::MemorySource inner_;
  std::int64_t good_;
};

TEST(PreviewTest, AFailedReadCutsThePageShort) {
  const std::string bytes = BuildSkin(Images(), "Blue");
  for (const std::int64_t good : {std::int64_t{400}, static_cast<std::int64_t>(bytes.size()) - 2}) {
    FailingSource source(bytes, good);
    const skin::SkinReport report = skin::ReadSkin(source);
    std::string text;
    BufferedWriter out([&text](std::string_view piece) {
      text.append(piece);
      return platform::Status();
    });
    EXPECT_FALSE(WritePreviewPage("s.qbsk", report, source, out));
    out.Flush();
    EXPECT_EQ(text.find("</html>"), std::string::npos);
  }
}

// The page of a failed compile under watch: the time, Liverypress's message
// and lint's findings in place of the dock, as text, and the refresh.
TEST(PreviewTest, AFailedCompileShowsLintsFindingsInPlaceOfTheDock) {
  const FailedBuild failed = {
      "skins/<red>.txt",
      "09:05:07",
      "Error parse in 7 line",
      {{7, LintLevel::Error, "'Chek' is not a setting; did you mean 'Check'?"},
       {0, LintLevel::Warning, "no Description line"}},
  };
  std::string text;
  BufferedWriter out([&text](std::string_view piece) {
    text.append(piece);
    return platform::Status();
  });
  WriteFailurePage("red.qbsk", failed, out);
  ASSERT_TRUE(out.Flush());
  Page page{true, text};
  EXPECT_TRUE(
      text.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
                       "charset=\"utf-8\">\n<meta name=\"generator\" content=\"Liverykit "
                       "preview\">\n"));
  EXPECT_EQ(CountOf(text, "<meta http-equiv=\"refresh\" content=\"1\">\n"), 1u);
  EXPECT_EQ(page.Between("<div class=\"failed\" id=\"failed\">\n", "</div>"),
            "<h2>The compile failed at 09:05:07</h2>\n"
            "<p>red.qbsk is left as it was. Liverypress says &quot;Error parse in 7 line&quot;; "
            "what lint finds in skins/&lt;red&gt;.txt:</p>\n"
            "<ul class=\"findings\">\n"
            "<li class=\"error\">skins/&lt;red&gt;.txt:7: error: &#39;Chek&#39; is not a "
            "setting; did you mean &#39;Check&#39;?</li>\n"
            "<li class=\"warning\">skins/&lt;red&gt;.txt: warning: no Description line</li>\n"
            "</ul>\n");
  for (const std::string_view part : {"<script", "class=\"dock\"", "class=\"grid\""}) {
    EXPECT_EQ(CountOf(text, part), 0u) << part;
  }
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));
}

TEST(PreviewTest, PageNameReplacesTheSkinExtension) {
  // Only one final extension is replaced, so a.qbsk.qbsk keeps its first. A name that is nothing
  // but the extension keeps it and gains .html, also after a directory, since dropping it would
  // leave no name.
  const std::pair<std::string, std::string> cases[] = {
      {"blue.qbsk", "blue.html"},      {"build/blue.QBSK", "build/blue.html"},
      {"blue", "blue.html"},           {"blue.skin", "blue.skin.html"},
      {"dir/.qbsk", "dir/.qbsk.html"}, {".qbsk", ".qbsk.html"},
      {"a.qbsk.qbsk", "a.qbsk.html"},
  };
  for (const auto& [skinName, pageName] : cases) {
    EXPECT_EQ(PreviewFileName(skinName), pageName) << skinName;
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// Preview and watch write over nothing but a page of theirs.
TEST(PreviewTest, OnlyAFreeNameOrAPageOfPreviewMayBeReplaced) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "may_replace";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "folder.html");
  const std::string page = PageOf(BuildSkin(Images(), "")).text;
  const auto write = [&folder](const char* name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  write("page.html", page);
  write("notes.html", "my notes");
  write("marked.html", "<p>My notes</p>\n" + std::string(PreviewGenerator) + "\n");
  write("empty.html", "");
  write("cut.html", page.substr(0, 20));
  struct Case {
    const char* Name;
    bool May;
  };
  std::vector<Case> cases = {
      {"free.html", true},   {"page.html", true}, {"notes.html", false},  {"marked.html", false},
      {"empty.html", false}, {"cut.html", false}, {"folder.html", false},
  };
  // A link is replaced, not followed: even one to a page is not a page.
  std::error_code linked;
  std::filesystem::create_symlink("page.html", folder / "link.html", linked);
  if (!linked) {
    cases.push_back({"link.html", false});
  }
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(MayReplacePage((folder / test.Name).string()), test.May);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kit
