// What Liverykit's extract, init and deps commands will write, worked out
// without touching the file system, so that the programs only carry it out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/SkinReader.h"

namespace kit {

// An image to copy out of the skin.
struct ImageFile {
  std::string Name;  // a plain file name, never a path
  skin::ByteRange Data;
};

// The configuration of an extract: "Description=", then the first
// KeptDescription bytes of the skin's description and a line break (when
// KeptDescription > 0), then ImageLines. The description is copied from the
// skin, not held here, as it may be large.
struct ExtractPlan {
  std::vector<ImageFile> Images;  // in the order of their data in the skin
  std::string ConfigName;
  std::int64_t KeptDescription = 0;
  std::string ImageLines;
  // Why compiling the configuration would not give back the same bytes.
  std::vector<std::string> Differences;
};

// Bytes that end a configuration line or the configuration itself.
inline constexpr std::string_view LineBreakingBytes = std::string_view("\n\r\x1a", 3);

// The images of a skin without errors (but perhaps a damaged signature), each as <ElementName>.png
// (.bin when the bytes are not a PNG), and a configuration <skin name>.txt naming them in the order
// of their data, so that Liverypress rebuilds the same file. `descriptionCut` is where the first of
// LineBreakingBytes lies in the description, or -1 when it holds none.
ExtractPlan PlanExtract(const skin::SkinReport& report, std::string_view skinPath,
                        std::int64_t descriptionCut);

struct InitPlan {
  std::string ConfigText;
  std::vector<std::string> Notes;  // elements without an image, names passed over
  bool Matched = false;            // some file is an element's image
};

// A configuration for a folder holding `fileNames`: the file whose name,
// without its extension, is an element's name (ASCII case folded, with '-',
// '_' and spaces left out: Recycler-Full.png, recycler_full.PNG), or left,
// middle or right for the borders, is that element's image; a PNG goes
// before any other file. An element without one gets <ElementName>.png.
// Image files that name no element are noted.
InitPlan PlanInit(std::vector<std::string> fileNames, std::string_view description);

// The value of the image line `line` as written, when it holds a zero byte:
// Liverypress opens the path only up to that byte (the system call ends the
// name there), and make cannot read such a name. None for any other line.
std::optional<std::string_view> ImageValueWithZeroByte(std::string_view line);

// Names kept once each, in the order first added. The names lie in blocks
// that never move, and the table holds one slot per name: memory grows with
// the names' bytes alone, and each name costs one lookup, however many there
// are.
class UniqueNames {
 public:
  // Adds `name`, which holds no zero byte; false when it was added before.
  bool Add(std::string_view name);
  std::size_t size() const { return count_; }
  // Calls `each` with every name, in the order they were added.
  void ForEach(const std::function<void(std::string_view)>& each) const;

 private:
  // The name a slot refers to.
  std::string_view At(std::uint64_t slot) const;
  // The slot for `name`: the one that refers to it, or the empty one where it
  // goes.
  std::uint64_t& SlotFor(std::string_view name, std::size_t hash);
  void Grow();

  std::vector<std::string> blocks_;  // the names, each ended by a zero byte
  // 0 for an empty slot; else 1 + (block << 32 | offset) of a name.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// How a skin's dependencies are written: a make rule, the same rule in a
// depfile for ninja, or a build statement of a build.ninja.
enum class RuleFormat { Make, NinjaDepfile, NinjaBuild };

// A rule "SKIN: CONFIG IMAGES...", each image once in the order first named,
// and with `phony` an empty rule for each image; for NinjaBuild, "build
// SKIN: RULE CONFIG | IMAGES...", the images implicit inputs. Built image by
// image and written in pieces, so that time and memory grow with the names
// alone.
class DepsRuleBuilder {
 public:
  DepsRuleBuilder(std::string skin, std::string config, bool phony,
                  RuleFormat format = RuleFormat::Make, std::string ninjaRule = {});
  // `image` holds no zero byte (a configuration's value ends before one).
  // False when it was added before.
  bool AddImage(std::string_view image);
  // The first name that cannot be written in the format, in the rule's
  // order (the skin, the configuration, the images), if any.
  std::optional<std::string> Unwritable() const;
  // Hands the rule to `write` in pieces; only when Unwritable() gives none.
  void Write(const std::function<void(std::string_view)>& write) const;

 private:
  // `name` as the format writes it, a target or not; none when it cannot.
  std::optional<std::string> Written(std::string_view name, bool isTarget) const;

  std::string skin_;
  std::string config_;
  bool phony_;
  RuleFormat format_;
  std::string ninjaRule_;
  UniqueNames images_;
  std::optional<std::string> unwritableImage_;
};

// "the file name "NAME" cannot be written in a make rule" and for ninja why,
// and what to do instead: why `name` cannot be written in `format`.
std::string UnwritableNameText(std::string_view name, RuleFormat format);

// The format a --depfile-format value names ("make", "ninja"), if any.
std::optional<RuleFormat> DepfileFormatNamed(std::string_view name);

// True for a name ninja takes for a rule: letters, digits, '_', '.', '-'.
bool IsNinjaRuleName(std::string_view name);

// "a make rule", "a ninja depfile", "a ninja build statement".
std::string_view RuleFormatNoun(RuleFormat format);

}  // namespace kit
