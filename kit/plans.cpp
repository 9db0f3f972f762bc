#include "kit/plans.h"

#include <algorithm>
#include <array>
#include <functional>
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
  // A name without a dot has no extension and so is neither a PNG nor an image; with several dots
  // the last one counts, so "close.old.PNG" gives "png".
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
    // Both names go through ComparableStem, so spelling differences vanish on either side. The
    // short names are matched by index, which ties them to the first three entries of
    // SkinElementNames: "left" can only give element 0.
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

// `name` written for make, '/' in place of Windows' '\'; none when make
// cannot read it as itself.
std::optional<std::string> MakeName(std::string_view name, bool isTarget) {
  return MakeEscape(NameForMake(name), isTarget);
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

  if (report.SignatureDamaged) {
    plan.Differences.push_back(
        "the skin's signature is damaged; the rebuilt skin will have it whole");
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
  // Sorting makes the plan independent of the order in which the folder was listed, and settles
  // which of two equally good files is chosen.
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
    // Tested only after the name has matched an element, so unrelated files get no such note. The
    // length 4 is needed because a view built from the literal alone would end at its zero byte.
    if (name.find_first_of(std::string_view("\n\r\x1a\0", 4)) != std::string::npos) {
      plan.Notes.push_back("passed over " + DisplayBytes(name) +
                           ": a configuration cannot name a file holding a line break, 0x1A or "
                           "zero byte");
      continue;
    }
    candidates[*element].push_back(name);
  }
  // When there is no such byte, find_first_of gives npos and substr keeps the whole description.
  const std::size_t cut = description.find_first_of(LineBreakingBytes);
  plan.ConfigText.append("Description=").append(description.substr(0, cut)).push_back('\n');
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::string elementName(SkinElementNames[i]);
    std::vector<std::string>& files = candidates[i];
    // The partition must be stable to keep the sorted order within each group: "close.bmp",
    // "close.png" and "close_.png" become "close.png", "close_.png", "close.bmp".
    std::stable_partition(files.begin(), files.end(), IsPngFileName);
    std::string chosen;
    if (files.empty()) {
      // The element still gets its line, so that the configuration has one for every element, but
      // Matched is left as it was.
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

// The view returned points into `line` and is valid only as long as the line's bytes are.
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

bool UniqueNames::Add(std::string_view name) {
  // Keeps at least half of the slots empty, which SlotFor needs to end its search. The first name
  // finds no table (2 > 0) and makes one of 64 slots; the 33rd (66 > 64) doubles it to 128. This
  // must come before SlotFor, as growing would leave its reference dangling.
  if ((count_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  std::uint64_t& slot = SlotFor(name, std::hash<std::string_view>()(name));
  if (slot != 0) {
    return false;
  }
  constexpr std::size_t BlockSize = 1 << 20;
  // A block is never filled beyond its reserved capacity, so appending does not reallocate it. A
  // name that does not fit, with its zero byte, starts a new block, made larger than BlockSize if
  // the name needs it.
  if (blocks_.empty() || blocks_.back().size() + name.size() + 1 > blocks_.back().capacity()) {
    blocks_.emplace_back().reserve(std::max(BlockSize, name.size() + 1));
  }
  std::string& block = blocks_.back();
  // The 1 added keeps the very first name, block 0 at offset 0, from looking like an empty slot. A
  // name at offset 5 of the second block is stored as 4294967302, that is 1 + (1 << 32 | 5).
  slot = 1 + ((static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | block.size());
  block.append(name).push_back('\0');
  ++count_;
  return true;
}

std::string_view UniqueNames::At(std::uint64_t slot) const {
  const std::string& block = blocks_[(slot - 1) >> 32];
  const char* start = block.data() + ((slot - 1) & 0xFFFFFFFFu);
  return std::string_view(start);  // up to the zero byte that ends it
}

std::uint64_t& UniqueNames::SlotFor(std::string_view name, std::size_t hash) {
  // The mask stands in for a remainder and works only because the table's size is a power of two:
  // 64, then doubled. From the hashed position the search goes slot by slot, wrapping at the end,
  // and compares whole names, so equal hashes do no harm.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || At(slots_[i]) == name) {
      return slots_[i];
    }
  }
}

void UniqueNames::Grow() {
  std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
  // After the swap `slots_` is the larger, empty table and `old` the previous one. Each entry is
  // placed anew because its position depends on the mask; the names themselves stay in their
  // blocks.
  old.swap(slots_);
  for (const std::uint64_t slot : old) {
    if (slot != 0) {
      const std::string_view name = At(slot);
      SlotFor(name, std::hash<std::string_view>()(name)) = slot;
    }
  }
}

void UniqueNames::ForEach(const std::function<void(std::string_view)>& each) const {
  // Only the last block is ever appended to, so walking the blocks from front to back gives the
  // order of adding, which the hash table does not hold.
  for (const std::string& block : blocks_) {
    for (std::size_t start = 0; start < block.size();) {
      const std::size_t end = block.find('\0', start);
      each(std::string_view(block).substr(start, end - start));
      start = end + 1;
    }
  }
}

DepsRuleBuilder::DepsRuleBuilder(std::string skin, std::string config, bool phony,
                                 RuleFormat format, std::string ninjaRule)
    : skin_(std::move(skin)),
      config_(std::move(config)),
      phony_(phony),
      format_(format),
      ninjaRule_(std::move(ninjaRule)) {}

std::optional<std::string> DepsRuleBuilder::Written(std::string_view name, bool isTarget) const {
  switch (format_) {
    case RuleFormat::Make:
      return MakeName(name, isTarget);
    case RuleFormat::NinjaDepfile: {
      NinjaDepfileName written = NinjaDepfileEscape(NameForMake(name));
      if (written.Problem != NinjaDepfileName::Fault::None) {
        return std::nullopt;
      }
      return std::move(written.Text);
    }
    case RuleFormat::NinjaBuild:
      return NinjaPathEscape(NameForMake(name));
  }
  return std::nullopt;
}

bool DepsRuleBuilder::AddImage(std::string_view image) {
  if (!images_.Add(image)) {
    return false;
  }
  if (!unwritableImage_ && (!Written(image, false) || (phony_ && !Written(image, true)))) {
    unwritableImage_ = std::string(image);
  }
  return true;
}

std::optional<std::string> DepsRuleBuilder::Unwritable() const {
  if (!Written(skin_, true)) {
    return skin_;
  }
  if (!Written(config_, false)) {
    return config_;
  }
  return unwritableImage_;
}

void DepsRuleBuilder::Write(const std::function<void(std::string_view)>& write) const {
  if (format_ == RuleFormat::NinjaBuild) {
    write("build ");
    write(*Written(skin_, true));
    write(": ");
    write(ninjaRule_);
    write(" ");
    write(*Written(config_, false));
    if (images_.size() > 0) {
      write(" |");
    }
    images_.ForEach([&](std::string_view image) {
      write(" ");
      write(*Written(image, false));
    });
    write("\n");
    return;
  }
  write(*Written(skin_, true));
  write(": ");
  write(*Written(config_, false));
  images_.ForEach([&](std::string_view image) {
    write(" ");
    write(*Written(image, false));
  });
  write("\n");
  if (!phony_) {
    return;
  }
  write("\n");
  images_.ForEach([&](std::string_view image) {
    write(*Written(image, true));
    write(":\n");
  });
}

std::optional<RuleFormat> DepfileFormatNamed(std::string_view name) {
  if (name == "make") {
    return RuleFormat::Make;
  }
  if (name == "ninja") {
    return RuleFormat::NinjaDepfile;
  }
  return std::nullopt;
}

bool IsNinjaRuleName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

std::string_view RuleFormatNoun(RuleFormat format) {
  switch (format) {
    case RuleFormat::Make:
      return "a make rule";
    case RuleFormat::NinjaDepfile:
      return "a ninja depfile";
    case RuleFormat::NinjaBuild:
      return "a ninja build statement";
  }
  return {};
}

std::string UnwritableNameText(std::string_view name, RuleFormat format) {
  std::string text = "cannot write the file name \"" + DisplayQuoted(name) + "\" in " +
                     std::string(RuleFormatNoun(format));
  const std::string named = NameForMake(name);
  if (format == RuleFormat::NinjaDepfile) {
    using Fault = NinjaDepfileName::Fault;
    const NinjaDepfileName written = NinjaDepfileEscape(named);
    std::string why;
    if (written.Problem == Fault::EndsName) {
      why = written.Byte == '\n' || written.Byte == '\r'
                ? "a line break"
                : "\"" + DisplayQuoted(std::string_view(&written.Byte, 1)) + "\"";
      why = ": ninja ends a name at " + why;
    } else if (written.Problem == Fault::EndsInColon) {
      why = ": ninja takes a name ending in ':' for a target";
    } else if (written.Problem == Fault::EndsInBackslash) {
      why = ": ninja takes a '\\' at the end of a name for an escape";
    }
    // A build statement holds any name without a line break or '|'.
    const bool inBuild = NinjaPathEscape(named).has_value();
    text += why + "; rename the file" +
            (inBuild ? ", or list the images in build.ninja ('Liverykit deps --ninja-build RULE')"
                     : "");
  } else if (format == RuleFormat::NinjaBuild && !named.empty()) {
    const std::size_t at = named.find_first_of(std::string_view("\n\r|\0", 4));
    text += ": ninja ends a path at " +
            (named[at] == '|'    ? std::string("\"|\"")
             : named[at] == '\0' ? "a zero byte"
                                 : "a line break") +
            "; rename the file";
  }
  return text;
}

}  // namespace kit
