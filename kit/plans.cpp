#include "kit/plans.h"

#include <algorithm>
#include <array>
#include <optional>

#include "compiler/config.h"
#include "format/SkinFormat.h"
#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/text.h"
#include "platform/platform.h"

namespace kit {
namespace {

using skin::SkinElementCount;
using skin::SkinElementNames;
using skin::StringPrintf;

// A file name's stem as init compares it: ASCII letters in lower case, and
// '-', '_' and spaces left out.
std::string ComparableStem(std::string_view name) {
  std::string stem;
  for (const char c : Stem(name)) {
    if (c == '-' || c == '_' || c == ' ') {
      continue;
    }
    stem.push_back(skin::AsciiLower(c));
  }
  return stem;
}

std::string LowerExtension(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  return skin::AsciiLowered(name.substr(dot + 1));
}

bool IsPngFileName(const std::string& name) {
  return LowerExtension(name) == "png";
}

bool IsImageFileName(const std::string& name) {
  const std::string extension = LowerExtension(name);
  for (const std::string_view image :
       {"png", "jpg", "jpeg", "gif", "bmp", "ico", "webp", "tga", "tif", "tiff", "svg"}) {
    if (extension == image) {
      return true;
    }
  }
  return false;
}

// The element a file is for: its stem is the element's name, or left,
// middle or right for the three borders.
std::optional<std::size_t> ElementForFileName(std::string_view name) {
  const std::string stem = ComparableStem(name);
  constexpr std::string_view ShortBorderNames[] = {"left", "middle", "right"};
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    if (stem == ComparableStem(SkinElementNames[i]) ||
        (i < std::size(ShortBorderNames) && stem == ShortBorderNames[i])) {
      return i;
    }
  }
  return std::nullopt;
}

// A name as a make rule holds it. Where '\' separates folders as '/' does
// (Windows), the rule has '/' in its place: make reads '\' as its escape,
// and '/' has one meaning for it. A name that ends in '\' names no file
// and is refused as it stands.
std::string NameForMake(std::string_view name) {
  std::string slashed(name);
  if (platform::IsFolderSeparator('\\') && !name.ends_with('\\')) {
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
  }
  return slashed;
}

}  // namespace

ExtractPlan PlanExtract(const skin::SkinReport& report, std::string_view skinPath,
                        std::int64_t descriptionCut) {
  ExtractPlan plan;
  plan.ConfigName = skin::ReplaceExtension(BaseName(skinPath), ".txt");

  if (report.HasDescription) {
    plan.KeptDescription = report.Description.Size;
    if (descriptionCut >= 0) {
      plan.KeptDescription = descriptionCut;
      plan.Differences.push_back(StringPrintf(
          "the description holds a line break or 0x1A byte at byte %lld, which a configuration "
          "line cannot hold; %s keeps only the bytes before it",
          static_cast<long long>(descriptionCut), DisplayBytes(plan.ConfigName).c_str()));
    }
  }

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    if (report.Images[i].Present) {
      order.push_back(i);
    } else {
      plan.Differences.push_back(StringPrintf(
          "element %s is missing; Liverypress needs all fifteen, so add a line for it to %s",
          std::string(SkinElementNames[i]).c_str(), plan.ConfigName.c_str()));
    }
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return report.Directory[a].Offset < report.Directory[b].Offset;
  });
  for (const std::size_t i : order) {
    const skin::ElementImage& image = report.Images[i];
    const bool png = image.Png.Kind != skin::PngHeader::PngKind::NotPng;
    const std::string name = std::string(SkinElementNames[i]) + (png ? ".png" : ".bin");
    plan.Images.push_back(ImageFile{name, image.Data});
    plan.ImageLines.append(SkinElementNames[i]).append("=").append(name).push_back('\n');
  }
  for (const skin::ByteRange& range : report.Unreferenced) {
    plan.Differences.push_back(
        skin::CountOf(range.Size, "byte") +
        StringPrintf(" at offset %lld %s to no element and %s not extracted; the rebuilt skin "
                     "will not hold them",
                     static_cast<long long>(range.Offset), range.Size == 1 ? "belongs" : "belong",
                     range.Size == 1 ? "is" : "are"));
  }
  return plan;
}

InitPlan PlanInit(std::vector<std::string> fileNames, std::string_view description) {
  std::sort(fileNames.begin(), fileNames.end());
  InitPlan plan;
  // Every file that names an element, the best first: a PNG before any other
  // file, then in the order of their names.
  std::array<std::vector<std::string>, SkinElementCount> candidates;
  std::vector<std::string> unused;
  for (const std::string& name : fileNames) {
    const std::optional<std::size_t> element = ElementForFileName(name);
    if (!element) {
      if (IsImageFileName(name)) {
        unused.push_back(name);
      }
      continue;
    }
    if (name.find_first_of(std::string_view("\n\r\x1a\0", 4)) != std::string::npos) {
      plan.Notes.push_back("passed over " + DisplayBytes(name) +
                           ": a configuration cannot name a file holding a line break, 0x1A or "
                           "zero byte");
      continue;
    }
    candidates[*element].push_back(name);
  }
  const std::size_t cut = description.find_first_of(LineBreakingBytes);
  plan.ConfigText.append("Description=").append(description.substr(0, cut)).push_back('\n');
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::string elementName(SkinElementNames[i]);
    std::vector<std::string>& files = candidates[i];
    std::stable_partition(files.begin(), files.end(), IsPngFileName);
    std::string chosen;
    if (files.empty()) {
      chosen = elementName + ".png";
      plan.Notes.push_back("no image for " + elementName + "; the configuration names " + chosen +
                           " for it");
    } else {
      plan.Matched = true;
      chosen = files[0];
      for (std::size_t j = 1; j < files.size(); ++j) {
        plan.Notes.push_back("both " + DisplayBytes(chosen) + " and " + DisplayBytes(files[j]) +
                             " are images for " + elementName + "; using " + DisplayBytes(chosen));
      }
    }
    plan.ConfigText.append(elementName).append("=").append(chosen).push_back('\n');
  }
  for (const std::string& name : unused) {
    plan.Notes.push_back("did not use " + DisplayBytes(name) + ": its name is no element's");
  }
  return plan;
}

std::optional<std::string_view> ImageValueWithZeroByte(std::string_view line) {
  if (skin::ParseConfigLine(line).Kind != skin::ConfigLine::LineKind::Image) {
    return std::nullopt;
  }
  // The key of an image line ends at the first '=', before any zero byte.
  const std::string_view value = line.substr(line.find('=') + 1);
  if (value.find('\0') == std::string_view::npos) {
    return std::nullopt;
  }
  return value;
}

std::string DepsRule(std::string_view skin, std::string_view config,
                     const std::vector<std::string>& images, bool phony, std::string* unwritable) {
  std::vector<std::string_view> unique;
  for (const std::string& image : images) {
    if (std::find(unique.begin(), unique.end(), image) == unique.end()) {
      unique.push_back(image);
    }
  }
  std::string rule;
  std::string phonyRules;
  const auto add = [&](std::string_view name, bool isTarget, std::string* out) {
    const std::optional<std::string> escaped = MakeEscape(NameForMake(name), isTarget);
    if (!escaped) {
      *unwritable = std::string(name);
      return false;
    }
    out->append(*escaped);
    return true;
  };
  if (!add(skin, true, &rule)) {
    return {};
  }
  rule.append(":");
  std::vector<std::string_view> prerequisites = {config};
  prerequisites.insert(prerequisites.end(), unique.begin(), unique.end());
  for (std::size_t i = 0; i < prerequisites.size(); ++i) {
    const std::string_view name = prerequisites[i];
    rule.append(" ");
    if (!add(name, false, &rule)) {
      return {};
    }
    if (phony && i > 0) {  // the configuration is no image
      if (!add(name, true, &phonyRules)) {
        return {};
      }
      phonyRules.append(":\n");
    }
  }
  rule.append("\n");
  if (phony) {
    rule.append("\n").append(phonyRules);
  }
  return rule;
}

}  // namespace kit
