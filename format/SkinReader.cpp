#include "format/SkinReader.h"

#include <algorithm>

#include "format/PngCheck.h"
#include "format/StringPrintf.h"

namespace skin {
namespace {

// The file range of one accepted image, with End just past its last byte.
struct Interval {
  std::int64_t Begin;
  std::int64_t End;
  int Entry;
};

class SkinChecker {
 public:
  explicit SkinChecker(ByteSource& source) : source_(source) { report_.FileSize = source.Size(); }

  SkinReport Run() {
    if (FileSize() > MaxSkinSize) {
      Error("file",
            StringPrintf("the file is %lld bytes, larger than any skin (%lld bytes at most)",
                         static_cast<long long>(FileSize()), static_cast<long long>(MaxSkinSize)));
      return std::move(report_);
    }
    if (FileSize() < static_cast<std::int64_t>(FirstDataOffset)) {
      Error("file", "the file is " + CountOf(FileSize(), "byte") +
                        StringPrintf(", shorter than the %zu bytes of header and directory",
                                     FirstDataOffset));
      return std::move(report_);
    }
    std::array<unsigned char, FirstDataOffset> fixedPart;
    if (!source_.ReadAt(0, fixedPart)) {
      report_.ReadFailed = true;
      return std::move(report_);
    }
    report_.HasHeader = true;
    report_.Header = DecodeHeader(std::span(fixedPart).first<HeaderSize>());
    report_.Directory =
        DecodeDirectory(std::span(fixedPart).subspan<DirectoryOffset, DirectorySize>());
    CheckHeader();
    CheckDescription();
    for (int i = 0; i < static_cast<int>(SkinElementCount); ++i) {
      if (!CheckEntry(i)) {
        report_.ReadFailed = true;
        return std::move(report_);
      }
    }
    CheckOverlapsAndGaps();
    const bool anyFilled = std::any_of(report_.Images.begin(), report_.Images.end(),
                                       [](const ElementImage& image) { return image.Present; });
    // What the entries hold (an element left out, data that are no PNG) is
    // no fault of the layout.
    const auto layoutErrors = std::count_if(
        report_.Findings.begin(), report_.Findings.end(),
        [](const Finding& f) { return f.Level == Severity::Error && !f.AboutContent; });
    report_.LayoutHolds = anyFilled && layoutErrors == (report_.SignatureDamaged ? 1 : 0);
    return std::move(report_);
  }

 private:
  std::int64_t FileSize() const { return report_.FileSize; }

  void Add(Severity level, int entry, std::string_view field, std::string text,
           bool aboutContent = false) {
    report_.Findings.push_back(Finding{level, entry, field, std::move(text), aboutContent});
  }
  void Error(std::string_view field, std::string text) {
    Add(Severity::Error, -1, field, std::move(text));
  }
  void EntryError(int entry, std::string text) { Add(Severity::Error, entry, {}, std::move(text)); }
  // What the entry holds ships a broken skin: the dock shows nothing there.
  void ContentError(int entry, std::string text) {
    Add(Severity::Error, entry, {}, std::move(text), true);
  }

  // "damaged signature: its 22 bytes are zero, not "Skin for ..."; the dock
  // will not load the skin", or how many of them differ.
  static std::string SignatureDamage(const std::array<char, SignatureSize>& signature) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < SignatureSize; ++i) {
      differing += signature[i] != SkinSignature[i];
    }
    const bool zeroed =
        std::all_of(signature.begin(), signature.end(), [](char byte) { return byte == 0; });
    std::string text(DamagedSignatureText);
    text += zeroed ? StringPrintf(": its %zu bytes are zero, not \"", SignatureSize)
                   : StringPrintf(": %zu of its %zu bytes %s from \"", differing, SignatureSize,
                                  differing == 1 ? "differs" : "differ");
    return text + std::string(SkinSignature) + "\"; the dock will not load the skin";
  }

  void CheckHeader() {
    const SkinHeader& header = report_.Header;
    report_.SignatureDamaged =
        !std::equal(SkinSignature.begin(), SkinSignature.end(), header.Signature.begin());
    if (report_.SignatureDamaged) {
      Error("Signature", SignatureDamage(header.Signature));
    }
    if (header.ElementCount != static_cast<std::int32_t>(SkinElementCount)) {
      Error("ElementCount", StringPrintf("is %d, not 15", header.ElementCount));
    }
    if (header.TotalSize != FileSize()) {
      Error("TotalSize", StringPrintf("is %d, but the file is ", header.TotalSize) +
                             CountOf(FileSize(), "byte"));
    }
  }

  // The description, when there is one, must end the file; the image area
  // runs from the directory's end up to it.
  void CheckDescription() {
    // Start with the area reaching to the end of the file. A rejected description leaves it so,
    // and its bytes may then turn up as unreferenced.
    imageAreaEnd_ = FileSize();
    const std::int64_t offset = report_.Header.DescriptionOffset;
    const std::int64_t length = report_.Header.DescriptionLength;
    if (offset == 0 && length == 0) {
      return;
    }
    // Catches an offset without a length, such as 400 with 0, as well as negative lengths. A
    // length without an offset passes on to the next test, since 0 lies inside the header.
    if (length <= 0) {
      Error(
          "DescriptionLength",
          StringPrintf("is %lld while DescriptionOffset is %lld; both must be 0 for no description",
                       static_cast<long long>(length), static_cast<long long>(offset)));
      return;
    }
    if (offset < static_cast<std::int64_t>(FirstDataOffset)) {
      Error("DescriptionOffset", StringPrintf("is %lld, inside the header or directory",
                                              static_cast<long long>(offset)));
      return;
    }
    // The sum is made in 64 bits, so two large fields cannot wrap. With 10 bytes at 376, the file
    // must be exactly 386 bytes long.
    if (offset + length != FileSize()) {
      Error("DescriptionOffset",
            "the description (" + CountOf(length, "byte") +
                StringPrintf(" at %lld) does not end the file (", static_cast<long long>(offset)) +
                CountOf(FileSize(), "byte") + ")");
      return;
    }
    imageAreaEnd_ = offset;
    report_.HasDescription = true;
    report_.Description = ByteRange{offset, length};
  }

  // False only when the image's head cannot be read.
  bool CheckEntry(int index) {
    const SkinEntry& entry = report_.Directory[static_cast<std::size_t>(index)];
    if (entry == SkinEntry{}) {
      ContentError(index, "element missing");
      return true;
    }
    if (entry.Marker != EntryPresent || entry.Element != index) {
      EntryError(index, StringPrintf("is neither ten zero bytes nor filled for element %d (Marker "
                                     "0x%02X, Element %u)",
                                     index, entry.Marker, entry.Element));
      return true;
    }
    if (entry.Size == 0) {
      EntryError(index, "filled entry has Size 0");
      return true;
    }
    if (entry.Size < 0 || entry.Offset < 0) {
      EntryError(index, StringPrintf("Size %d or Offset %d is negative", entry.Size, entry.Offset));
      return true;
    }
    const std::int64_t begin = entry.Offset;
    const std::int64_t end = begin + entry.Size;  // both below 2^31: no overflow
    if (begin < static_cast<std::int64_t>(FirstDataOffset) || end > imageAreaEnd_) {
      EntryError(index,
                 "data (" + CountOf(entry.Size, "byte") +
                     StringPrintf(" at %d) lie outside the image area (%zu to %lld)", entry.Offset,
                                  FirstDataOffset, static_cast<long long>(imageAreaEnd_)));
      return true;
    }
    std::array<unsigned char, PngHeadSize> head;
    const std::span<unsigned char> headRead = std::span(head).first(
        std::min<std::size_t>(head.size(), static_cast<std::size_t>(entry.Size)));
    if (!source_.ReadAt(begin, headRead)) {
      return false;
    }
    ElementImage& image = report_.Images[static_cast<std::size_t>(index)];
    image.Present = true;
    image.Data = ByteRange{begin, entry.Size};
    image.Png = InspectPng(headRead);
    if (image.Png.Kind == PngHeader::PngKind::NotPng) {
      ContentError(index, "data are not a PNG image");
    } else if (image.Png.Kind == PngHeader::PngKind::DamagedHeader) {
      ContentError(index, DamagedPngFindingText(image.Png.Damage));
    }
    intervals_.push_back(Interval{begin, end, index});
    return true;
  }

  void CheckOverlapsAndGaps() {
    // The sweep below needs ascending starts. The order of equal starts is unspecified, so either
    // of two such entries may be the one reported.
    std::sort(intervals_.begin(), intervals_.end(),
              [](const Interval& a, const Interval& b) { return a.Begin < b.Begin; });
    // `covered` is the furthest end seen so far and coveringEntry the entry reaching it. Take
    // images at 188-288, 200-220 and 310-320: the second overlaps the first and leaves `covered`
    // at 288, so the third reveals a gap of 22 bytes at 288.
    std::int64_t covered = static_cast<std::int64_t>(FirstDataOffset);
    int coveringEntry = -1;
    for (const Interval& interval : intervals_) {
      // Each image is compared with the furthest-reaching one alone, giving at most one overlap
      // finding per image even when it meets several.
      if (interval.Begin < covered && coveringEntry >= 0) {
        EntryError(
            interval.Entry,
            StringPrintf(
                "data overlap those of entry %d (%s)", coveringEntry,
                std::string(SkinElementNames[static_cast<std::size_t>(coveringEntry)]).c_str()));
      } else if (interval.Begin > covered) {
        Unreferenced(covered, interval.Begin);
      }
      if (interval.End > covered) {
        covered = interval.End;
        coveringEntry = interval.Entry;
      }
    }
    // The tail after the last image; with no accepted image at all, this is the whole image area.
    if (covered < imageAreaEnd_) {
      Unreferenced(covered, imageAreaEnd_);
    }
  }

  void Unreferenced(std::int64_t begin, std::int64_t end) {
    report_.Unreferenced.push_back(ByteRange{begin, end - begin});
    Add(Severity::Warning, -1, "image area",
        CountOf(end - begin, "byte") + StringPrintf(" at %lld %s referred to by no entry",
                                                    static_cast<long long>(begin),
                                                    end - begin == 1 ? "is" : "are"));
  }

  // Borrowed, not owned: the source must live until Run returns.
  ByteSource& source_;
  SkinReport report_;
  std::int64_t imageAreaEnd_ = 0;
  std::vector<Interval> intervals_;
};

}  // namespace

bool SkinReport::HasErrors() const {
  // ReadFailed adds no finding, so a report cut short by a failed read can still say false here.
  // Callers need to look at both.
  return Count(Severity::Error) > 0;
}

bool SkinReport::HasLayoutErrors() const {
  return std::any_of(Findings.begin(), Findings.end(), [](const Finding& f) {
    return f.Level == Severity::Error && !f.AboutContent;
  });
}

int SkinReport::Count(Severity level) const {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(),
                                        [level](const Finding& f) { return f.Level == level; }));
}

SkinReport ReadSkin(ByteSource& source) {
  return SkinChecker(source).Run();
}

SkinReport ReadSkin(std::span<const unsigned char> file) {
  // The source may be local because the report keeps offsets and decoded values, with no pointer
  // into `file`.
  MemorySource source(file);
  return ReadSkin(source);
}

}  // namespace skin
