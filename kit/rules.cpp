// What Liverykit knows about a configuration, as one table of rules in the
// manner of the PNG checker's: one reading of the configuration gathers
// what each line holds (its element, its image's identity, what OpenImage
// found, the PNG's header and damage, the names near it), and each rule is
// one row with its level, its topic, the audiences that show it and its
// words. Lint, compile's warnings and failure line and watch's page are
// queries over the same rows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/plans.h"
#include "kit/portable_names.h"
#include "kit/rules.h"
#include "kit/text.h"
#include "platform/platform.h"

namespace kit {
namespace {

using skin::CountOf;
using skin::SkinElementCount;
using skin::SkinElementNames;
using skin::StringPrintf;
using Level = LintLevel;
using Topic = LintTopic;
using Fault = skin::ImageFault;
using FailureKind = skin::CompileFailureKind;

// How much of the start of the file tells its encoding.
constexpr std::size_t EncodingSampleSize = 4096;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view DescriptionKey = "Description";
// Image checks kept for files met again; past this many the table starts over.
constexpr std::size_t MaxKeptImageChecks = 4096;

constexpr unsigned Shown(Audience audience) {
  return static_cast<unsigned>(audience);
}
// Lint and the page of a failed rebuild, which shows what lint finds.
constexpr unsigned Author = Shown(Audience::Lint) | Shown(Audience::WatchPage);
// Lint, the page, and compile's warnings: what Liverypress packs but ships broken.
constexpr unsigned Shipping = Author | Shown(Audience::Compile);

// The kinds of compile failure a rule's finding explains (ExplainFailure).
constexpr unsigned Explains(FailureKind kind) {
  return 1U << static_cast<unsigned>(kind);
}
constexpr unsigned ExplainsNothing = 0;

// A rule: whether the facts keep it, and the finding that says how they do
// not. Rules are evaluated in the order of their table, which is the order
// of their findings at a place.
template <typename Facts>
struct Rule {
  // Stable: the designer's guide and its readers know the finding by it.
  const char* Id;
  Level Kind;
  Topic About;
  unsigned Audiences;  // of Shown(...)
  unsigned Explained;  // of Explains(...): the failures its error explains
  bool (*Holds)(const Facts&);
  std::string (*Finding)(const Facts&);
  // For the designer's guide: what the finding says, in a few words, and
  // what to do about it.
  const char* Title;
  const char* Advice;
};

bool HasInvisibleBytes(std::string_view bytes) {
  return !bytes.empty() && (bytes.front() == ' ' || bytes.back() == ' ' ||
                            std::any_of(bytes.begin(), bytes.end(), [](char c) {
                              return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                            }));
}

// The setting a misspelt key most likely means, if any is close.
std::optional<std::string_view> ClosestKey(std::string_view key) {
  std::array<std::string_view, SkinElementCount + 1> keys;
  keys[0] = DescriptionKey;
  std::copy(SkinElementNames.begin(), SkinElementNames.end(), keys.begin() + 1);
  return ClosestName(key, keys);
}

bool IsSettingKey(std::string_view key) {
  return skin::FindSkinElement(key).has_value() ||
         skin::EqualsIgnoringAsciiCase(key, DescriptionKey);
}

std::string KeyList() {
  std::string list(DescriptionKey);
  for (const std::string_view name : SkinElementNames) {
    list.append(", ").append(name);
  }
  return list;
}

// "1, 5 and 9".
std::string LineList(const std::vector<long long>& at) {
  std::string where;
  for (std::size_t j = 0; j < at.size(); ++j) {
    where.append(j == 0 ? "" : j + 1 == at.size() ? " and " : ", ").append(std::to_string(at[j]));
  }
  return where;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    joined += (i == 0 ? "" : ", ") + items[i];
  }
  return joined;
}

// ---------------------------------------------------------------------------
// The facts.

// The start of the file, before its lines are read.
struct HeadFacts {
  enum class Encoding { Readable, Utf32Bom, Utf16Bom, WideZeros };
  bool IsSkin = false;
  Encoding Text = Encoding::Readable;
  bool Utf8Bom = false;
  std::int64_t AfterCtrlZ = 0;  // bytes after a 0x1A byte that ends the text early
};

// What reading an image's bytes found, once for each file.
struct ImageCheck {
  bool Read = false;      // every byte could be read
  std::string ReadError;  // when not: "cannot read PATH: CAUSE"
  skin::PngCheckResult Png;
  // What the compile's copy would meet: a read that fails or ends early, a
  // size that changed meanwhile.
  Fault Through = Fault::None;
  std::string ThroughReason;
};

// What a key that is no setting is like.
enum class KeyShape { NotInvalid, Empty, AfterCommentMarker, Spaced, Unknown };

// One line of the configuration.
struct LineFacts {
  long long Number = 0;
  skin::ConfigLine::LineKind Kind = skin::ConfigLine::LineKind::Ignored;
  // An image line's.
  std::size_t Element = 0;
  std::string Path;                               // the value, as the line gives it
  std::string Opened;                             // where it is opened
  std::optional<std::string_view> ZeroByteWhole;  // the value up to the line's end
  Fault Found = Fault::None;                      // what OpenImage found
  std::string Reason;                             // the system's, for an open that failed
  std::int64_t Size = 0;                          // of an image that opened
  std::string NearMisses;                         // "; did you mean ...?" for a missing image
  const ImageCheck* Check = nullptr;              // for an image that opened, when read
  // An invalid line's key, and what it is like.
  std::string_view Key;
  KeyShape Shape = KeyShape::NotInvalid;
  std::string_view Marker;  // for AfterCommentMarker
};

// A name in an image's path that another system reads otherwise.
struct NameFacts {
  const PortabilityFinding* Problem = nullptr;
};

// An element named on more than one line.
struct RepeatFacts {
  std::size_t Element = 0;
  const std::vector<long long>* Lines = nullptr;
};

// Fifteen image lines of which one names an element again: the element
// it leaves out.
struct LeftOutFacts {
  std::string Missing;
  long long Line = 0;
  long long Earlier = 0;  // the line before it that names the same element
  std::size_t Element = 0;
};

// Where the compile run stops, and with what message.
struct StopFacts {
  long long Line = 0;
  std::string Message;
};

struct PixelSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

// The configuration as a whole, once every line is read.
struct TotalFacts {
  long long ImageLines = 0;
  std::vector<std::string> Missing;     // element names
  std::vector<std::string> NamedTwice;  // "Check (lines 4 and 9)"
  std::int64_t SkinSize = 0;
  bool HasDescription = false;
  // Of each element's sound PNG, as the later line naming it gives it.
  std::array<std::optional<PixelSize>, SkinElementCount> Sizes;
  std::string MissingFrom;  // the folder whose missing images the current folder holds
};

// The state pairs whose sound PNGs differ in size, with both sizes, as
// "StackOff is 48x48 pixels, StackOn 48x40"; empty when none do.
std::string DifferingPairs(const TotalFacts& f) {
  using skin::SkinElement;
  constexpr std::pair<SkinElement, SkinElement> Pairs[] = {
      {SkinElement::StackOff, SkinElement::StackOn},
      {SkinElement::Folder, SkinElement::OpenFolder},
      {SkinElement::Recycler, SkinElement::RecyclerFull}};
  std::string text;
  for (const auto& [first, second] : Pairs) {
    const std::optional<PixelSize>& a = f.Sizes[skin::ElementIndex(first)];
    const std::optional<PixelSize>& b = f.Sizes[skin::ElementIndex(second)];
    if (a && b && (a->Width != b->Width || a->Height != b->Height)) {
      text += StringPrintf(
          "%s%s is %ux%u pixels, %s %ux%u", text.empty() ? "" : "; ",
          std::string(SkinElementNames[skin::ElementIndex(first)]).c_str(), a->Width, a->Height,
          std::string(SkinElementNames[skin::ElementIndex(second)]).c_str(), b->Width, b->Height);
    }
  }
  return text.empty() ? text : "the two images of a pair differ in size: " + text;
}

std::string ConfigurationItselfText(const std::string& opened) {
  return "the image " + QuotedShowingEdgeSpaces(opened) + " is the configuration itself";
}

bool ImageOpened(const LineFacts& f) {
  return f.Kind == skin::ConfigLine::LineKind::Image && f.Found == Fault::None &&
         f.Check != nullptr;
}
bool BytesRead(const LineFacts& f) {
  return ImageOpened(f) && f.Check->Read;
}
// The size of the line's image when it is a sound PNG.
std::optional<PixelSize> SoundSize(const LineFacts& f) {
  if (!BytesRead(f) || !f.Check->Png.Sound()) {
    return std::nullopt;
  }
  return PixelSize{f.Check->Png.Width, f.Check->Png.Height};
}

// ---------------------------------------------------------------------------
// The rules.

constexpr Rule<HeadFacts> SkinRules[] = {
    {"skin-not-configuration", Level::Error, Topic::Other, Author, ExplainsNothing,
     [](const HeadFacts& f) { return !f.IsSkin; },
     [](const HeadFacts&) {
       return std::string("this is a skin, not a configuration; for a skin use 'Liverykit check'");
     },
     "The file is a skin, not a configuration",
     "Give lint the configuration (the .txt file that names the images). To look inside a finished "
     "skin, use Liverykit check or Liverykit list."},
};

// At line 1: text Liverypress cannot read.
constexpr Rule<HeadFacts> EncodingRules[] = {
    {"utf16-or-utf32", Level::Error, Topic::Encoding, Author,
     Explains(FailureKind::ParseError) | Explains(FailureKind::WrongImageCount),
     [](const HeadFacts& f) {
       return f.Text != HeadFacts::Encoding::Utf32Bom && f.Text != HeadFacts::Encoding::Utf16Bom;
     },
     [](const HeadFacts& f) {
       return std::string("the file is ") +
              (f.Text == HeadFacts::Encoding::Utf32Bom ? "UTF-32" : "UTF-16") +
              " text (it starts with that byte order mark), which Liverypress cannot read; save "
              "it as UTF-8 or ASCII";
     },
     "The configuration is UTF-16 or UTF-32 text",
     "Save the configuration again as UTF-8 (or plain ASCII): most editors offer the encoding in "
     "their Save As dialog."},
    {"looks-like-utf16-or-utf32", Level::Error, Topic::Encoding, Author,
     Explains(FailureKind::ParseError) | Explains(FailureKind::WrongImageCount),
     [](const HeadFacts& f) { return f.Text != HeadFacts::Encoding::WideZeros; },
     [](const HeadFacts&) {
       return std::string(
           "the file looks like UTF-16 or UTF-32 text (zero bytes between the letters), which "
           "Liverypress cannot read; save it as UTF-8 or ASCII");
     },
     "The configuration looks like UTF-16 or UTF-32 text",
     "Save the configuration again as UTF-8 (or plain ASCII); zero bytes between the letters mean "
     "it was saved with two or four bytes a letter."},
    {"utf8-byte-order-mark", Level::Error, Topic::ByteOrderMark, Author,
     Explains(FailureKind::ParseError), [](const HeadFacts& f) { return !f.Utf8Bom; },
     [](const HeadFacts&) {
       return std::string(
           "the file starts with a UTF-8 byte order mark, which Liverypress takes as part of the "
           "first key; save the file without a byte order mark");
     },
     "The configuration starts with a UTF-8 byte order mark",
     "Save it as UTF-8 without a byte order mark (editors often call that plain \"UTF-8\", the "
     "other \"UTF-8 with BOM\"); otherwise the first line's key is not recognised."},
};

// Before the line that holds a 0x1A byte.
constexpr Rule<HeadFacts> CtrlZRules[] = {
    {"text-after-ctrl-z", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const HeadFacts& f) { return f.AfterCtrlZ == 0; },
     [](const HeadFacts& f) {
       return CountOf(f.AfterCtrlZ, "byte") +
              " after a 0x1A (Ctrl-Z) byte, which ends the configuration: they are ignored";
     },
     "Bytes after a Ctrl-Z byte are ignored",
     "Delete the 0x1A (Ctrl-Z) byte, an old end-of-file mark that some editors and copies add: the "
     "lines after it count only once it is gone."},
};

// On each line, before what the names in its path mean elsewhere.
constexpr Rule<LineFacts> LineRules[] = {
    {"zero-byte-in-path", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const LineFacts& f) { return !f.ZeroByteWhole; },
     [](const LineFacts& f) {
       return "the path " + QuotedShowingEdgeSpaces(*f.ZeroByteWhole) +
              " holds a zero byte, which ends it: Liverypress drops the rest and opens " +
              QuotedShowingEdgeSpaces(f.Path);
     },
     "A path holds a zero byte",
     "Type the path on that line again: the zero byte is invisible in most editors and cuts the "
     "name short."},
    {"image-names-no-file", Level::Error, Topic::Image, Author, Explains(FailureKind::ImageRefused),
     [](const LineFacts& f) { return f.Found != Fault::NoPath; },
     [](const LineFacts& f) {
       return std::string(SkinElementNames[f.Element]) + "= names no file";
     },
     "An element's line names no file",
     "Write the image's file name after the '=' (for example Check=check.png)."},
    {"image-missing", Level::Error, Topic::Image, Author, Explains(FailureKind::ImageRefused),
     [](const LineFacts& f) { return f.Found != Fault::Missing; },
     [](const LineFacts& f) {
       std::string text = ImageRefusalText(f.Found, f.Opened, f.Reason);
       if (HasInvisibleBytes(f.Path)) {
         text += " (the path holds invisible bytes, shown escaped)";
       }
       if (!platform::IsFolderSeparator('\\') && f.Path.find('\\') != std::string::npos) {
         text += "; '\\' is no folder separator here: write '/'";
       }
       return text + f.NearMisses;
     },
     "An image cannot be opened",
     "Check the name and the folder: relative paths are taken from the configuration's folder (or "
     "the one given with -C), and case counts. The name after \"did you mean\" is a file there "
     "with a name close to it; write '/' between folders."},
    {"image-refused", Level::Error, Topic::Image, Author, Explains(FailureKind::ImageRefused),
     [](const LineFacts& f) {
       return f.Found != Fault::Folder && f.Found != Fault::NotRegular && f.Found != Fault::Empty &&
              f.Found != Fault::CannotOpen;
     },
     [](const LineFacts& f) { return ImageRefusalText(f.Found, f.Opened, f.Reason); },
     "An image is a folder, not a regular file, empty or cannot be opened",
     "Name a PNG file that you may read. An empty file is usually an export that failed: export "
     "the image again."},
    // Liverypress packs it: a text where the dock wants an image.
    {"image-is-configuration", Level::Error, Topic::NotPng, Shipping, ExplainsNothing,
     [](const LineFacts& f) { return f.Found != Fault::IsConfiguration; },
     [](const LineFacts& f) { return ConfigurationItselfText(f.Opened); },
     "An image line names the configuration itself",
     "Name the element's PNG image rather than the configuration: the dock would get text where it "
     "wants a picture."},
};

// On each name of an image that opens here: it may not on another system.
constexpr Rule<NameFacts> NameRules[] = {
    {"backslash-in-path", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const NameFacts& f) { return f.Problem->Problem != NameProblem::Backslash; },
     [](const NameFacts& f) {
       return "the path " + QuotedShowingEdgeSpaces(f.Problem->Part) +
              " separates folders with '\\', as only Windows does: write '/'";
     },
     "A path separates folders with `\\`",
     "Write `/` between folders: it works on every system, `\\` only on Windows."},
    {"name-ends-in-dot-or-space", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const NameFacts& f) { return f.Problem->Problem != NameProblem::TrailingDotOrSpace; },
     [](const NameFacts& f) {
       return "the name " + QuotedShowingEdgeSpaces(f.Problem->Part) + " ends in a " +
              (f.Problem->Part.back() == '.' ? "dot" : "space") +
              ", which Windows drops and other systems keep: remove it";
     },
     "A file name ends in a dot or a space",
     "Rename the file, and the line, without the dot or space at the end: Windows drops it, so the "
     "skin would not build there."},
    {"windows-device-name", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const NameFacts& f) { return f.Problem->Problem != NameProblem::ReservedName; },
     [](const NameFacts& f) {
       return "the name " + QuotedShowingEdgeSpaces(f.Problem->Part) + " is the device " +
              f.Problem->Detail + " on Windows, whatever its extension: rename it";
     },
     "A file name is a device on Windows",
     "Rename the file (CON, PRN, AUX, NUL, COM1 and LPT1 and the like are devices on Windows, "
     "whatever the extension), and the line with it."},
    {"character-not-allowed-on-windows", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const NameFacts& f) { return f.Problem->Problem != NameProblem::ForbiddenCharacter; },
     [](const NameFacts& f) {
       return "the name " + QuotedShowingEdgeSpaces(f.Problem->Part) + " holds " +
              Quoted(f.Problem->Detail) + ", which Windows does not allow in names: rename it";
     },
     "A file name holds a character that Windows does not allow",
     "Rename the file, and the line, without `<`, `>`, `:`, `\"`, `|`, `?`, `*` or control "
     "characters."},
    {"case-differs-from-file", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const NameFacts& f) { return f.Problem->Problem != NameProblem::CaseOnly; },
     [](const NameFacts& f) {
       return "the name " + QuotedShowingEdgeSpaces(f.Problem->Part) + " is the file " +
              Quoted(f.Problem->Detail) + " only where case is folded, as on Windows: write " +
              Quoted(f.Problem->Detail);
     },
     "A file name differs from the file's only in case",
     "Write the name exactly as the file is spelt: systems that tell case apart will not find it."},
};

// On the bytes of each image that opened.
constexpr Rule<LineFacts> ImageBytesRules[] = {
    {"image-unreadable", Level::Error, Topic::Unread, Shipping, ExplainsNothing,
     [](const LineFacts& f) { return !ImageOpened(f) || f.Check->Read; },
     [](const LineFacts& f) { return f.Check->ReadError; }, "An image could not be read to its end",
     "Make sure the file is not still being written, that its disk is there and that you may read "
     "it, then run lint again."},
    // The dock loads PNG images only: it shows nothing for other data.
    {"image-not-png", Level::Error, Topic::NotPng, Shipping, ExplainsNothing,
     [](const LineFacts& f) { return !BytesRead(f) || f.Check->Png.IsPng; },
     [](const LineFacts& f) {
       return "the image " + QuotedShowingEdgeSpaces(f.Opened) +
              " is not a PNG; the dock draws with alpha, so use PNG images";
     },
     "An image is not a PNG",
     "Export the image as PNG, with transparency: renaming a JPEG or a BMP to .png does not make "
     "it one."},
    {"damaged-png", Level::Error, Topic::DamagedPng, Shipping, ExplainsNothing,
     [](const LineFacts& f) {
       return !BytesRead(f) || !f.Check->Png.IsPng || f.Check->Png.Problems.empty();
     },
     [](const LineFacts& f) {
       return "the image " + QuotedShowingEdgeSpaces(f.Opened) +
              " is a damaged PNG: " + skin::DamagedPngText(f.Check->Png);
     },
     "An image is a damaged PNG",
     "Export the image again from your image editor; a file cut short by a copy or a download "
     "looks the same, so copy it again."},
    {"png-chunks-ignored", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const LineFacts& f) {
       return !BytesRead(f) || !f.Check->Png.Sound() || f.Check->Png.Ignored.empty();
     },
     [](const LineFacts& f) {
       return "the image " + QuotedShowingEdgeSpaces(f.Opened) + " holds " +
              skin::IgnoredChunksText(f.Check->Png);
     },
     "An image holds chunks that viewers ignore",
     "The picture is fine. To make the skin smaller, export without extra data (text, time, colour "
     "profile) or pass the file through a PNG optimiser."},
    {"no-alpha-channel", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const LineFacts& f) {
       return !BytesRead(f) || !f.Check->Png.Sound() || f.Check->Png.HasAlpha();
     },
     [](const LineFacts& f) {
       const unsigned colour = f.Check->Png.ColourType;
       return "the image " + QuotedShowingEdgeSpaces(f.Opened) + " has no alpha channel (" +
              (colour == 0   ? "grey"
               : colour == 3 ? "a palette"
                             : "RGB") +
              " without tRNS); the dock draws with alpha";
     },
     "An image has no alpha channel",
     "Export the image as an RGBA PNG (with transparency), so that its edges and shadows blend "
     "with the desktop instead of showing a solid background."},
};

// On each line that is not a setting.
constexpr Rule<LineFacts> KeyRules[] = {
    {"line-without-key", Level::Error, Topic::Setting, Author, Explains(FailureKind::ParseError),
     [](const LineFacts& f) { return f.Shape != KeyShape::Empty; },
     [](const LineFacts&) { return std::string("a line that begins with '=' has no key"); },
     "A line begins with '='",
     "Write the element's name before the '=' (for example Close=close.png), or delete the line."},
    {"setting-after-comment-marker", Level::Error, Topic::Setting, Author,
     Explains(FailureKind::ParseError),
     [](const LineFacts& f) { return f.Shape != KeyShape::AfterCommentMarker; },
     [](const LineFacts& f) {
       return "a line holding '=' is a setting, even after '" + std::string(f.Marker) +
              "'; a comment is a line without '='";
     },
     "A line with '=' after a comment marker",
     "A comment is any line without '=': take the '=' out of the comment, or put the comment on a "
     "line of its own."},
    {"space-around-key", Level::Error, Topic::Setting, Author, Explains(FailureKind::ParseError),
     [](const LineFacts& f) { return f.Shape != KeyShape::Spaced; },
     [](const LineFacts& f) {
       const std::string_view trimmed = Trimmed(f.Key);
       const bool before = f.Key.front() == ' ' || f.Key.front() == '\t';
       const bool after = f.Key.back() == ' ' || f.Key.back() == '\t';
       return std::string("a space ") +
              (before && after ? "before and after"
               : before        ? "before"
                               : "after") +
              " the key " + QuotedShowingEdgeSpaces(trimmed) +
              "; keys are taken as they stand: write '" + std::string(trimmed) +
              "=' at the start of the line";
     },
     "A space before or after a key",
     "Delete the spaces around the name: write Name=file.png at the very start of the line."},
    {"unknown-key", Level::Error, Topic::Setting, Author, Explains(FailureKind::ParseError),
     [](const LineFacts& f) { return f.Shape != KeyShape::Unknown; },
     [](const LineFacts& f) {
       std::string text = QuotedShowingEdgeSpaces(f.Key) + " is not a setting";
       if (const std::optional<std::string_view> closest = ClosestKey(Trimmed(f.Key))) {
         text += "; did you mean '" + std::string(*closest) + "'?";
       } else {
         text += "; the keys are " + KeyList();
       }
       return text;
     },
     "A key that is not a setting",
     "Spell the key as one of the fifteen elements of this guide or as Description; lint names the "
     "nearest one."},
};

// After the last line that names an element again, when there are not
// fifteen image lines.
constexpr Rule<RepeatFacts> RepeatRules[] = {
    {"element-named-again", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const RepeatFacts& f) { return f.Lines->size() < 2; },
     [](const RepeatFacts& f) {
       return std::string(SkinElementNames[f.Element]) + " is named again (lines " +
              LineList(*f.Lines) +
              "): the later line wins, and both files' bytes are stored in the skin";
     },
     "An element is named on more than one line",
     "Keep one line for each element: the later line wins, and the earlier image is stored in the "
     "skin for nothing, so delete the line you do not mean."},
};

// After a line that names an element again, of fifteen image lines.
constexpr Rule<LeftOutFacts> LeftOutRules[] = {
    {"element-left-out", Level::Error, Topic::ElementLeftOut, Shipping, ExplainsNothing,
     [](const LeftOutFacts&) { return false; },
     [](const LeftOutFacts& f) {
       return f.Missing + " has no line: the skin will have no " + f.Missing + " image; line " +
              std::to_string(f.Line) + " names " + std::string(SkinElementNames[f.Element]) +
              " again, after line " + std::to_string(f.Earlier);
     },
     "Fifteen lines, but one element named twice and another never",
     "Change the line that names an element again to the element that has no line: otherwise the "
     "skin has no image for it."},
};

// Where Liverypress stops: after its line's findings, or at the very end.
constexpr Rule<StopFacts> StopRules[] = {
    {"liverypress-stops-here", Level::Note, Topic::Other, Author, ExplainsNothing,
     [](const StopFacts& f) { return f.Line == 0; },
     [](const StopFacts& f) {
       return "Liverypress stops here with \"" + PrintedBytes(f.Message) + "\"";
     },
     "Where Liverypress stops, and what it says",
     "Nothing to do about the note itself: fix the errors at that line or before it, and "
     "Liverypress goes past it."},
    {"liverypress-says", Level::Note, Topic::Other, Author, ExplainsNothing,
     [](const StopFacts& f) { return f.Line > 0; },
     [](const StopFacts& f) { return "Liverypress says \"" + PrintedBytes(f.Message) + "\""; },
     "What Liverypress says at the end",
     "Nothing to do about the note itself: fix the errors lint lists, and Liverypress builds the "
     "skin."},
};

// On the whole configuration, once its lines are read.
constexpr Rule<TotalFacts> TotalRules[] = {
    {"not-fifteen-image-lines", Level::Error, Topic::ImageCount, Author,
     Explains(FailureKind::WrongImageCount),
     [](const TotalFacts& f) { return f.ImageLines == static_cast<long long>(SkinElementCount); },
     [](const TotalFacts& f) {
       std::string text = CountOf(f.ImageLines, "image line") + ", not 15";
       if (!f.Missing.empty()) {
         text += "; missing: " + Joined(f.Missing);
       }
       if (!f.NamedTwice.empty()) {
         text += "; named twice: " + Joined(f.NamedTwice);
       }
       return text;
     },
     "Not fifteen image lines",
     "A skin needs one line for each of the fifteen elements: add the ones lint lists as missing "
     "and delete the ones named twice."},
    {"skin-too-large", Level::Error, Topic::Other, Author, ExplainsNothing,
     [](const TotalFacts& f) { return f.SkinSize <= skin::MaxSkinSize; },
     [](const TotalFacts& f) {
       return StringPrintf("the skin would be %lld bytes, larger than the 2 GiB a skin can hold",
                           static_cast<long long>(f.SkinSize));
     },
     "The skin would be larger than 2 GiB",
     "Use smaller images: a dock's images take a few kilobytes each, so a huge file is most likely "
     "the wrong one."},
    {"no-description", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const TotalFacts& f) { return f.HasDescription; },
     [](const TotalFacts&) {
       return std::string("no description; add a line such as Description=Blue glass");
     },
     "No description",
     "Add a line such as Description=Blue glass: a few words that name the skin for whoever "
     "chooses it."},
    {"border-heights-differ", Level::Warning, Topic::Other, Author, ExplainsNothing,
     [](const TotalFacts& f) {
       const auto& s = f.Sizes;
       return !s[0] || !s[1] || !s[2] ||
              (s[0]->Height == s[1]->Height && s[1]->Height == s[2]->Height);
     },
     [](const TotalFacts& f) {
       return StringPrintf(
           "the borders are not the same height: LeftBorder %u, MiddleBorder %u, "
           "RightBorder %u pixels",
           f.Sizes[0]->Height, f.Sizes[1]->Height, f.Sizes[2]->Height);
     },
     "The three borders are not the same height",
     "Draw LeftBorder, MiddleBorder and RightBorder at one height: the dock's strip is as tall as "
     "the tallest, so a shorter one leaves a gap."},
    // The two images of a state pair take turns at one place of the dock.
    {"pair-sizes-differ", Level::Warning, Topic::Other, Shipping, ExplainsNothing,
     [](const TotalFacts& f) { return DifferingPairs(f).empty(); },
     [](const TotalFacts& f) { return DifferingPairs(f); },
     "The two images of a pair differ in size",
     "Draw StackOff and StackOn, Folder and OpenFolder, Recycler and RecyclerFull at one size "
     "each: the two of a pair take turns at one place, and a change of size makes the dock jump."},
    {"images-in-current-folder", Level::Note, Topic::Other, Author, ExplainsNothing,
     [](const TotalFacts& f) { return f.MissingFrom.empty(); },
     [](const TotalFacts& f) {
       return "images are missing in " + DisplayBytes(f.MissingFrom) +
              " but exist in the current folder: use -C .";
     },
     "The images are missing in the configuration's folder but exist in the current one",
     "Add -C . to take the images from the current folder, or move the configuration beside its "
     "images."},
};

// ---------------------------------------------------------------------------
// The query: which rows an audience is shown, and in what order their
// findings come.

class Findings {
 public:
  // Shows `audience` its rows; for CompileFailure, the rows that explain a
  // failure of kind `explained`.
  Findings(Audience audience, const std::function<void(const LintFinding&)>& report,
           FailureKind explained = FailureKind::CannotWrite)
      : audience_(audience), explained_(explained), report_(report) {}

  template <typename Facts>
  bool Shows(const Rule<Facts>& rule) const {
    return audience_ == Audience::CompileFailure ? (rule.Explained & Explains(explained_)) != 0
                                                 : (rule.Audiences & Shown(audience_)) != 0;
  }
  template <typename Facts, std::size_t N>
  bool ShowsAny(const Rule<Facts> (&rules)[N]) const {
    return std::any_of(std::begin(rules), std::end(rules),
                       [this](const Rule<Facts>& rule) { return Shows(rule); });
  }

  // The findings of `rules` on `facts`, at `line` (0: the whole file, said
  // at the end), reported as they are found.
  template <typename Facts, std::size_t N>
  void Apply(const Rule<Facts> (&rules)[N], const Facts& facts, long long line) {
    for (const Rule<Facts>& rule : rules) {
      if (Shows(rule) && !rule.Holds(facts)) {
        Add(LintFinding{line, rule.Kind, rule.Finding(facts), rule.About});
      }
    }
  }

  // The same for a line not reached yet: reported when the lines reach it,
  // before that line's own findings, or after them.
  template <typename Facts, std::size_t N>
  void ApplyAt(const Rule<Facts> (&rules)[N], const Facts& facts, long long line, bool before,
               bool stop = false) {
    for (const Rule<Facts>& rule : rules) {
      if (Shows(rule) && !rule.Holds(facts)) {
        Schedule(Scheduled{line, before,
                           LintFinding{line, rule.Kind, rule.Finding(facts), rule.About}, stop});
      }
    }
  }

  // A read that failed: no rule, but what leaves the rules unknown.
  void Unread(long long line, std::string text) {
    Add(LintFinding{line, Level::Error, std::move(text), Topic::Unread});
  }

  // Where Liverypress stops, with the error that replaces the note when a
  // read failed there that lint's own reading did not meet.
  void Stop(const StopFacts& stop, std::optional<LintFinding> readFault) {
    stopReadFault_ = std::move(readFault);
    if (stop.Line > 0) {
      ApplyAt(StopRules, stop, stop.Line, false, true);
      return;
    }
    for (const Rule<StopFacts>& rule : StopRules) {
      if (Shows(rule) && !rule.Holds(stop)) {
        stopNote_ = LintFinding{0, rule.Kind, rule.Finding(stop), rule.About};
      }
    }
  }

  // Reports what comes before line `line`'s own findings.
  void Reach(long long line) {
    std::size_t due = 0;
    while (due < scheduled_.size() && (scheduled_[due].Line < line ||
                                       (scheduled_[due].Line == line && scheduled_[due].Before))) {
      Report(scheduled_[due++]);
    }
    scheduled_.erase(scheduled_.begin(), scheduled_.begin() + static_cast<std::ptrdiff_t>(due));
  }

  // Reports what is left: the findings of lines not reached, then those of
  // the whole file, the note on where Liverypress stops last.
  void Finish() {
    for (const Scheduled& scheduled : scheduled_) {
      Report(scheduled);
    }
    scheduled_.clear();
    for (const LintFinding& finding : wholeFile_) {
      report_(finding);
    }
    wholeFile_.clear();
    if (stopNote_) {
      report_(stopReadFault_ && !configUnread_ ? *stopReadFault_ : *stopNote_);
    }
  }

 private:
  struct Scheduled {
    long long Line = 0;
    bool Before = false;  // before the line's own findings
    LintFinding Finding;
    bool LiverypressStop = false;  // the note on where Liverypress stops
  };

  void Add(LintFinding finding) {
    if (finding.Kind == Level::Error &&
        (finding.Topic == Topic::Unread || finding.Topic == Topic::Image)) {
      if (finding.Line == 0) {
        configUnread_ = true;
      } else {
        imageUnreadLine_ = finding.Line;
      }
    }
    if (finding.Line == 0) {
      wholeFile_.push_back(std::move(finding));
      return;
    }
    report_(finding);
  }

  void Schedule(Scheduled scheduled) {
    // After those of the same place, so that they keep the order they came in.
    scheduled_.insert(std::upper_bound(scheduled_.begin(), scheduled_.end(), scheduled,
                                       [](const Scheduled& a, const Scheduled& b) {
                                         return a.Line != b.Line ? a.Line < b.Line
                                                                 : a.Before && !b.Before;
                                       }),
                      std::move(scheduled));
  }

  // A finding that waited for its line. The note on where Liverypress stops,
  // when a read that failed stopped it and lint's own reading of that image
  // met no error, is that read's error instead: it says nothing of the
  // configuration.
  void Report(const Scheduled& scheduled) {
    if (scheduled.LiverypressStop && stopReadFault_ && imageUnreadLine_ != scheduled.Line) {
      report_(*stopReadFault_);
      return;
    }
    report_(scheduled.Finding);
  }

  const Audience audience_;
  const FailureKind explained_;
  const std::function<void(const LintFinding&)>& report_;
  std::vector<Scheduled> scheduled_;
  std::vector<LintFinding> wholeFile_;
  std::optional<LintFinding> stopNote_;
  std::optional<LintFinding> stopReadFault_;
  // Where the reading failed or refused a file: the configuration, and the
  // last line whose image could not be read or was refused.
  bool configUnread_ = false;
  long long imageUnreadLine_ = 0;
};

// Reads the image `file` (`size` bytes, opened at `opened`) through once:
// checked as a PNG while its outcome is open, then read to its end as the
// compile's copy reads it, and inspected again for a size that changed.
ImageCheck CheckImageFile(platform::File file, std::int64_t size, const std::string& opened) {
  ImageCheck check;
  FileSource source;
  source.Adopt(std::move(file), size, opened);
  skin::PngChecker checker;
  bool settled = false;
  check.Read = skin::ReadPieces(source, 0, size, [&](std::span<const unsigned char> piece) {
    settled = settled || !checker.Add(piece);
    return true;
  });
  check.Png = checker.Finish();
  if (!check.Read) {
    check.ReadError = source.ErrorText();
    check.Through = Fault::ReadFailed;
    check.ThroughReason = source.ErrorText();
    return check;
  }
  if (const platform::Result<platform::FileInfo> after = platform::InspectPath(opened);
      !after || after->Size != size) {
    check.Through = after ? Fault::ChangedWhileCopied : Fault::ReadFailed;
    check.ThroughReason = after ? std::string() : after.error().Text;
  }
  return check;
}

// ---------------------------------------------------------------------------
// The one reading of a configuration that gathers the facts, each line's as
// it is read, and hands them to the rules.

using ElementLines = std::array<std::vector<long long>, SkinElementCount>;

// When fifteen image lines name an element more than once, the elements
// that no line names: each paired with a line that names another again, in
// the order of the lines.
std::vector<LeftOutFacts> ElementsLeftOut(const ElementLines& lines) {
  std::vector<std::string> missing;
  std::vector<LeftOutFacts> again;
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::vector<long long>& at = lines[i];
    if (at.empty()) {
      missing.emplace_back(SkinElementNames[i]);
    }
    for (std::size_t j = 1; j < at.size(); ++j) {
      again.push_back(LeftOutFacts{{}, at[j], at[j - 1], i});
    }
  }
  std::sort(again.begin(), again.end(),
            [](const LeftOutFacts& a, const LeftOutFacts& b) { return a.Line < b.Line; });
  again.resize(std::min(again.size(), missing.size()));
  for (std::size_t i = 0; i < again.size(); ++i) {
    again[i].Missing = missing[i];
  }
  return again;
}

// The regular files of a folder, found by their names and their stems with
// ASCII letters folded.
struct FolderListing {
  std::vector<std::string> Names;  // sorted
  std::unordered_multimap<std::string, std::size_t> ByName;
  std::unordered_multimap<std::string, std::size_t> ByStem;
};

// The listing of `folder`; none when it cannot be read.
std::optional<FolderListing> ListFolder(const std::string& folder) {
  platform::Result<std::vector<std::string>> listed = platform::ListRegularFiles(folder);
  if (!listed) {
    return std::nullopt;
  }
  FolderListing listing;
  listing.Names = std::move(*listed);
  std::sort(listing.Names.begin(), listing.Names.end());
  for (std::size_t i = 0; i < listing.Names.size(); ++i) {
    listing.ByName.emplace(skin::AsciiLowered(listing.Names[i]), i);
    listing.ByStem.emplace(skin::AsciiLowered(Stem(listing.Names[i])), i);
  }
  return listing;
}

// The files of the listed folder that the missing `opened` most likely
// means, as "; did you mean ...?": the same name in another case, without
// spaces at its ends or (with `otherExtensions`) with another extension;
// else the nearest by edit distance. Empty when none is near.
std::string NearMissesIn(const FolderListing& listing, const std::string& opened,
                         bool otherExtensions = true) {
  const std::string base = BaseName(opened);
  const std::string trimmed(Trimmed(base));
  // The names equal to the path's name or to it trimmed, or of the same
  // stem as it trimmed, in any case: in the order of the names.
  std::set<std::size_t> found;
  const auto add = [&found](const std::unordered_multimap<std::string, std::size_t>& index,
                            std::string_view key) {
    const auto [first, last] = index.equal_range(skin::AsciiLowered(key));
    for (auto it = first; it != last; ++it) {
      found.insert(it->second);
    }
  };
  add(listing.ByName, base);
  add(listing.ByName, trimmed);
  if (otherExtensions && !Stem(trimmed).empty()) {
    add(listing.ByStem, Stem(trimmed));
  }
  std::vector<std::string> near;
  for (const std::size_t i : found) {
    near.push_back(QuotedShowingEdgeSpaces(listing.Names[i]));
  }
  if (near.empty()) {
    const std::vector<std::string_view> candidates(listing.Names.begin(), listing.Names.end());
    if (const std::optional<std::string_view> closest = ClosestName(base, candidates)) {
      near.push_back(QuotedShowingEdgeSpaces(*closest));
    }
  }
  if (near.empty()) {
    return {};
  }
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) {
    text += (i == 0                                           ? ""
             : i + 1 == std::min<std::size_t>(near.size(), 3) ? " or "
                                                              : ", ") +
            near[i];
  }
  return text + "?";
}

}  // namespace

std::string NearNamesOfMissing(const std::string& path) {
  if (path.empty() || platform::NameExists(path)) {
    return {};
  }
  // Not by their stems: beside blue.txt stand blue.qbsk and blue.html.
  const std::optional<FolderListing> listing = ListFolder(FolderOf(path));
  return listing ? NearMissesIn(*listing, path, false) : std::string();
}

namespace {

class ConfigurationPass {
 public:
  // With a `lastLine`, only the findings of the lines up to it, each line's
  // own: the lines after it are not read.
  ConfigurationPass(const std::string& path, const skin::CompileOptions& options,
                    Findings& findings, long long lastLine = 0)
      : path_(path), options_(options), findings_(findings), lastLine_(lastLine) {}

  void Run() {
    FileSource source;
    if (const platform::Status opened = source.Open(path_); !opened) {
      // Liverypress reads no lines from it, and says so at the end.
      findings_.Unread(0, opened.error().Text + NearNamesOfMissing(path_));
      FindStopOnly();
      findings_.Finish();
      return;
    }
    configIdentity_ = source.Identity();
    configSize_ = source.Size();
    HeadFacts head;
    if (!ReadHead(source, head)) {
      if (!head.IsSkin) {
        FindStopOnly();
      }
      findings_.Finish();
      return;
    }
    hasBom_ = head.Utf8Bom;
    // What comes at a line but is known only from other lines is found
    // before the lines are read for their own findings.
    if (lastLine_ == 0) {
      ScheduleRepeats();
    }
    findStop_ = lastLine_ == 0 && findings_.ShowsAny(StopRules);
    // Counts of lines not all read would blame the configuration.
    if (ReadLines(true) && lastLine_ == 0) {
      findings_.Apply(TotalRules, Totals(), 0);
    }
    findings_.Finish();
  }

 private:
  // The file's start: a skin, text Liverypress cannot read, a byte order
  // mark, a 0x1A byte. False when the lines cannot be read from it.
  bool ReadHead(FileSource& source, HeadFacts& head) {
    std::string sample(static_cast<std::size_t>(std::min<std::int64_t>(
                           source.Size(), static_cast<std::int64_t>(EncodingSampleSize))),
                       '\0');
    if (!source.ReadAt(0,
                       std::span(reinterpret_cast<unsigned char*>(sample.data()), sample.size()))) {
      findings_.Unread(0, source.ErrorText());
      return false;
    }
    head.IsSkin = sample.starts_with(skin::SkinSignature);
    if (head.IsSkin) {
      findings_.Apply(SkinRules, head, 0);
      return false;
    }
    const auto zeros = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\0'));
    if (sample.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
        sample.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
      head.Text = HeadFacts::Encoding::Utf32Bom;
    } else if (sample.starts_with("\xFF\xFE") || sample.starts_with("\xFE\xFF")) {
      head.Text = HeadFacts::Encoding::Utf16Bom;
    } else if (sample.size() >= 2 && zeros * 4 >= sample.size()) {
      head.Text = HeadFacts::Encoding::WideZeros;
    } else {
      head.Utf8Bom = sample.starts_with(Utf8Bom);
    }
    findings_.Apply(EncodingRules, head, 1);
    if (head.Text != HeadFacts::Encoding::Readable) {
      return false;
    }
    return FindCtrlZ(source, head);
  }

  // Warns of text after a 0x1A byte. False when the file cannot be read.
  bool FindCtrlZ(FileSource& source, HeadFacts& head) {
    long long line = 1;
    std::int64_t offset = 0;
    std::int64_t found = -1;
    // Past the limit of a configuration the lines are not read either.
    const std::int64_t limit = options_.ConfigByteLimit;
    const std::int64_t scanned = limit > 0 ? std::min(source.Size(), limit) : source.Size();
    const bool read =
        skin::ReadPieces(source, 0, scanned, [&](std::span<const unsigned char> piece) {
          for (const unsigned char byte : piece) {
            if (byte == 0x1A) {
              found = offset;
              return false;
            }
            line += byte == '\n';
            ++offset;
          }
          return true;
        });
    if (!read) {
      findings_.Unread(0, source.ErrorText());
      return false;
    }
    if (found >= 0 && found + 1 < source.Size()) {
      head.AfterCtrlZ = source.Size() - found - 1;
      findings_.ApplyAt(CtrlZRules, head, line, true);
    }
    return true;
  }

  // The line's bytes and what it is; the first line without its byte order
  // mark, which is reported already, so that the rest is looked at.
  std::pair<std::string_view, skin::ConfigLine> Parsed(
      const skin::ConfigReader& configuration) const {
    std::string_view text = configuration.Text();
    if (configuration.Number() == 1 && hasBom_) {
      text.remove_prefix(Utf8Bom.size());
      return {text, skin::ParseConfigLine(text)};
    }
    return {text, configuration.Line()};
  }

  // The lines of each element, found by a first walk of the lines, for what
  // comes at a line that names an element again. Fifteen image lines pass
  // Liverypress's count: each such line then leaves another element out of
  // the skin. Else the last line of each element named again is warned of.
  void ScheduleRepeats() {
    skin::ConfigReader configuration;
    if (OpenLines(configuration)) {
      while (configuration.Next()) {
        const skin::ConfigLine parsed = Parsed(configuration).second;
        if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
          lines_[skin::ElementIndex(parsed.Element)].push_back(configuration.Number());
        }
      }
      CheckReadError(configuration);
    }
    std::size_t imageLines = 0;
    for (const std::vector<long long>& at : lines_) {
      imageLines += at.size();
    }
    if (imageLines != SkinElementCount) {
      for (std::size_t i = 0; i < SkinElementCount; ++i) {
        findings_.ApplyAt(RepeatRules, RepeatFacts{i, &lines_[i]},
                          lines_[i].empty() ? 0 : lines_[i].back(), false);
      }
      return;
    }
    for (const LeftOutFacts& left : ElementsLeftOut(lines_)) {
      findings_.ApplyAt(LeftOutRules, left, left.Line, false);
    }
  }

  // Opens the configuration for a walk of its lines; an open that fails is
  // said once for both walks.
  bool OpenLines(skin::ConfigReader& configuration) {
    if (configuration.Open(path_, options_.ConfigByteLimit)) {
      return true;
    }
    if (!openErrorSaid_) {
      openErrorSaid_ = true;
      findings_.Unread(0, "cannot open " + DisplayBytes(path_) + ": " + configuration.OpenError() +
                              NearNamesOfMissing(path_));
    }
    return false;
  }

  std::string ReadFailedText(const std::string& reason) const {
    return "reading " + DisplayBytes(path_) + " failed part-way: " + reason;
  }

  // A read of the configuration that failed part-way, said once for both
  // walks of the lines.
  void CheckReadError(const skin::ConfigReader& configuration) {
    if (configuration.ReadFailed() && !readErrorSaid_) {
      readErrorSaid_ = true;
      findings_.Unread(0, configuration.TooLarge() ? ConfigTooLargeText(path_)
                                                   : ReadFailedText(configuration.ReadError()));
    }
  }

  // Where Liverypress stops, for a file whose lines lint does not read for
  // their findings: its text is one Liverypress cannot read, or its start
  // could not be read.
  void FindStopOnly() {
    if (!findings_.ShowsAny(StopRules)) {
      return;
    }
    findStop_ = true;
    ReadLines(false);
  }

  // Walks the lines; with `report`, gives each line's facts to the rules.
  // False when the lines could not all be read.
  bool ReadLines(bool report) {
    skin::ConfigReader configuration;
    const bool opened =
        report ? OpenLines(configuration) : configuration.Open(path_, options_.ConfigByteLimit);
    if (!opened) {
      StopAtEnd(configuration, false);
      return false;
    }
    while (configuration.Next()) {
      const long long number = configuration.Number();
      if (lastLine_ > 0 && number > lastLine_) {
        return true;
      }
      if (report) {
        findings_.Reach(number);
      }
      const auto [text, parsed] = Parsed(configuration);
      LineFacts line;
      line.Number = number;
      line.Kind = parsed.Kind;
      switch (parsed.Kind) {
        case skin::ConfigLine::LineKind::Ignored:
          break;
        case skin::ConfigLine::LineKind::Description:
          description_ = parsed.Value;
          break;
        case skin::ConfigLine::LineKind::Image:
          line.ZeroByteWhole = ImageValueWithZeroByte(text);
          GatherImage(line, skin::ElementIndex(parsed.Element), std::string(parsed.Value), report);
          break;
        case skin::ConfigLine::LineKind::Invalid:
          GatherKey(line, text.substr(0, text.find('=')));
          break;
      }
      if (report) {
        findings_.Apply(LineRules, line, number);
        if (line.Found == Fault::None && line.Kind == skin::ConfigLine::LineKind::Image &&
            findings_.ShowsAny(NameRules)) {
          for (const PortabilityFinding& problem :
               PortabilityProblems(line.Path, FilesBeside(line.Opened))) {
            findings_.Apply(NameRules, NameFacts{&problem}, number);
          }
        }
        findings_.Apply(ImageBytesRules, line, number);
        findings_.Apply(KeyRules, line, number);
        Count(line);
      }
      FollowCompile(configuration, line);
    }
    if (report) {
      CheckReadError(configuration);
    }
    StopAtEnd(configuration, true);
    return !configuration.ReadFailed();
  }

  void GatherKey(LineFacts& line, std::string_view key) {
    line.Key = key;
    const std::string_view trimmed = Trimmed(key);
    if (key.empty()) {
      line.Shape = KeyShape::Empty;
      return;
    }
    for (const std::string_view marker : {"#", ";", "//"}) {
      if (trimmed.starts_with(marker)) {
        line.Shape = KeyShape::AfterCommentMarker;
        line.Marker = marker;
        return;
      }
    }
    line.Shape = trimmed != key && IsSettingKey(trimmed) ? KeyShape::Spaced : KeyShape::Unknown;
  }

  void GatherImage(LineFacts& line, std::size_t element, std::string path, bool report) {
    line.Element = element;
    line.Path = std::move(path);
    if (line.Path.empty()) {
      line.Found = Fault::NoPath;
      return;
    }
    line.Opened = skin::ImagePath(line.Path, options_);
    // The size limit is checked for the whole skin, in the totals.
    skin::ImageLimits limits;
    limits.Configuration = configIdentity_;
    limits.Room = std::numeric_limits<std::int64_t>::max();
    skin::OpenedImage found = skin::OpenImage(line.Opened, limits);
    line.Found = found.Problem.Fault;
    line.Reason = std::move(found.Problem.Reason);
    line.Size = found.Size;
    if (line.Found == Fault::Missing && report) {
      line.NearMisses = NearMisses(line.Opened);
      // Taken from the configuration's folder (or -C), but there in the
      // current folder, as a build that ran from there may have meant.
      if (line.Opened != line.Path && platform::InspectPath(line.Path)) {
        missingFrom_ = options_.ImageFolder;
      }
    }
    if (line.Found == Fault::None &&
        ((report && findings_.ShowsAny(ImageBytesRules)) || (findStop_ && !stop_))) {
      line.Check = &CheckOnce(std::move(found), line.Opened);
    }
  }

  // The check of the image `found`, opened at `opened`, made once for each
  // file met under that name.
  const ImageCheck& CheckOnce(skin::OpenedImage found, const std::string& opened) {
    if (checked_.size() >= MaxKeptImageChecks) {
      checked_.clear();
    }
    const auto key =
        std::make_pair(std::make_pair(found.Identity.Device, found.Identity.Index), opened);
    auto at = checked_.find(key);
    if (at == checked_.end()) {
      at = checked_.emplace(key, CheckImageFile(std::move(found.File), found.Size, opened)).first;
    }
    return at->second;
  }

  // What the totals need of a line, kept in place of the line.
  void Count(const LineFacts& line) {
    if (line.Kind != skin::ConfigLine::LineKind::Image) {
      return;
    }
    ++imageLines_;
    if (line.Found == Fault::None) {
      imagesSize_ += line.Size;
    }
    // The later line wins.
    sizes_[line.Element] = SoundSize(line);
  }

  TotalFacts Totals() const {
    TotalFacts totals;
    for (std::size_t i = 0; i < SkinElementCount; ++i) {
      const std::vector<long long>& at = lines_[i];
      const std::string name(SkinElementNames[i]);
      if (at.empty()) {
        totals.Missing.push_back(name);
      } else if (at.size() > 1) {
        totals.NamedTwice.push_back(name + " (lines " + LineList(at) + ")");
      }
    }
    totals.ImageLines = imageLines_;
    totals.SkinSize = static_cast<std::int64_t>(skin::FirstDataOffset) +
                      static_cast<std::int64_t>(description_.size()) + imagesSize_;
    totals.HasDescription = !description_.empty();
    totals.Sizes = sizes_;
    totals.MissingFrom = missingFrom_;
    return totals;
  }

  // Follows the compile run's own reading of the line, as Liverypress reads
  // it (a byte order mark and all), until the run would stop: what it packs,
  // and where and why it stops.
  void FollowCompile(const skin::ConfigReader& configuration, const LineFacts& line) {
    if (!findStop_ || stop_) {
      return;
    }
    const skin::ConfigLine& read = configuration.Line();
    const long long number = configuration.Number();
    switch (read.Kind) {
      case skin::ConfigLine::LineKind::Ignored:
        break;
      case skin::ConfigLine::LineKind::Description:
        compileDescription_ = read.Value.size();
        break;
      case skin::ConfigLine::LineKind::Invalid: {
        skin::CompileFailure failure;
        failure.Kind = FailureKind::ParseError;
        failure.Line = number;
        failure.Path = path_;
        failure.Message = "Error parse in " + std::to_string(number) + " line";
        failure.LineText = configuration.Text();
        StopWith(failure);
        break;
      }
      case skin::ConfigLine::LineKind::Image: {
        // Only the first line reads otherwise, with a byte order mark, and
        // then it is no image line.
        ++compileImageLines_;
        skin::ImageProblem problem{line.Found, line.Reason};
        std::int64_t size = line.Size;
        if (problem.Fault == Fault::IsConfiguration) {
          // The compile does not look for the configuration: it packs it.
          problem.Fault = configSize_ > 0 ? Fault::None : Fault::Empty;
          size = configSize_;
        }
        // Refused as the compile's open finds it, or unread as its copy does.
        bool unread = false;
        if (problem.Fault == Fault::None && size > skin::MaxSkinSize - compileEnd_) {
          problem = skin::ImageProblem{Fault::TooLarge, {}};
        } else if (problem.Fault == Fault::None && line.Check != nullptr &&
                   line.Check->Through != Fault::None) {
          problem = skin::ImageProblem{line.Check->Through, line.Check->ThroughReason};
          unread = true;
        }
        if (problem.Fault == Fault::None) {
          compileEnd_ += size;
          break;
        }
        skin::CompileFailure failure;
        failure.Kind = unread ? FailureKind::ImageUnread : FailureKind::ImageRefused;
        failure.Line = number;
        failure.Path = std::string(read.Value);
        failure.Message = "Error file size of " + failure.Path;
        failure.Image = std::move(problem);
        StopWith(failure);
        break;
      }
    }
  }

  // Where the compile run stops once the lines have ended, if it does.
  void StopAtEnd(const skin::ConfigReader& configuration, bool opened) {
    if (!findStop_ || stop_) {
      return;
    }
    if (configuration.TooLarge()) {
      // A configuration too large for Liverykit is no stop of Liverypress's.
      stop_ = true;
      return;
    }
    skin::CompileFailure failure;
    failure.Path = path_;
    if (opened && configuration.ReadFailed()) {
      failure.Kind = FailureKind::ConfigReadError;
      failure.Message = "Error read of " + path_;
      failure.ReadError = configuration.ReadError();
    } else if (compileImageLines_ != static_cast<long long>(SkinElementCount)) {
      failure.Kind = FailureKind::WrongImageCount;
      failure.Message = "Amount of files including in config is incorrect";
      failure.ImageLines = compileImageLines_;
      failure.ConfigOpenError = opened ? std::string() : configuration.OpenError();
    } else if (compileDescription_ > static_cast<std::size_t>(skin::MaxSkinSize - compileEnd_)) {
      failure.Kind = FailureKind::DescriptionTooLong;
      failure.Message = "Error description is too long";
    } else {
      return;
    }
    StopWith(failure);
  }

  void StopWith(const skin::CompileFailure& failure) {
    stop_ = true;
    findings_.Stop(StopFacts{failure.Line, failure.Message}, ReadFaultOf(failure));
  }

  // The error of a read that failed in the compile run's reading and
  // stopped it as `failure` says; none when the stop says something of the
  // files themselves.
  std::optional<LintFinding> ReadFaultOf(const skin::CompileFailure& failure) const {
    const auto unread = [](long long line, std::string text) {
      return LintFinding{line, Level::Error, std::move(text), Topic::Unread};
    };
    const std::string& reason = failure.Image.Reason;
    const std::string opened = skin::ImagePath(failure.Path, options_);
    switch (failure.Kind) {
      case FailureKind::ImageRefused:
      case FailureKind::ImageUnread:
        if (failure.Image.Fault == Fault::Missing || failure.Image.Fault == Fault::CannotOpen) {
          return unread(failure.Line, ImageRefusalText(failure.Image.Fault, opened, reason));
        }
        if (failure.Image.Fault == Fault::ReadFailed && !reason.empty()) {
          return unread(failure.Line, reason);
        }
        break;
      case FailureKind::ConfigReadError:
        return unread(0, ReadFailedText(failure.ReadError));
      case FailureKind::WrongImageCount:
        if (!failure.ConfigOpenError.empty()) {
          return unread(0, "cannot open " + DisplayBytes(path_) + ": " + failure.ConfigOpenError +
                               NearNamesOfMissing(path_));
        }
        break;
      case FailureKind::ConfigIsSkin:
      case FailureKind::CannotWrite:
      case FailureKind::ParseError:
      case FailureKind::DescriptionTooLong:
      case FailureKind::ConfigTooLarge:  // said as lint's own error
        break;
    }
    return std::nullopt;
  }

  // The listing of `folder`, made once for the whole run; none when it
  // cannot be read.
  const FolderListing* ListingOf(const std::string& folder) {
    auto [at, added] = listings_.try_emplace(folder);
    if (added) {
      at->second = ListFolder(folder);
    }
    return at->second ? &*at->second : nullptr;
  }

  // The names of the files in the folder of `opened`, sorted; empty when it
  // cannot be listed.
  std::span<const std::string> FilesBeside(const std::string& opened) {
    const FolderListing* listing = ListingOf(FolderOf(opened));
    return listing == nullptr ? std::span<const std::string>() : listing->Names;
  }

  std::string NearMisses(const std::string& opened) {
    const FolderListing* listing = ListingOf(FolderOf(opened));
    return listing == nullptr ? std::string() : NearMissesIn(*listing, opened);
  }

  const std::string& path_;
  const skin::CompileOptions& options_;
  Findings& findings_;
  const long long lastLine_;  // 0: every line
  std::optional<platform::FileIdentity> configIdentity_;
  std::int64_t configSize_ = 0;
  bool hasBom_ = false;
  bool readErrorSaid_ = false;
  bool openErrorSaid_ = false;
  std::string description_;
  ElementLines lines_;
  long long imageLines_ = 0;
  std::int64_t imagesSize_ = 0;
  std::array<std::optional<PixelSize>, SkinElementCount> sizes_;  // of the sound PNGs
  std::string missingFrom_;
  std::map<std::string, std::optional<FolderListing>> listings_;
  // Each image file's check, by its identity and the name it was opened at.
  std::map<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::string>, ImageCheck> checked_;
  // The compile run followed line by line, for where it stops.
  bool findStop_ = false;
  bool stop_ = false;  // found
  long long compileImageLines_ = 0;
  std::int64_t compileEnd_ = static_cast<std::int64_t>(skin::FirstDataOffset);
  std::size_t compileDescription_ = 0;
};

}  // namespace

void FindInConfiguration(const std::string& path, const skin::CompileOptions& options,
                         Audience audience, const std::function<void(const LintFinding&)>& report) {
  Findings findings(audience, report);
  ConfigurationPass(path, options, findings).Run();
}

void LintConfiguration(const std::string& path, const skin::CompileOptions& options,
                       const std::function<void(const LintFinding&)>& report) {
  FindInConfiguration(path, options, Audience::Lint, report);
}

std::vector<LintFinding> LintConfiguration(const std::string& path,
                                           const skin::CompileOptions& options) {
  std::vector<LintFinding> found;
  LintConfiguration(path, options,
                    [&found](const LintFinding& finding) { found.push_back(finding); });
  return found;
}

std::vector<LintFinding> WatchPageFindings(const std::string& path,
                                           const skin::CompileOptions& options) {
  std::vector<LintFinding> found;
  FindInConfiguration(path, options, Audience::WatchPage,
                      [&found](const LintFinding& finding) { found.push_back(finding); });
  return found;
}

CompileFindings::CompileFindings(const std::string& configPath, const skin::CompileOptions& options)
    : configPath_(configPath), options_(options) {}

void CompileFindings::ImageLine(const skin::ConfigReader& line, std::int64_t offset) {
  if (lines_.size() < SkinElementCount) {
    lines_.push_back(Line{line.Number(), skin::ElementIndex(line.Line().Element),
                          std::string(line.Line().Value), offset});
  }
}

std::optional<std::vector<LintFinding>> CompileFindings::Findings(const std::string& skinFile,
                                                                  std::int64_t end) const {
  FileSource skin;
  if (!skin.Open(skinFile)) {
    return std::nullopt;
  }
  return Gathered(&skin, end);
}

std::vector<LintFinding> CompileFindings::FindingsInImages() const {
  return Gathered(nullptr, 0);
}

std::vector<LintFinding> CompileFindings::Gathered(FileSource* skin, std::int64_t end) const {
  std::vector<LintFinding> found;
  const std::function<void(const LintFinding&)> report = [&found](const LintFinding& finding) {
    found.push_back(finding);
  };
  kit::Findings findings(Audience::Compile, report);
  const platform::Result<platform::FileInfo> config = platform::InspectPath(configPath_);
  ElementLines elementLines;
  TotalFacts totals;
  for (const Line& line : lines_) {
    elementLines[line.Element].push_back(line.Number);
  }
  // A compile that succeeded read fifteen image lines.
  for (const LeftOutFacts& left : ElementsLeftOut(elementLines)) {
    findings.ApplyAt(LeftOutRules, left, left.Line, false);
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    findings.Reach(line.Number);
    LineFacts facts;
    facts.Number = line.Number;
    facts.Kind = skin::ConfigLine::LineKind::Image;
    facts.Element = line.Element;
    facts.Path = line.Path;
    facts.Opened = skin::ImagePath(line.Path, options_);
    // The image's bytes as the skin holds them, or as its file does.
    ImageCheck check;
    FileSource image;
    FileSource* source = skin;
    skin::ByteRange range{line.Offset,
                          (i + 1 < lines_.size() ? lines_[i + 1].Offset : end) - line.Offset};
    bool opened = true;
    if (skin == nullptr) {
      if (const platform::Status reopened = image.Open(facts.Opened); !reopened) {
        check.ReadError = reopened.error().Text;
        opened = false;
      } else {
        source = &image;
        range = skin::ByteRange{0, image.Size()};
      }
    }
    // Only a file of the configuration's size can be the configuration.
    if (opened && config && config->IsRegular && range.Size == config->Size) {
      if (const platform::Result<platform::FileInfo> same = platform::InspectPath(facts.Opened);
          same && same->Identity == config->Identity) {
        facts.Found = Fault::IsConfiguration;
      }
    }
    if (opened && facts.Found == Fault::None) {
      check.Read = skin::CheckPng(*source, range, &check.Png);
      if (!check.Read) {
        check.ReadError = source->ErrorText();
      }
    }
    facts.Check = &check;
    findings.Apply(LineRules, facts, line.Number);
    findings.Apply(ImageBytesRules, facts, line.Number);
    totals.Sizes[line.Element] = SoundSize(facts);  // the later line wins
  }
  // Only what the compile's lines and the skin's bytes tell is known here.
  findings.Apply(TotalRules, totals, 0);
  findings.Finish();
  return found;
}

std::optional<LintFinding> ExplainFailure(const std::string& path,
                                          const skin::CompileOptions& options,
                                          const skin::CompileFailure& failure) {
  // The line the explaining finding stands on (0: any line); what only
  // packing finds (a read error, the skin's size) lint does not see.
  long long line = failure.Line;
  switch (failure.Kind) {
    case FailureKind::ParseError:
      break;
    case FailureKind::ImageRefused:
      if (failure.Image.Fault != Fault::NoPath && failure.Image.Fault != Fault::Missing &&
          failure.Image.Fault != Fault::Folder && failure.Image.Fault != Fault::NotRegular &&
          failure.Image.Fault != Fault::Empty && failure.Image.Fault != Fault::CannotOpen) {
        return std::nullopt;
      }
      break;
    case FailureKind::WrongImageCount:
      // Text Liverypress cannot read explains the count, on its first line.
      if (!failure.ConfigOpenError.empty()) {
        return std::nullopt;
      }
      line = 0;
      break;
    case FailureKind::ImageUnread:
    case FailureKind::ConfigIsSkin:
    case FailureKind::CannotWrite:
    case FailureKind::ConfigReadError:
    case FailureKind::ConfigTooLarge:
    case FailureKind::DescriptionTooLong:
      return std::nullopt;
  }
  // The first such finding; the later ones are not kept. A finding of a
  // line needs the lines up to it alone.
  std::optional<LintFinding> explained;
  const std::function<void(const LintFinding&)> report = [&](const LintFinding& finding) {
    if (!explained && finding.Kind == Level::Error && (line == 0 || finding.Line == line)) {
      explained = finding;
    }
  };
  Findings findings(Audience::CompileFailure, report, failure.Kind);
  ConfigurationPass(path, options, findings, line).Run();
  return explained;
}

std::string ImageRefusalText(skin::ImageFault fault, const std::string& opened,
                             const std::string& reason) {
  using Fault = skin::ImageFault;
  const std::string shown = QuotedShowingEdgeSpaces(opened);
  switch (fault) {
    case Fault::NoPath:
      return "an image line names no file";
    case Fault::Missing:
    case Fault::CannotOpen:
      return "cannot open the image " + shown + ": " + reason;
    case Fault::Folder:
      return "the image " + shown + " is a folder";
    case Fault::NotRegular:
      return "the image " + shown + " is not a regular file";
    case Fault::Empty:
      return "the image " + shown + " is empty";
    case Fault::IsSkin:
      return "the image " + shown + " is the skin file";
    case Fault::TooLarge:
      return "with the image " + shown + " the skin would be larger than 2 GiB";
    case Fault::IsConfiguration:  // packed all the same: a finding, not a refusal
    case Fault::ReadFailed:
    case Fault::ChangedWhileCopied:
    case Fault::None:
      break;
  }
  return {};
}

namespace {

template <typename Facts, std::size_t N>
void AddGuideEntries(const Rule<Facts> (&rules)[N], std::vector<RuleGuideEntry>& entries) {
  for (const Rule<Facts>& rule : rules) {
    entries.push_back(RuleGuideEntry{rule.Id, rule.Kind, rule.Audiences,
                                     rule.Explained != ExplainsNothing, rule.Title, rule.Advice});
  }
}

}  // namespace

std::vector<RuleGuideEntry> RuleGuideEntries() {
  std::vector<RuleGuideEntry> entries;
  AddGuideEntries(SkinRules, entries);
  AddGuideEntries(EncodingRules, entries);
  AddGuideEntries(CtrlZRules, entries);
  AddGuideEntries(LineRules, entries);
  AddGuideEntries(NameRules, entries);
  AddGuideEntries(ImageBytesRules, entries);
  AddGuideEntries(KeyRules, entries);
  AddGuideEntries(RepeatRules, entries);
  AddGuideEntries(LeftOutRules, entries);
  AddGuideEntries(StopRules, entries);
  AddGuideEntries(TotalRules, entries);
  // Findings::Unread: no rule, the same words wherever a read fails.
  entries.push_back(RuleGuideEntry{
      "cannot-read", Level::Error, Shipping, false, "A file cannot be opened or read",
      "Check that the configuration or image named exists, that you may read it, that its disk "
      "is there and that it is not larger than Liverykit reads (64 MiB for a configuration); "
      "then run lint again. Nothing else can be checked until it reads."});
  return entries;
}

std::string FindingCounts(const std::vector<LintFinding>& findings) {
  const auto count = [&findings](LintLevel level) {
    return static_cast<long long>(
        std::count_if(findings.begin(), findings.end(),
                      [level](const LintFinding& finding) { return finding.Kind == level; }));
  };
  return CountOf(count(Level::Error), "error") + ", " + CountOf(count(Level::Warning), "warning");
}

const char* LevelName(LintLevel level) {
  switch (level) {
    case LintLevel::Error:
      return "error";
    case LintLevel::Warning:
      return "warning";
    case LintLevel::Note:
      break;
  }
  return "note";
}

std::string LintLine(const std::string& path, const LintFinding& finding) {
  std::string line = DisplayBytes(path);
  if (finding.Line > 0) {
    line += ":" + std::to_string(finding.Line);
  }
  return line + ": " + LevelName(finding.Kind) + ": " + finding.Text;
}

std::string ConfigTooLargeText(const std::string& path) {
  return DisplayBytes(path) +
         StringPrintf(" holds more than %lld MiB, more than Liverykit reads of a configuration",
                      static_cast<long long>(ConfigByteLimit >> 20));
}

}  // namespace kit
