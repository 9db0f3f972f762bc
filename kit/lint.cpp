// The checks of Liverykit lint: a configuration read with Liverypress's own
// reader, every image opened where Liverypress would, every problem found
// rather than the first, each with what to change.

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

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/PngCheck.h"
#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/lint.h"
#include "kit/plans.h"
#include "kit/portable_names.h"
#include "kit/text.h"
#include "platform/platform.h"

namespace kit {
namespace {

using skin::CountOf;
using skin::SkinElementCount;
using skin::SkinElementNames;
using skin::StringPrintf;

// How much of the start of the file tells its encoding.
constexpr std::size_t EncodingSampleSize = 4096;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view DescriptionKey = "Description";

using Level = LintLevel;
using Topic = LintTopic;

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

// The finding on the bytes of an image, `range` of `source`, opened at
// `opened`: a read that failed, data that are not a PNG, a damaged PNG.
// None for a sound PNG, whose check `png` then holds.
std::optional<LintFinding> ImageBytesFinding(long long line, const std::string& opened,
                                             FileSource& source, skin::ByteRange range,
                                             skin::PngCheckResult* png) {
  const std::string shown = QuotedShowingEdgeSpaces(opened);
  if (!skin::CheckPng(source, range, png)) {
    return LintFinding{line, Level::Error, source.ErrorText(), Topic::Unread};
  }
  if (!png->IsPng) {
    return LintFinding{
        line, Level::Warning,
        "the image " + shown + " is not a PNG; the dock draws with alpha, so use PNG images",
        Topic::NotPng};
  }
  if (!png->Problems.empty()) {
    std::string text = "the image " + shown + " is a damaged PNG: " + png->Problems[0];
    if (png->Problems.size() > 1) {
      text += " (and " + CountOf(static_cast<long long>(png->Problems.size() - 1), "more problem") +
              ")";
    }
    return LintFinding{line, Level::Error, text, Topic::DamagedPng};
  }
  return std::nullopt;
}

std::string ConfigurationItselfText(const std::string& opened) {
  return "the image " + QuotedShowingEdgeSpaces(opened) + " is the configuration itself";
}

using ElementLines = std::array<std::vector<long long>, SkinElementCount>;

// When fifteen image lines name an element more than once, the elements
// that no line names: each paired with a line that names another again, in
// the order of the lines; the finding stands on that line.
std::vector<LintFinding> ElementsLeftOut(const ElementLines& lines) {
  // A line that names an element named on an earlier line.
  struct NamedAgain {
    long long Line = 0;
    long long Earlier = 0;  // the line before it that names the element
    std::size_t Element = 0;
  };
  std::vector<std::string> missing;
  std::vector<NamedAgain> again;
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::vector<long long>& at = lines[i];
    if (at.empty()) {
      missing.emplace_back(SkinElementNames[i]);
    }
    for (std::size_t j = 1; j < at.size(); ++j) {
      again.push_back(NamedAgain{at[j], at[j - 1], i});
    }
  }
  std::sort(again.begin(), again.end(),
            [](const NamedAgain& a, const NamedAgain& b) { return a.Line < b.Line; });
  std::vector<LintFinding> found;
  for (std::size_t i = 0; i < again.size() && i < missing.size(); ++i) {
    found.push_back(LintFinding{again[i].Line, Level::Error,
                                missing[i] + " has no line: the skin will have no " + missing[i] +
                                    " image; line " + std::to_string(again[i].Line) + " names " +
                                    std::string(SkinElementNames[again[i].Element]) +
                                    " again, after line " + std::to_string(again[i].Earlier),
                                Topic::ElementLeftOut});
  }
  return found;
}

// What one image line found.
struct ImageLine {
  long long Line = 0;
  std::size_t Element = 0;
  std::string Path;
  std::int64_t Size = 0;
  std::optional<std::uint32_t> Height;  // of a sound PNG
};

// Who reads a run's findings. An author running lint gets every finding, a
// note on where Liverypress stops and what a name means on other systems.
// compile, for the diagnosis of its failure, wants only what breaks the skin
// at hand, and must not list the folder of every image to find it (a folder
// of many skins makes that quadratic in a build), nor read the images'
// bytes, which none of its topics need.
enum class Audience { Author, CompileFailure };

class Linter {
 public:
  // Gives `report` each finding meant for `audience`. With a `lastLine`, only
  // the findings of the lines up to it, each line's own: the lines after it
  // are not read.
  Linter(const std::string& path, const skin::CompileOptions& options, Audience audience,
         const std::function<void(const LintFinding&)>& report, long long lastLine = 0)
      : path_(path), options_(options), audience_(audience), lastLine_(lastLine), report_(report) {}

  void Run() {
    FileSource source;
    if (const platform::Status opened = source.Open(path_); !opened) {
      // Liverypress reads no lines from it, and says so at the end.
      Add(0, Level::Error, opened.error().Text, Topic::Unread);
      NoteLiverypressStop();
      Finish();
      return;
    }
    configIdentity_ = source.Identity();
    if (CheckEncoding(source) && FindCtrlZ(source)) {
      // What comes at a line but is known only from other lines is found
      // before the lines are read for their own findings.
      if (lastLine_ == 0) {
        ScheduleRepeats();
      }
      NoteLiverypressStop();
      // Counts of lines not all read would blame the configuration.
      if (ReadLines() && lastLine_ == 0) {
        CheckCounts();
      }
    } else if (!isSkin_) {
      NoteLiverypressStop();
    }
    Finish();
  }

 private:
  // A finding of a line, waiting for the lines to reach it.
  struct Scheduled {
    long long Line = 0;
    bool Before = false;  // before the line's own findings
    LintFinding Finding;
    bool LiverypressStop = false;  // the note on where Liverypress stops
  };

  // A finding of the line being read, reported at once, as the lines are
  // read in order; one of the whole file (line 0) is kept for the end.
  void Add(long long line, Level kind, std::string text, Topic topic = Topic::Other) {
    if (kind == Level::Error && (topic == Topic::Unread || topic == Topic::Image)) {
      if (line == 0) {
        configUnread_ = true;
      } else {
        imageUnreadLine_ = line;
      }
    }
    LintFinding finding{line, kind, std::move(text), topic};
    if (line == 0) {
      wholeFile_.push_back(std::move(finding));
      return;
    }
    report_(finding);
  }

  // A finding of a line not read yet, reported when the lines reach it:
  // before that line's own findings, or after them.
  void AddAt(long long line, bool beforeLine, Level kind, std::string text,
             Topic topic = Topic::Other, bool liverypressStop = false) {
    Scheduled scheduled{line, beforeLine, LintFinding{line, kind, std::move(text), topic},
                        liverypressStop};
    // After those of the same place, so that they keep the order they came in.
    scheduled_.insert(std::upper_bound(scheduled_.begin(), scheduled_.end(), scheduled, Earlier),
                      std::move(scheduled));
  }

  // Reports what comes before line `line`'s own findings.
  void ReachLine(long long line) {
    std::size_t due = 0;
    while (due < scheduled_.size() && (scheduled_[due].Line < line ||
                                       (scheduled_[due].Line == line && scheduled_[due].Before))) {
      ReportScheduled(scheduled_[due++]);
    }
    scheduled_.erase(scheduled_.begin(), scheduled_.begin() + static_cast<std::ptrdiff_t>(due));
  }

  // Reports what is left: the findings of lines not reached, then those of
  // the whole file, the note on where Liverypress stops last.
  void Finish() {
    for (const Scheduled& scheduled : scheduled_) {
      ReportScheduled(scheduled);
    }
    for (const LintFinding& finding : wholeFile_) {
      report_(finding);
    }
    if (stopNote_) {
      report_(stopReadFault_ && !configUnread_ ? *stopReadFault_ : *stopNote_);
    }
  }

  // A finding that waited for its line. The note on where Liverypress stops,
  // when a read that failed in the run that found it stopped it and lint's
  // own reading of that image met no error, is that read's error instead: it
  // says nothing of the configuration.
  void ReportScheduled(const Scheduled& scheduled) {
    if (scheduled.LiverypressStop && stopReadFault_ && imageUnreadLine_ != scheduled.Line) {
      report_(*stopReadFault_);
      return;
    }
    report_(scheduled.Finding);
  }

  // Where the compile run stops, found by the run itself without writing:
  // one note, at the line that Liverypress names.
  void NoteLiverypressStop() {
    if (audience_ != Audience::Author) {
      return;
    }
    const skin::CompileResult<> checked = skin::CheckCompile(path_, options_);
    const skin::CompileFailure* failure = checked ? nullptr : &checked.error();
    // A configuration too large for Liverykit is no stop of Liverypress's.
    if (!failure || failure->Kind == skin::CompileFailureKind::ConfigTooLarge) {
      return;
    }
    // As Liverypress prints it: only what cannot be shown is escaped.
    const std::string message = "\"" + PrintedBytes(failure->Message) + "\"";
    stopReadFault_ = ReadFaultOf(*failure);
    if (failure->Line > 0) {
      AddAt(failure->Line, false, Level::Note, "Liverypress stops here with " + message,
            Topic::Other, true);
    } else {
      stopNote_ = LintFinding{0, Level::Note, "Liverypress says " + message};
    }
  }

  // The error of a read that failed in the compile run's own reading and
  // stopped it as `failure` says; none when the stop says something of the
  // files themselves.
  std::optional<LintFinding> ReadFaultOf(const skin::CompileFailure& failure) const {
    using Kind = skin::CompileFailureKind;
    using Fault = skin::ImageFault;
    const auto unread = [](long long line, std::string text) {
      return LintFinding{line, Level::Error, std::move(text), Topic::Unread};
    };
    const std::string& reason = failure.Image.Reason;
    const std::string opened = skin::ImagePath(failure.Path, options_);
    switch (failure.Kind) {
      case Kind::ImageRefused:
      case Kind::ImageUnread:
        if (failure.Image.Fault == Fault::Missing || failure.Image.Fault == Fault::CannotOpen) {
          return unread(failure.Line, ImageRefusalText(failure.Image.Fault, opened, reason));
        }
        if (failure.Image.Fault == Fault::ReadFailed && !reason.empty()) {
          return unread(failure.Line, "cannot read " + DisplayBytes(opened) + ": " + reason);
        }
        break;
      case Kind::ConfigReadError:
        return unread(0, ReadFailedText(failure.ReadError));
      case Kind::WrongImageCount:
        if (!failure.ConfigOpenError.empty()) {
          return unread(0, "cannot open " + DisplayBytes(path_) + ": " + failure.ConfigOpenError);
        }
        break;
      case Kind::ConfigIsSkin:
      case Kind::CannotWrite:
      case Kind::ParseError:
      case Kind::DescriptionTooLong:
      case Kind::ConfigTooLarge:  // said as lint's own error
        break;
    }
    return std::nullopt;
  }

  std::string ReadFailedText(const std::string& reason) const {
    return "reading " + DisplayBytes(path_) + " failed part-way: " + reason;
  }

  // Opens the configuration for a walk of its lines; an open that fails is
  // said once for both walks.
  bool OpenLines(skin::ConfigReader& configuration) {
    if (configuration.Open(path_, options_.ConfigByteLimit)) {
      return true;
    }
    if (!openErrorSaid_) {
      openErrorSaid_ = true;
      Add(0, Level::Error, "cannot open " + DisplayBytes(path_) + ": " + configuration.OpenError(),
          Topic::Unread);
    }
    return false;
  }

  // False when the text is not something the lines can be read from.
  bool CheckEncoding(FileSource& source) {
    std::string head(static_cast<std::size_t>(std::min<std::int64_t>(
                         source.Size(), static_cast<std::int64_t>(EncodingSampleSize))),
                     '\0');
    if (!source.ReadAt(0, std::span(reinterpret_cast<unsigned char*>(head.data()), head.size()))) {
      Add(0, Level::Error, source.ErrorText(), Topic::Unread);
      return false;
    }
    if (head.starts_with(skin::SkinSignature)) {
      Add(0, Level::Error, "this is a skin, not a configuration; for a skin use 'Liverykit check'");
      isSkin_ = true;
      return false;
    }
    const bool utf32 = head.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
                       head.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    const bool utf16 = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    if (utf32 || utf16) {
      Add(1, Level::Error,
          std::string("the file is ") + (utf32 ? "UTF-32" : "UTF-16") +
              " text (it starts with that byte order mark), which Liverypress cannot read; save "
              "it as UTF-8 or ASCII",
          Topic::Encoding);
      return false;
    }
    const auto zeros = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\0'));
    if (head.size() >= 2 && zeros * 4 >= head.size()) {
      Add(1, Level::Error,
          "the file looks like UTF-16 or UTF-32 text (zero bytes between the letters), which "
          "Liverypress cannot read; save it as UTF-8 or ASCII",
          Topic::Encoding);
      return false;
    }
    if (head.starts_with(Utf8Bom)) {
      hasBom_ = true;
      Add(1, Level::Error,
          "the file starts with a UTF-8 byte order mark, which Liverypress takes as part of the "
          "first key; save the file without a byte order mark",
          Topic::ByteOrderMark);
    }
    return true;
  }

  // Warns of text after a 0x1A byte. False when the file cannot be read.
  bool FindCtrlZ(FileSource& source) {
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
      Add(0, Level::Error, source.ErrorText(), Topic::Unread);
      return false;
    }
    if (found >= 0 && found + 1 < source.Size()) {
      AddAt(line, true, Level::Warning,
            CountOf(source.Size() - found - 1, "byte") +
                " after a 0x1A (Ctrl-Z) byte, which ends the configuration: they are ignored");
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
    const bool counted = imageLines == SkinElementCount;
    for (std::size_t i = 0; i < SkinElementCount && !counted; ++i) {
      const std::vector<long long>& at = lines_[i];
      if (at.size() > 1) {
        AddAt(at.back(), false, Level::Warning,
              std::string(SkinElementNames[i]) + " is named again (lines " + LineList(at) +
                  "): the later line wins, and both files' bytes are stored in the skin");
      }
    }
    if (counted) {
      for (LintFinding& found : ElementsLeftOut(lines_)) {
        AddAt(found.Line, false, found.Kind, std::move(found.Text), found.Topic);
      }
    }
  }

  // "1, 5 and 9".
  static std::string LineList(const std::vector<long long>& at) {
    std::string where;
    for (std::size_t j = 0; j < at.size(); ++j) {
      where.append(j == 0 ? "" : j + 1 == at.size() ? " and " : ", ").append(std::to_string(at[j]));
    }
    return where;
  }

  // False when the lines could not all be read.
  bool ReadLines() {
    skin::ConfigReader configuration;
    if (!OpenLines(configuration)) {
      return false;
    }
    while (configuration.Next()) {
      const long long number = configuration.Number();
      if (lastLine_ > 0 && number > lastLine_) {
        return true;
      }
      ReachLine(number);
      const auto [text, parsed] = Parsed(configuration);
      switch (parsed.Kind) {
        case skin::ConfigLine::LineKind::Ignored:
          break;
        case skin::ConfigLine::LineKind::Description:
          description_ = parsed.Value;
          break;
        case skin::ConfigLine::LineKind::Image:
          if (const std::optional<std::string_view> whole = ImageValueWithZeroByte(text)) {
            Add(number, Level::Warning,
                "the path " + QuotedShowingEdgeSpaces(*whole) +
                    " holds a zero byte, which ends it: Liverypress drops the rest and opens " +
                    QuotedShowingEdgeSpaces(parsed.Value));
          }
          CheckImage(number, skin::ElementIndex(parsed.Element), std::string(parsed.Value));
          break;
        case skin::ConfigLine::LineKind::Invalid:
          CheckKey(number, text.substr(0, text.find('=')));
          break;
      }
    }
    CheckReadError(configuration);
    return !configuration.ReadFailed();
  }

  // A read of the configuration that failed part-way, said once for both
  // walks of the lines.
  void CheckReadError(const skin::ConfigReader& configuration) {
    if (configuration.ReadFailed() && !readErrorSaid_) {
      readErrorSaid_ = true;
      if (configuration.TooLarge()) {
        Add(0, Level::Error, ConfigTooLargeText(path_), Topic::Unread);
        return;
      }
      Add(0, Level::Error, ReadFailedText(configuration.ReadError()), Topic::Unread);
    }
  }

  void CheckKey(long long line, std::string_view key) {
    const std::string_view trimmed = Trimmed(key);
    if (key.empty()) {
      Add(line, Level::Error, "a line that begins with '=' has no key", Topic::Setting);
      return;
    }
    for (const std::string_view marker : {"#", ";", "//"}) {
      if (trimmed.starts_with(marker)) {
        Add(line, Level::Error,
            "a line holding '=' is a setting, even after '" + std::string(marker) +
                "'; a comment is a line without '='",
            Topic::Setting);
        return;
      }
    }
    if (trimmed != key && IsSettingKey(trimmed)) {
      const bool before = key.front() == ' ' || key.front() == '\t';
      const bool after = key.back() == ' ' || key.back() == '\t';
      Add(line, Level::Error,
          std::string("a space ") +
              (before && after ? "before and after"
               : before        ? "before"
                               : "after") +
              " the key " + QuotedShowingEdgeSpaces(trimmed) +
              "; keys are taken as they stand: write '" + std::string(trimmed) +
              "=' at the start of the line",
          Topic::Setting);
      return;
    }
    std::string text = QuotedShowingEdgeSpaces(key) + " is not a setting";
    if (const std::optional<std::string_view> closest = ClosestKey(trimmed)) {
      text += "; did you mean '" + std::string(*closest) + "'?";
    } else {
      text += "; the keys are " + KeyList();
    }
    Add(line, Level::Error, text, Topic::Setting);
  }

  // The regular files of a folder, listed once for the whole run, found by
  // their names and their stems with ASCII letters folded.
  struct Listing {
    std::vector<std::string> Names;  // sorted
    std::unordered_multimap<std::string, std::size_t> ByName;
    std::unordered_multimap<std::string, std::size_t> ByStem;
  };

  // The listing of `folder`; none when it cannot be read.
  const Listing* ListingOf(const std::string& folder) {
    auto [at, added] = listings_.try_emplace(folder);
    if (added) {
      if (platform::Result<std::vector<std::string>> listed = platform::ListRegularFiles(folder)) {
        Listing& listing = at->second.emplace();
        listing.Names = std::move(*listed);
        std::sort(listing.Names.begin(), listing.Names.end());
        for (std::size_t i = 0; i < listing.Names.size(); ++i) {
          listing.ByName.emplace(skin::AsciiLowered(listing.Names[i]), i);
          listing.ByStem.emplace(skin::AsciiLowered(Stem(listing.Names[i])), i);
        }
      }
    }
    return at->second ? &*at->second : nullptr;
  }

  // The names of the files in the folder of `opened`, sorted; empty when it
  // cannot be listed.
  std::span<const std::string> FilesBeside(const std::string& opened) {
    const Listing* listing = ListingOf(FolderOf(opened));
    return listing == nullptr ? std::span<const std::string>() : listing->Names;
  }

  // The files of the folder that a missing image most likely means: the same
  // name in another case, without spaces at its ends or with another
  // extension; else the nearest by edit distance.
  std::string NearMisses(const std::string& opened) {
    const Listing* listing = ListingOf(FolderOf(opened));
    if (listing == nullptr) {
      return {};
    }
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
    add(listing->ByName, base);
    add(listing->ByName, trimmed);
    if (!Stem(trimmed).empty()) {
      add(listing->ByStem, Stem(trimmed));
    }
    std::vector<std::string> near;
    for (const std::size_t i : found) {
      near.push_back(QuotedShowingEdgeSpaces(listing->Names[i]));
    }
    if (near.empty()) {
      const std::vector<std::string_view> candidates(listing->Names.begin(), listing->Names.end());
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

  // What the name of an image that opens here means on another system.
  static std::string PortabilityText(const PortabilityFinding& found) {
    const std::string name = "the name " + QuotedShowingEdgeSpaces(found.Part);
    switch (found.Problem) {
      case NameProblem::Backslash:
        return "the path " + QuotedShowingEdgeSpaces(found.Part) +
               " separates folders with '\\', as only Windows does: write '/'";
      case NameProblem::TrailingDotOrSpace:
        return name + " ends in a " + (found.Part.back() == '.' ? "dot" : "space") +
               ", which Windows drops and other systems keep: remove it";
      case NameProblem::ReservedName:
        return name + " is the device " + found.Detail +
               " on Windows, whatever its extension: rename it";
      case NameProblem::ForbiddenCharacter:
        return name + " holds " + Quoted(found.Detail) +
               ", which Windows does not allow in names: rename it";
      case NameProblem::CaseOnly:
        break;
    }
    return name + " is the file " + Quoted(found.Detail) +
           " only where case is folded, as on Windows: write " + Quoted(found.Detail);
  }

  void CheckImage(long long line, std::size_t element, std::string path) {
    ImageLine image{line, element, path, 0, std::nullopt};
    const std::string name(SkinElementNames[element]);
    if (path.empty()) {
      Add(line, Level::Error, name + "= names no file", Topic::Image);
      Count(image);
      return;
    }
    const std::string opened = skin::ImagePath(path, options_);
    const std::string shown = QuotedShowingEdgeSpaces(opened);
    // The size limit is checked for the whole skin, in CheckCounts.
    skin::ImageLimits limits;
    limits.Configuration = configIdentity_;
    limits.Room = std::numeric_limits<std::int64_t>::max();
    skin::OpenedImage found = skin::OpenImage(opened, limits);
    const auto refused = [&](std::string text) {
      Add(line, Level::Error, std::move(text), Topic::Image);
    };
    using Fault = skin::ImageFault;
    switch (found.Problem.Fault) {
      case Fault::Missing: {
        std::string text = ImageRefusalText(found.Problem.Fault, opened, found.Problem.Reason);
        if (HasInvisibleBytes(path)) {
          text += " (the path holds invisible bytes, shown escaped)";
        }
        if (!platform::IsFolderSeparator('\\') && path.find('\\') != std::string::npos) {
          text += "; '\\' is no folder separator here: write '/'";
        }
        refused(text + NearMisses(opened));
        const std::string beside = FolderOf(path_);
        if (beside != "." && opened == path && path[0] != '/' &&
            platform::InspectPath(beside + "/" + path)) {
          besideConfig_ = beside;
        }
        break;
      }
      case Fault::Folder:
      case Fault::NotRegular:
      case Fault::Empty:
      case Fault::CannotOpen:
        refused(ImageRefusalText(found.Problem.Fault, opened, found.Problem.Reason));
        break;
      case Fault::IsConfiguration:
        // Liverypress packs it: a text where the dock wants an image.
        Add(line, Level::Error, ConfigurationItselfText(opened), Topic::NotPng);
        break;
      case Fault::None:
        image.Size = found.Size;
        // It opens here; it may not on another system.
        if (audience_ == Audience::Author) {
          for (const PortabilityFinding& problem : PortabilityProblems(path, FilesBeside(opened))) {
            Add(line, Level::Warning, PortabilityText(problem));
          }
        }
        if (audience_ != Audience::CompileFailure) {
          CheckImageBytes(line, opened, std::move(found.File), found.Size, &image);
        }
        break;
      case Fault::NoPath:  // handled above
      case Fault::IsSkin:  // lint writes no skin
      case Fault::TooLarge:
      case Fault::ReadFailed:
      case Fault::ChangedWhileCopied:
        break;
    }
    Count(image);
  }

  // What CheckCounts needs of an image line, kept in place of the line.
  void Count(const ImageLine& image) {
    ++imageLines_;
    imagesSize_ += image.Size;
    if (image.Element < borderHeights_.size()) {
      borderHeights_[image.Element] = image.Height;  // the later line wins
    }
  }

  // Checks the bytes of the image that OpenImage opened and inspected.
  void CheckImageBytes(long long line, const std::string& opened, platform::File file,
                       std::int64_t size, ImageLine* image) {
    const std::string shown = QuotedShowingEdgeSpaces(opened);
    FileSource source;
    source.Adopt(std::move(file), size, opened);
    skin::PngCheckResult png;
    if (std::optional<LintFinding> found =
            ImageBytesFinding(line, opened, source, skin::ByteRange{0, size}, &png)) {
      Add(line, found->Kind, std::move(found->Text), found->Topic);
      return;
    }
    image->Height = png.Height;
    if (!png.HasAlpha()) {
      Add(line, Level::Warning,
          "the image " + shown + " has no alpha channel (" +
              (png.ColourType == 0   ? "grey"
               : png.ColourType == 3 ? "a palette"
                                     : "RGB") +
              " without tRNS); the dock draws with alpha");
    }
  }

  void CheckCounts() {
    std::vector<std::string> missing;
    std::vector<std::string> twice;
    for (std::size_t i = 0; i < SkinElementCount; ++i) {
      const std::vector<long long>& at = lines_[i];
      const std::string name(SkinElementNames[i]);
      if (at.empty()) {
        missing.push_back(name);
        continue;
      }
      if (at.size() > 1) {
        twice.push_back(name + " (lines " + LineList(at) + ")");
      }
    }
    const long long imageLines = imageLines_;
    if (imageLines != static_cast<long long>(SkinElementCount)) {
      std::string text = CountOf(imageLines, "image line") + ", not 15";
      const auto join = [](const std::vector<std::string>& items) {
        std::string joined;
        for (std::size_t i = 0; i < items.size(); ++i) {
          joined += (i == 0 ? "" : ", ") + items[i];
        }
        return joined;
      };
      if (!missing.empty()) {
        text += "; missing: " + join(missing);
      }
      if (!twice.empty()) {
        text += "; named twice: " + join(twice);
      }
      Add(0, Level::Error, text, Topic::ImageCount);
    }
    const std::int64_t total = static_cast<std::int64_t>(skin::FirstDataOffset) +
                               static_cast<std::int64_t>(description_.size()) + imagesSize_;
    if (total > skin::MaxSkinSize) {
      Add(0, Level::Error,
          StringPrintf("the skin would be %lld bytes, larger than the 2 GiB a skin can hold",
                       static_cast<long long>(total)));
    }
    if (description_.empty()) {
      Add(0, Level::Warning, "no description; add a line such as Description=Blue glass");
    }
    CheckBorderHeights();
    if (!besideConfig_.empty()) {
      Add(0, Level::Note,
          "images are missing here but exist beside the configuration: run inside " +
              DisplayBytes(besideConfig_) + ", or use -C " + DisplayBytes(besideConfig_));
    }
  }

  void CheckBorderHeights() {
    const std::array<std::optional<std::uint32_t>, 3>& heights = borderHeights_;
    if (!heights[0] || !heights[1] || !heights[2] ||
        (*heights[0] == *heights[1] && *heights[1] == *heights[2])) {
      return;
    }
    Add(0, Level::Warning,
        StringPrintf("the borders are not the same height: LeftBorder %u, MiddleBorder %u, "
                     "RightBorder %u pixels",
                     *heights[0], *heights[1], *heights[2]));
  }

  const std::string& path_;
  const skin::CompileOptions& options_;
  const Audience audience_;
  const long long lastLine_;  // 0: every line
  std::optional<platform::FileIdentity> configIdentity_;
  bool hasBom_ = false;
  bool readErrorSaid_ = false;
  bool openErrorSaid_ = false;
  // Where lint's own reading failed or refused a file: the configuration,
  // and the last line whose image it could not read or refused.
  bool configUnread_ = false;
  long long imageUnreadLine_ = 0;
  // The error that replaces the note on where Liverypress stops (see
  // ReportScheduled).
  std::optional<LintFinding> stopReadFault_;
  // True for a skin given as a configuration: what Liverypress would make of
  // its bytes says nothing useful.
  bool isSkin_ = false;
  std::string description_;
  ElementLines lines_;
  long long imageLines_ = 0;
  std::int64_t imagesSize_ = 0;
  std::array<std::optional<std::uint32_t>, 3> borderHeights_;  // of the sound PNGs
  std::string besideConfig_;
  std::map<std::string, std::optional<Listing>> listings_;

  static bool Earlier(const Scheduled& a, const Scheduled& b) {
    return a.Line != b.Line ? a.Line < b.Line : a.Before && !b.Before;
  }
  const std::function<void(const LintFinding&)>& report_;
  std::vector<Scheduled> scheduled_;
  std::vector<LintFinding> wholeFile_;
  std::optional<LintFinding> stopNote_;
};

}  // namespace

void LintConfiguration(const std::string& path, const skin::CompileOptions& options,
                       const std::function<void(const LintFinding&)>& report) {
  Linter(path, options, Audience::Author, report).Run();
}

std::vector<LintFinding> LintConfiguration(const std::string& path,
                                           const skin::CompileOptions& options) {
  std::vector<LintFinding> findings;
  LintConfiguration(path, options,
                    [&findings](const LintFinding& finding) { findings.push_back(finding); });
  return findings;
}

ShippingCheck::ShippingCheck(const std::string& configPath, const skin::CompileOptions& options)
    : configPath_(configPath), options_(options) {}

void ShippingCheck::ImageLine(const skin::ConfigReader& line, std::int64_t offset) {
  if (lines_.size() < SkinElementCount) {
    lines_.push_back(Line{line.Number(), skin::ElementIndex(line.Line().Element),
                          std::string(line.Line().Value), offset});
  }
}

std::optional<std::vector<LintFinding>> ShippingCheck::Findings(const std::string& skinFile,
                                                                std::int64_t end) const {
  FileSource skin;
  if (!skin.Open(skinFile)) {
    return std::nullopt;
  }
  return Gathered(&skin, end);
}

std::vector<LintFinding> ShippingCheck::FindingsInImages() const {
  return Gathered(nullptr, 0);
}

std::vector<LintFinding> ShippingCheck::Gathered(FileSource* skin, std::int64_t end) const {
  std::vector<LintFinding> findings;
  const platform::Result<platform::FileInfo> config = platform::InspectPath(configPath_);
  ElementLines elementLines;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    elementLines[line.Element].push_back(line.Number);
    const std::string opened = skin::ImagePath(line.Path, options_);
    FileSource image;
    FileSource* source = skin;
    skin::ByteRange range{line.Offset,
                          (i + 1 < lines_.size() ? lines_[i + 1].Offset : end) - line.Offset};
    if (skin == nullptr) {
      if (const platform::Status reopened = image.Open(opened); !reopened) {
        findings.push_back(
            LintFinding{line.Number, Level::Error, reopened.error().Text, Topic::Unread});
        continue;
      }
      source = &image;
      range = skin::ByteRange{0, image.Size()};
    }
    // Only a file of the configuration's size can be the configuration.
    if (config && config->IsRegular && range.Size == config->Size) {
      if (const platform::Result<platform::FileInfo> found = platform::InspectPath(opened);
          found && found->Identity == config->Identity) {
        findings.push_back(
            LintFinding{line.Number, Level::Error, ConfigurationItselfText(opened), Topic::NotPng});
        continue;
      }
    }
    skin::PngCheckResult png;
    if (std::optional<LintFinding> found =
            ImageBytesFinding(line.Number, opened, *source, range, &png)) {
      findings.push_back(std::move(*found));
    }
  }
  // At a line, the line's own findings come first.
  std::vector<LintFinding> leftOut = ElementsLeftOut(elementLines);
  findings.insert(findings.end(), leftOut.begin(), leftOut.end());
  std::stable_sort(findings.begin(), findings.end(),
                   [](const LintFinding& a, const LintFinding& b) { return a.Line < b.Line; });
  return findings;
}

std::optional<LintFinding> ExplainFailure(const std::string& path,
                                          const skin::CompileOptions& options,
                                          const skin::CompileFailure& failure) {
  using Kind = skin::CompileFailureKind;
  using Fault = skin::ImageFault;
  // The topics of lint's findings that say why, and the line they stand on
  // (0: any line).
  std::vector<Topic> topics;
  long long line = failure.Line;
  switch (failure.Kind) {
    case Kind::ParseError:
      topics = {Topic::ByteOrderMark, Topic::Encoding, Topic::Setting};
      break;
    case Kind::ImageRefused:
      // What only packing finds (a read error, the skin's size) lint does not see.
      if (failure.Image.Fault == Fault::NoPath || failure.Image.Fault == Fault::Missing ||
          failure.Image.Fault == Fault::Folder || failure.Image.Fault == Fault::NotRegular ||
          failure.Image.Fault == Fault::Empty || failure.Image.Fault == Fault::CannotOpen) {
        topics = {Topic::Image};
      }
      break;
    case Kind::WrongImageCount:
      // Text Liverypress cannot read explains the count, on its first line.
      if (failure.ConfigOpenError.empty()) {
        topics = {Topic::Encoding, Topic::ImageCount};
        line = 0;
      }
      break;
    case Kind::ImageUnread:
    case Kind::ConfigIsSkin:
    case Kind::CannotWrite:
    case Kind::ConfigReadError:
    case Kind::ConfigTooLarge:
    case Kind::DescriptionTooLong:
      break;
  }
  if (topics.empty()) {
    return std::nullopt;
  }
  // The first such finding; the later ones are not kept. A finding of a
  // line needs the lines up to it alone.
  std::optional<LintFinding> explained;
  Linter(
      path, options, Audience::CompileFailure,
      [&](const LintFinding& finding) {
        if (!explained && finding.Kind == Level::Error && (line == 0 || finding.Line == line) &&
            std::find(topics.begin(), topics.end(), finding.Topic) != topics.end()) {
          explained = finding;
        }
      },
      line)
      .Run();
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
