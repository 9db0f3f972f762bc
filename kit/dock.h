// The dock as a page draws it: which element goes where, and at what size.
// The strip is the left border, the middle border repeated behind two
// groups of icons with Break between them, and the right border; the
// Indicator stands under its icon, and the elements that are not on the
// strip lie under it. Pages share it so that every page draws the same dock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/SkinReader.h"

namespace kit {

// True when the element's bytes begin with a sound PNG header, which gives
// its size, whether or not the rest of the image is sound.
bool HasPngSize(const skin::SkinReport& report, std::size_t element);

// True when the element's bytes are a PNG image that a page can draw: a
// sound header and no damage that CheckSkinImages found after it.
bool IsDrawable(const skin::SkinReport& report, std::size_t element);

// An element in its place on the dock, at the size drawn there (or, for one
// a page cannot draw, the size of the label in its place): its own, or, for
// one taller than the strip, scaled down to the strip's height. Width and
// Height are 0 for an element without a sound PNG header (HasPngSize).
struct DockImage {
  std::size_t Element = 0;
  std::uint64_t Width = 0;
  std::uint64_t Height = 0;

  bool operator==(const DockImage&) const = default;
};

// One place in the strip's middle: an icon with, for the marked one, the
// Indicator under it, or Break, which stands alone.
struct DockItem {
  DockImage Image;
  bool Icon = true;
  std::optional<DockImage> Indicator;

  bool operator==(const DockItem&) const = default;
};

struct DockLayout {
  // The strip's height: that of its tallest border with a sound PNG
  // header, else 64.
  std::uint32_t Height = 0;
  DockImage LeftBorder;
  // Repeated along the strip, behind the items, at the strip's height.
  std::size_t Middle = 0;
  std::array<DockItem, 7> Items;
  DockImage RightBorder;
  // Under the strip, each shown with its name.
  std::array<DockImage, 4> Tray;
};

DockLayout LayOutDock(const skin::SkinReport& report);

// The percentage `element` is shown at on the dock: below 100 for one taller
// than the strip; borders, which set its height, are never scaled.
std::uint32_t DockScale(const skin::SkinReport& report, std::size_t element);

}  // namespace kit
