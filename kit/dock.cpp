#include "kit/dock.h"

#include <algorithm>
#include <iterator>

namespace kit {
namespace {

using skin::SkinElement;
using skin::SkinReport;

// The icons of the strip, in two groups with Break between them.
constexpr SkinElement FirstGroup[] = {SkinElement::MyComputer, SkinElement::Folder,
                                      SkinElement::OpenFolder};
constexpr SkinElement SecondGroup[] = {SkinElement::ControlPanel, SkinElement::Recycler,
                                       SkinElement::RecyclerFull};
// The icon the Indicator is drawn under.
constexpr SkinElement MarkedIcon = SkinElement::MyComputer;
// The elements shown under the strip.
constexpr SkinElement TrayElements[] = {SkinElement::StackOff, SkinElement::StackOn,
                                        SkinElement::Check, SkinElement::Close};
// The borders, which set the strip's height and are never scaled.
constexpr SkinElement Borders[] = {SkinElement::LeftBorder, SkinElement::MiddleBorder,
                                   SkinElement::RightBorder};

static_assert(std::size(FirstGroup) + 1 + std::size(SecondGroup) ==
              std::tuple_size_v<decltype(DockLayout::Items)>);
static_assert(std::size(TrayElements) == std::tuple_size_v<decltype(DockLayout::Tray)>);

bool IsBorder(std::size_t element) {
  return std::find(std::begin(Borders), std::end(Borders), static_cast<SkinElement>(element)) !=
         std::end(Borders);
}

std::uint32_t StripHeight(const SkinReport& report) {
  std::uint32_t height = 0;
  for (const SkinElement border : Borders) {
    if (HasPngSize(report, skin::ElementIndex(border))) {
      height = std::max(height, report.Images[skin::ElementIndex(border)].Png.Height);
    }
  }
  return height > 0 ? height : 64;
}

DockImage Placed(const SkinReport& report, SkinElement placed) {
  const std::size_t element = skin::ElementIndex(placed);
  if (!HasPngSize(report, element)) {
    return DockImage{element, 0, 0};
  }
  std::uint64_t width = report.Images[element].Png.Width;
  std::uint64_t height = report.Images[element].Png.Height;
  if (DockScale(report, element) < 100) {
    const std::uint64_t strip = StripHeight(report);
    width = std::max<std::uint64_t>(1, (2 * width * strip + height) / (2 * height));
    height = strip;
  }
  return DockImage{element, width, height};
}

DockItem Icon(const SkinReport& report, SkinElement icon) {
  DockItem item{Placed(report, icon), true, std::nullopt};
  if (icon == MarkedIcon) {
    item.Indicator = Placed(report, SkinElement::Indicator);
  }
  return item;
}

}  // namespace

bool HasPngSize(const SkinReport& report, std::size_t element) {
  return report.Images[element].Present &&
         report.Images[element].Png.Kind == skin::PngHeader::PngKind::Png;
}

bool IsDrawable(const SkinReport& report, std::size_t element) {
  return HasPngSize(report, element) && report.Images[element].Png.Damage.empty();
}

std::uint32_t DockScale(const SkinReport& report, std::size_t element) {
  const std::uint32_t height = report.Images[element].Png.Height;
  const std::uint64_t strip = StripHeight(report);
  if (IsBorder(element) || height <= strip) {
    return 100;
  }
  return static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, (200 * strip + height) / (2 * height)));
}

DockLayout LayOutDock(const SkinReport& report) {
  DockLayout layout;
  layout.Height = StripHeight(report);
  layout.LeftBorder = Placed(report, SkinElement::LeftBorder);
  layout.Middle = skin::ElementIndex(SkinElement::MiddleBorder);
  auto item = layout.Items.begin();
  for (const SkinElement icon : FirstGroup) {
    *item++ = Icon(report, icon);
  }
  *item++ = DockItem{Placed(report, SkinElement::Break), false, std::nullopt};
  for (const SkinElement icon : SecondGroup) {
    *item++ = Icon(report, icon);
  }
  layout.RightBorder = Placed(report, SkinElement::RightBorder);
  std::transform(std::begin(TrayElements), std::end(TrayElements), layout.Tray.begin(),
                 [&report](SkinElement element) { return Placed(report, element); });
  return layout;
}

}  // namespace kit
