#include "kit/dock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/ByteSource.h"
#include "format/PngCheck.h"
#include "tests/skin_builder.h"

namespace kit {
namespace {

using testing_support::BuildSkin;
using testing_support::PngHeaderBytes;
using testing_support::StoredImage;

constexpr int LeftBorder = 0, MiddleBorder = 1, RightBorder = 2, Break = 3, Check = 4, Close = 5,
              OpenFolder = 6, Indicator = 7, StackOff = 8, StackOn = 9, Folder = 10,
              ControlPanel = 11, MyComputer = 12, Recycler = 13, RecyclerFull = 14;

// The report of a skin whose elements hold these bytes ("" for a missing
// one); the report points into `skin`, which the caller keeps.
skin::SkinReport ReportOf(const std::vector<std::string>& images, std::string& skin) {
  std::vector<StoredImage> stored;
  for (int element = 0; element < static_cast<int>(images.size()); ++element) {
    if (!images[element].empty()) {
      stored.push_back({element, images[element]});
    }
  }
  skin = BuildSkin(stored, "");
  skin::MemorySource source(
      std::span(reinterpret_cast<const unsigned char*>(skin.data()), skin.size()));
  return skin::ReadSkin(source);
}

// Every element a 1 by 1 PNG but those given.
std::vector<std::string> Images(std::initializer_list<std::pair<int, std::string>> given) {
  std::vector<std::string> images(15, PngHeaderBytes(1, 1));
  for (const auto& [element, bytes] : given) {
    images[element] = bytes;
  }
  return images;
}

TEST(DockTest, TheStripIsAsHighAsItsTallestDrawableBorder) {
  struct Case {
    std::string Name;
    std::vector<std::string> Images;
    std::uint32_t Height;
  };
  const std::string notPng = "not a PNG at all";
  const Case cases[] = {
      {"middle tallest",
       Images({{LeftBorder, PngHeaderBytes(4, 20)},
               {MiddleBorder, PngHeaderBytes(4, 30)},
               {RightBorder, PngHeaderBytes(4, 10)}}),
       30},
      {"right tallest", Images({{RightBorder, PngHeaderBytes(4, 40)}}), 40},
      // An icon never sets the height, however tall.
      {"tall icon", Images({{MyComputer, PngHeaderBytes(4, 500)}}), 1},
      {"a border that is no PNG counts for nothing",
       Images({{LeftBorder, PngHeaderBytes(4, 20)}, {MiddleBorder, notPng}}), 20},
      {"no drawable border",
       Images({{LeftBorder, notPng}, {MiddleBorder, ""}, {RightBorder, notPng}}), 64},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    std::string skin;
    const skin::SkinReport report = ReportOf(test.Images, skin);
    EXPECT_EQ(LayOutDock(report).Height, test.Height);
  }
}

// On a strip 10 pixels high: what is taller is scaled down to it, rounded
// to the nearest pixel and percent, never to nothing; the rest keeps its size.
TEST(DockTest, WhatIsTallerThanTheStripIsScaledDownToIt) {
  struct Case {
    int Element;
    std::uint32_t Width, Height;
    std::uint64_t DrawnWidth, DrawnHeight;
    std::uint32_t Scale;
  };
  const Case cases[] = {
      {MyComputer, 20, 40, 5, 10, 25},     {Folder, 3, 4, 3, 4, 100},
      {Recycler, 3, 20, 2, 10, 50},        {ControlPanel, 1, 1000, 1, 10, 1},
      {RecyclerFull, 7, 100000, 1, 10, 1}, {OpenFolder, 30, 10, 30, 10, 100},
      {Break, 5, 30, 2, 10, 33},           {Indicator, 8, 16, 5, 10, 63},
      {StackOn, 9, 9, 9, 9, 100},          {Close, 40, 60, 7, 10, 17},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing_support::ElementNames[test.Element]);
    std::string skin;
    const skin::SkinReport report =
        ReportOf(Images({{LeftBorder, PngHeaderBytes(2, 10)},
                         {test.Element, PngHeaderBytes(test.Width, test.Height)}}),
                 skin);
    const DockLayout dock = LayOutDock(report);
    ASSERT_EQ(dock.Height, 10u);
    std::optional<DockImage> drawn;
    for (const DockItem& item : dock.Items) {
      drawn = item.Image.Element == static_cast<std::size_t>(test.Element) ? item.Image : drawn;
      if (item.Indicator && item.Indicator->Element == static_cast<std::size_t>(test.Element)) {
        drawn = item.Indicator;
      }
    }
    for (const DockImage& image : dock.Tray) {
      drawn = image.Element == static_cast<std::size_t>(test.Element) ? image : drawn;
    }
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->Width, test.DrawnWidth);
    EXPECT_EQ(drawn->Height, test.DrawnHeight);
    EXPECT_EQ(DockScale(report, test.Element), test.Scale);
  }
}

TEST(DockTest, EachElementHasItsPlace) {
  std::string skin;
  const skin::SkinReport report = ReportOf(
      Images({{MiddleBorder, PngHeaderBytes(6, 12)}, {Check, "no PNG"}, {Folder, ""}}), skin);
  const DockLayout dock = LayOutDock(report);
  EXPECT_EQ(dock.LeftBorder, (DockImage{LeftBorder, 1, 1}));
  EXPECT_EQ(dock.Middle, static_cast<std::size_t>(MiddleBorder));
  EXPECT_EQ(dock.RightBorder, (DockImage{RightBorder, 1, 1}));
  // What is not drawable keeps its place, with no size.
  const DockItem items[] = {
      {{MyComputer, 1, 1}, true, DockImage{Indicator, 1, 1}},
      {{Folder, 0, 0}, true, std::nullopt},
      {{OpenFolder, 1, 1}, true, std::nullopt},
      {{Break, 1, 1}, false, std::nullopt},
      {{ControlPanel, 1, 1}, true, std::nullopt},
      {{Recycler, 1, 1}, true, std::nullopt},
      {{RecyclerFull, 1, 1}, true, std::nullopt},
  };
  EXPECT_TRUE(std::equal(dock.Items.begin(), dock.Items.end(), std::begin(items), std::end(items)));
  const DockImage tray[] = {{StackOff, 1, 1}, {StackOn, 1, 1}, {Check, 0, 0}, {Close, 1, 1}};
  EXPECT_TRUE(std::equal(dock.Tray.begin(), dock.Tray.end(), std::begin(tray), std::end(tray)));
  EXPECT_FALSE(IsDrawable(report, Check));
  EXPECT_FALSE(IsDrawable(report, Folder));
  EXPECT_TRUE(IsDrawable(report, MiddleBorder));
}

// An image damaged after a sound header is not drawable, but keeps the
// place and size its header gives: a border of it still sets the strip's
// height, and an icon of it is scaled as its image would be.
TEST(DockTest, AnImageDamagedAfterASoundHeaderKeepsItsPlace) {
  std::string skin;
  skin::SkinReport report = ReportOf(Images({{LeftBorder, testing_support::PngBytes(4, 20)},
                                             {RightBorder, PngHeaderBytes(4, 30, "cut short")},
                                             {Folder, PngHeaderBytes(10, 60, "cut short")},
                                             {Check, "\x89PNG\r\n\x1A\n and no header"}}),
                                     skin);
  skin::MemorySource source(
      std::span(reinterpret_cast<const unsigned char*>(skin.data()), skin.size()));
  ASSERT_TRUE(skin::CheckSkinImages(source, &report));
  EXPECT_TRUE(IsDrawable(report, LeftBorder));
  for (const int element : {RightBorder, Folder}) {
    EXPECT_TRUE(HasPngSize(report, element)) << element;
    EXPECT_FALSE(IsDrawable(report, element)) << element;
  }
  EXPECT_FALSE(HasPngSize(report, Check));
  const DockLayout dock = LayOutDock(report);
  EXPECT_EQ(dock.Height, 30u);
  EXPECT_EQ(dock.RightBorder, (DockImage{RightBorder, 4, 30}));
  EXPECT_EQ(dock.Items[1].Image, (DockImage{Folder, 5, 30}));
  EXPECT_EQ(dock.Tray[2], (DockImage{Check, 0, 0}));
}

}  // namespace
}  // namespace kit
