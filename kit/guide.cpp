// The generated sections of the designer's guide.

#include "kit/guide.h"

#include <array>
#include <string_view>

#include "format/StringPrintf.h"
#include "kit/rules.h"
#include "kit/studio/folder.h"

namespace kit {
namespace {

using skin::SkinElementCount;
using skin::SkinElementNames;

// In the order of the elements; the preview and the studio lay the dock out
// as kit/dock.cpp does: the strip is LeftBorder, MyComputer (with the
// Indicator under it), Folder, OpenFolder, Break, ControlPanel, Recycler,
// RecyclerFull and RightBorder on MiddleBorder; StackOff, StackOn, Check
// and Close lie under it.
constexpr std::array<std::string_view, SkinElementCount> Advice = {
    "The left end of the strip, drawn at its own size and never scaled. Draw it as tall as "
    "MiddleBorder and RightBorder: the strip is as tall as its tallest border.",
    "Repeated side by side along the whole strip, behind the icons, at the strip's height: make "
    "its left and right edges meet without a seam, for the dock shows it as many times as the "
    "icons need.",
    "The right end of the strip, at its own size and never scaled; often LeftBorder mirrored. "
    "Draw it as tall as the other two borders.",
    "A narrow divider on the strip between the first group of icons (MyComputer, Folder, "
    "OpenFolder) and the second (ControlPanel, Recycler, RecyclerFull). Draw it as tall as the "
    "strip, or shorter with transparent space above and below.",
    "Not on the strip: the tick beside the chosen item of a menu the dock opens. The preview "
    "shows it under the strip, with its name.",
    "Not on the strip: the button in the corner of an open stack or menu that closes it. The "
    "preview shows it under the strip, with its name.",
    "An icon on the strip: a folder while it is open. It takes Folder's place, so draw it at "
    "Folder's size.",
    "A small mark drawn under the icon of a program that is running (in the preview, under "
    "MyComputer). Keep it small and centred, with transparency around it.",
    "A stack (a pile of items that opens from the dock) while it is closed; StackOn takes its "
    "place while it is open, so draw the two at one size. The preview shows it under the strip.",
    "A stack while it is open, in StackOff's place: draw it at StackOff's size. The preview "
    "shows it under the strip.",
    "An icon on the strip: a folder while it is closed. OpenFolder takes its place when it "
    "opens, so draw the two at one size.",
    "An icon on the strip, the first of the second group: the control panel, where settings "
    "are made.",
    "An icon on the strip, the first of the first group: the computer. In the preview the "
    "Indicator stands under it.",
    "An icon on the strip, the recycler while it is empty. RecyclerFull takes its place when "
    "something is thrown away, so draw the two at one size.",
    "An icon on the strip, the recycler with something in it, in Recycler's place: draw it at "
    "Recycler's size.",
};

std::string WhoShows(const RuleGuideEntry& entry) {
  const auto shown = [&entry](Audience audience) {
    return (entry.Audiences & static_cast<unsigned>(audience)) != 0;
  };
  std::string who = "lint and the studio";
  if (shown(Audience::WatchPage)) {
    who = "lint, the studio and watch's page";
  }
  if (shown(Audience::Compile)) {
    who += "; compile too, for a skin it builds all the same";
  }
  if (entry.ExplainsFailure) {
    who += "; it can be the reason compile gives for a failure";
  }
  return who;
}

}  // namespace

std::string_view ElementAdvice(std::size_t element) {
  return Advice[element];
}

std::string GuideElementsSection(const std::array<ExampleImage, SkinElementCount>& example,
                                 const std::string& imageFolder) {
  std::string text(GuideElementsBegin);
  text += "\n\n";
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::string name(SkinElementNames[i]);
    const ExampleImage& image = example[i];
    text += "### " + name + "\n\n";
    text += "![" + name + " in the example](" + imageFolder + "/" + image.File + ")\n\n";
    text += "**What it is:** " + std::string(ElementRole(i)) + ".\n\n";
    text += std::string(Advice[i]) + "\n\n";
    text += skin::StringPrintf("**In the example:** %u × %u pixels (`%s`).\n\n", image.Width,
                               image.Height, image.File.c_str());
  }
  return text + std::string(GuideElementsEnd) + "\n";
}

std::string GuideFindingsSection() {
  std::string text(GuideFindingsBegin);
  text += "\n\n";
  for (const RuleGuideEntry& entry : RuleGuideEntries()) {
    text += "### " + std::string(entry.Title) + "\n\n";
    text += "`" + std::string(entry.Id) + "` · " + LevelName(entry.Kind) + " · shown by " +
            WhoShows(entry) + "\n\n";
    text += "**What to do:** " + std::string(entry.Advice) + "\n\n";
  }
  return text + std::string(GuideFindingsEnd) + "\n";
}

}  // namespace kit
