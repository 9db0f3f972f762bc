// guide_generator: prints a generated section of docs/guide.md.
//   guide_generator findings
//   guide_generator elements EXAMPLE_FOLDER IMAGE_FOLDER_FROM_THE_GUIDE
// cmake/GuideSections.cmake puts them in the guide, or checks that they are.
// Exit status: 0 on success, 1 when the example cannot be read or the
// output written, 2 on a usage error.

#include <array>
#include <string>
#include <string_view>

#include "kit/example.h"
#include "kit/guide.h"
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
  platform::Result<std::array<kit::ExampleImage, skin::SkinElementCount>> images =
      kit::ExampleImages(folder);
  if (!images) {
    return Fail(images.error().Text);
  }
  for (std::size_t i = 0; i < skin::SkinElementCount; ++i) {
    const kit::ExampleImage& image = (*images)[i];
    if (image.File.empty()) {
      return Fail(folder + " names no image for " + std::string(skin::SkinElementNames[i]));
    }
    if (image.Width == 0) {
      return Fail(folder + "/" + image.File + " is not a sound PNG");
    }
  }
  example = *images;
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
