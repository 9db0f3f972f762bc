// guide_generator: prints a generated section of docs/guide.md.
//   guide_generator findings
//   guide_generator elements EXAMPLE_FOLDER IMAGE_FOLDER_FROM_THE_GUIDE
// cmake/GuideSections.cmake puts them in the guide, or checks that they are.
// Exit status: 0 on success, 1 when the example cannot be read or the
// output written, 2 on a usage error.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "compiler/config.h"
#include "format/PngHeader.h"
#include "kit/guide.h"
#include "kit/rules.h"
#include "platform/platform.h"

namespace {

bool Fail(const std::string& text) {
  platform::WriteStandardError("guide_generator: " + text + "\n");
  return false;
}

// The example's image of each element, named by its configuration, with
// the size its PNG header gives.
bool ReadExample(const std::string& folder,
                 std::array<kit::ExampleImage, skin::SkinElementCount>& example) {
  skin::ConfigReader reader;
  const std::string config = folder + "/blue.txt";
  if (!reader.Open(config, kit::ConfigByteLimit)) {
    return Fail("cannot open " + config + ": " + reader.OpenError());
  }
  while (reader.Next()) {
    const skin::ConfigLine& line = reader.Line();
    if (line.Kind != skin::ConfigLine::LineKind::Image) {
      continue;
    }
    kit::ExampleImage& image = example[skin::ElementIndex(line.Element)];
    image.File = std::string(line.Value);
    const std::string path = folder + "/" + image.File;
    platform::Result<platform::File> file = platform::Open(path, platform::OpenMode::Read);
    if (!file) {
      return Fail("cannot open " + path + ": " + file.error().Text);
    }
    std::array<unsigned char, skin::PngHeadSize> head{};
    std::size_t filled = 0;
    while (filled < head.size()) {
      const platform::Result<std::size_t> got =
          platform::Read(*file, std::span(head).subspan(filled));
      if (!got) {
        return Fail("cannot read " + path + ": " + got.error().Text);
      }
      if (*got == 0) {
        break;
      }
      filled += *got;
    }
    const skin::PngHeader png = skin::InspectPng(std::span(head.data(), filled));
    if (png.Kind != skin::PngHeader::PngKind::Png) {
      return Fail(path + " is not a sound PNG");
    }
    image.Width = png.Width;
    image.Height = png.Height;
  }
  if (reader.ReadFailed()) {
    return Fail("cannot read " + config + ": " + reader.ReadError());
  }
  for (std::size_t i = 0; i < skin::SkinElementCount; ++i) {
    if (example[i].File.empty()) {
      return Fail(config + " names no image for " + std::string(skin::SkinElementNames[i]));
    }
  }
  return true;
}

bool Print(const std::string& text) {
  if (const platform::Status written = platform::WriteStandardOutput(text); !written) {
    return Fail("cannot write the standard output: " + written.error().Text);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view section = argc > 1 ? argv[1] : "";
  if (section == "findings" && argc == 2) {
    return Print(kit::GuideFindingsSection()) ? 0 : 1;
  }
  if (section == "elements" && argc == 4) {
    std::array<kit::ExampleImage, skin::SkinElementCount> example;
    if (!ReadExample(argv[2], example)) {
      return 1;
    }
    return Print(kit::GuideElementsSection(example, argv[3])) ? 0 : 1;
  }
  Fail("usage: guide_generator findings | elements EXAMPLE_FOLDER IMAGE_FOLDER");
  return 2;
}
