#include "format/SkinReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/ByteOrder.h"

namespace skin {
namespace {

using Bytes = std::vector<unsigned char>;

// A 1x1 RGBA PNG.
const Bytes TinyPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                       0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                       0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
                       0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00,
                       0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49,
                       0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// Its length matters as well as its text: the corruption table expects exactly "10 bytes at" when
// these bytes lose their owner.
const std::string Description = "Blue glass";

// Fifteen copies of TinyPng in element order, then the description.
Bytes GoodSkin() {
  // Zeroed room for header and directory comes first, so that skin.size() is already a true file
  // offset when the first image is appended. Both are encoded only at the end, when their values
  // are known.
  Bytes skin(FirstDataOffset);
  SkinHeader header = NewSkinHeader();
  SkinDirectory directory{};
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    // The entry must be filled before its image is appended, because skin.size() is then the
    // offset where the image will start: 188 for entry 0, 255 for entry 1, and so on in steps of
    // 67.
    directory[i] =
        FilledEntry(static_cast<SkinElement>(i), static_cast<std::int32_t>(TinyPng.size()),
                    static_cast<std::int32_t>(skin.size()));
    skin.insert(skin.end(), TinyPng.begin(), TinyPng.end());
  }
  header.DescriptionOffset = static_cast<std::int32_t>(skin.size());
  header.DescriptionLength = static_cast<std::int32_t>(Description.size());
  skin.insert(skin.end(), Description.begin(), Description.end());
  // Taken after the last append, since the total counts the description too: 188 + 15 * 67 + 10 =
  // 1203.
  header.TotalSize = static_cast<std::int32_t>(skin.size());
  // Encoding waits until the vector has stopped growing; an insert may reallocate and would leave
  // a span taken earlier dangling.
  EncodeHeader(header, std::span(skin).first<HeaderSize>());
  EncodeDirectory(directory, std::span(skin).subspan<DirectoryOffset, DirectorySize>());
  return skin;
}

// Gives the position in the file, not in the directory, of a field inside one entry, so the result
// can index the skin's bytes directly.
std::size_t EntryField(int entry, std::size_t field) {
  return DirectoryOffset + entry * EntrySize + field;
}

// Signed 32-bit copies of the sizes, to match the stored fields in the arithmetic below. PngSize
// is computed at start-up from TinyPng, so it must stay below it: objects in one source file are
// initialized in order of definition.
const std::int32_t FirstImageOffset = static_cast<std::int32_t>(FirstDataOffset);
const std::int32_t PngSize = static_cast<std::int32_t>(TinyPng.size());

TEST(SkinReaderTest, GoodSkinHasNoFindings) {
  const Bytes skin = GoodSkin();
  const SkinReport report = ReadSkin(skin);
  EXPECT_TRUE(report.Findings.empty());
  EXPECT_TRUE(report.HasDescription);
  EXPECT_EQ(report.Description,
            (ByteRange{static_cast<std::int64_t>(skin.size() - Description.size()),
                       static_cast<std::int64_t>(Description.size())}));
  for (const ElementImage& image : report.Images) {
    EXPECT_TRUE(image.Present);
    EXPECT_EQ(image.Png.Kind, PngHeader::PngKind::Png);
    EXPECT_EQ(image.Png.Width, 1u);
  }
}

// A pattern for one finding. Level, entry and field must match exactly, while the text need only
// occur somewhere in the message, so an empty text accepts any wording. Entry -1 is used for
// findings that belong to no directory entry, and findings about an entry have an empty field.
struct Expected {
  Severity level;
  int entry;
  std::string_view field;
  std::string_view text;
};

struct Corruption {
  std::string name;
  std::size_t offset;
  // Narrowed to 32 bits or to one byte when it is stored, so it must fit the width that the flag
  // selects.
  std::int64_t value;  // stored as a 32-bit field, or as one byte when `byte`
  bool byte;
  std::vector<Expected> expected;  // every error, and the warnings that matter
};

TEST(SkinReaderTest, FindsEachCorruptionOfOneField) {
  const std::int32_t descriptionOffset = FirstImageOffset + 15 * PngSize;
  const std::int32_t fileSize = descriptionOffset + static_cast<std::int32_t>(Description.size());
  const Severity E = Severity::Error;
  const Severity W = Severity::Warning;
  const std::vector<Corruption> corruptions = {
      {"signature",
       SignatureOffset + 21,
       '1',
       true,
       {{E, -1, "Signature", "damaged signature: 1 of its 22 bytes differs"}}},
      {"element count", ElementCountOffset, 14, false, {{E, -1, "ElementCount", "is 14, not 15"}}},
      {"total size",
       TotalSizeOffset,
       fileSize + 1,
       false,
       {{E, -1, "TotalSize", "but the file is"}}},
      {"marker",
       EntryField(3, EntryMarkerOffset),
       0x7F,
       true,
       {{E, 3, "", "Marker 0x7F"}, {W, -1, "image area", "67 bytes at"}}},
      {"element",
       EntryField(3, EntryElementOffset),
       4,
       true,
       {{E, 3, "", "Element 4"}, {W, -1, "image area", ""}}},
      {"size zero",
       EntryField(3, EntrySizeOffset),
       0,
       false,
       {{E, 3, "", "Size 0"}, {W, -1, "image area", ""}}},
      {"size negative",
       EntryField(3, EntrySizeOffset),
       -1,
       false,
       {{E, 3, "", "negative"}, {W, -1, "image area", ""}}},
      {"offset negative",
       EntryField(3, EntryDataOffsetOffset),
       INT32_MIN,
       false,
       {{E, 3, "", "negative"}, {W, -1, "image area", ""}}},
      {"offset in directory",
       EntryField(3, EntryDataOffsetOffset),
       100,
       false,
       {{E, 3, "", "outside the image area"}, {W, -1, "image area", ""}}},
      {"offset past end",
       EntryField(3, EntryDataOffsetOffset),
       1000000,
       false,
       {{E, 3, "", "outside the image area"}, {W, -1, "image area", ""}}},
      {"data into description",
       EntryField(14, EntrySizeOffset),
       PngSize + 1,
       false,
       {{E, 14, "", "outside the image area"}, {W, -1, "image area", ""}}},
      {"size huge",
       EntryField(0, EntrySizeOffset),
       INT32_MAX,
       false,
       {{E, 0, "", "outside the image area"}, {W, -1, "image area", ""}}},
      {"overlap",
       EntryField(4, EntryDataOffsetOffset),
       FirstImageOffset + 3 * PngSize + 1,
       false,
       {{E, 4, "", "overlap those of entry 3 (Break)"}, {E, 4, "", "not a PNG"}}},
      {"missing element",
       EntryField(7, EntryMarkerOffset),
       0,
       true,
       {{E, 7, "", "neither"}, {W, -1, "image area", ""}}},
      {"description length zero",
       DescriptionLengthOffset,
       0,
       false,
       {{E, -1, "DescriptionLength", "both must be 0"}, {W, -1, "image area", "10 bytes at"}}},
      {"description length negative",
       DescriptionLengthOffset,
       -10,
       false,
       {{E, -1, "DescriptionLength", "is -10"}, {W, -1, "image area", ""}}},
      {"description in header",
       DescriptionOffsetOffset,
       0,
       false,
       {{E, -1, "DescriptionOffset", "inside the header"}, {W, -1, "image area", ""}}},
      {"description early",
       DescriptionOffsetOffset,
       descriptionOffset - 1,
       false,
       {{E, -1, "DescriptionOffset", "does not end the file"}, {W, -1, "image area", ""}}},
      {"description late",
       DescriptionOffsetOffset,
       descriptionOffset + 1,
       false,
       {{E, -1, "DescriptionOffset", "does not end the file"}, {W, -1, "image area", ""}}},
      // What the dock cannot load is an error, but of what the skin holds.
      {"not a png", FirstImageOffset + 1, 'Q', true, {{E, 0, "", "not a PNG"}}},
      {"damaged ihdr crc", FirstImageOffset + 29, 0, true, {{E, 0, "", "damaged"}}},
      {"damaged ihdr depth", FirstImageOffset + 24, 7, true, {{E, 0, "", "damaged"}}},
  };
  for (const Corruption& c : corruptions) {
    SCOPED_TRACE(c.name);
    Bytes skin = GoodSkin();
    if (c.byte) {
      skin[c.offset] = static_cast<unsigned char>(c.value);
    } else {
      StoreI32LE(&skin[c.offset], static_cast<std::int32_t>(c.value));
    }
    const SkinReport report = ReadSkin(skin);
    int expectedErrors = 0;
    for (const Expected& e : c.expected) {
      expectedErrors += e.level == Severity::Error;
      const bool found =
          std::any_of(report.Findings.begin(), report.Findings.end(), [&](const Finding& f) {
            return f.Level == e.level && f.Entry == e.entry && f.Field == e.field &&
                   f.Text.find(e.text) != std::string::npos;
          });
      EXPECT_TRUE(found) << e.field << " " << e.entry << " " << e.text;
    }
    EXPECT_EQ(report.Count(Severity::Error), expectedErrors);
    // Only what breaks the file's layout leaves its parts unknown.
    EXPECT_EQ(report.HasLayoutErrors(),
              std::any_of(report.Findings.begin(), report.Findings.end(), [](const Finding& f) {
                return f.Level == Severity::Error &&
                       f.Text.find("not a PNG") == std::string::npos &&
                       f.Text.find("damaged PNG") == std::string::npos;
              }));
  }
}

// A skin whose signature is damaged but whose header, directory and entries
// hold every rule reads as a skin: its layout holds. Bytes that are no
// skin, and a damaged signature with anything else broken, do not.
TEST(SkinReaderTest, TheLayoutHoldsOnlyWhenAllButTheSignatureHolds) {
  const Bytes good = GoodSkin();
  const auto damaged = [&good](const std::function<void(Bytes&)>& change) {
    Bytes skin = good;
    change(skin);
    return skin;
  };
  const auto zeroSignature = [](Bytes& skin) { std::fill_n(skin.begin(), SignatureSize, 0); };
  const auto setField = [](std::size_t offset, std::int32_t value) {
    return [=](Bytes& skin) { StoreI32LE(&skin[offset], value); };
  };
  const std::string text =
      "Description=Blue glass\nLeftBorder=left.png\nMiddleBorder=middle.png\n" +
      std::string(200, '\n');
  const struct {
    std::string Name;
    Bytes File;
    bool SignatureDamaged;
    bool LayoutHolds;
    std::string SignatureFinding;  // the finding on the signature, if any
  } cases[] = {
      {"good", good, false, true, ""},
      {"zeroed signature", damaged(zeroSignature), true, true,
       "damaged signature: its 22 bytes are zero, not \"Skin for Lanternix 2.0\"; the dock will "
       "not load the skin"},
      {"one byte changed", damaged([](Bytes& skin) { skin[21] = '1'; }), true, true,
       "damaged signature: 1 of its 22 bytes differs from \"Skin for Lanternix 2.0\"; the dock "
       "will not load the skin"},
      {"signature of another program",
       damaged([](Bytes& skin) { std::copy_n("Skin for Lanternix 1.5", 22, skin.begin()); }), true,
       true, "damaged signature: 2 of its 22 bytes differ from"},
      {"text", Bytes(text.begin(), text.end()), true, false, "damaged signature:"},
      {"zeros", Bytes(good.size()), true, false, "damaged signature: its 22 bytes are zero"},
      {"and the total size", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         setField(TotalSizeOffset, static_cast<std::int32_t>(skin.size() + 1))(skin);
       }),
       true, false, ""},
      {"and the element count", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         setField(ElementCountOffset, 16)(skin);
       }),
       true, false, ""},
      {"and the description", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         setField(DescriptionLengthOffset, 3)(skin);
       }),
       true, false, ""},
      {"and an entry's element", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         skin[EntryField(3, EntryElementOffset)] = 4;
       }),
       true, false, ""},
      {"and an entry in the directory", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         setField(EntryField(3, EntryDataOffsetOffset), 100)(skin);
       }),
       true, false, ""},
      {"and overlapping data", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         setField(EntryField(4, EntryDataOffsetOffset), FirstImageOffset + 3 * PngSize + 1)(skin);
       }),
       true, false, ""},
      {"and every entry empty", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         std::fill_n(skin.begin() + DirectoryOffset, DirectorySize, 0);
       }),
       true, false, ""},
      // A missing element and bytes no entry refers to are warnings.
      {"and an element missing", damaged([&](Bytes& skin) {
         zeroSignature(skin);
         std::fill_n(skin.begin() + static_cast<long>(EntryField(7, 0)), EntrySize, 0);
       }),
       true, true, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const SkinReport report = ReadSkin(test.File);
    EXPECT_EQ(report.SignatureDamaged, test.SignatureDamaged);
    EXPECT_EQ(report.LayoutHolds, test.LayoutHolds);
    if (!test.SignatureFinding.empty()) {
      ASSERT_FALSE(report.Findings.empty());
      EXPECT_EQ(report.Findings[0].Field, "Signature");
      EXPECT_TRUE(report.Findings[0].Text.starts_with(test.SignatureFinding))
          << report.Findings[0].Text;
    }
  }
}

// Random bytes, of a skin's size or of their own, never read as a skin.
TEST(SkinReaderTest, RandomBytesNeverHoldTheLayout) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const std::size_t skinSize = GoodSkin().size();
  for (int i = 0; i < 2000; ++i) {
    Bytes bytes(i % 2 == 0 ? skinSize : FirstDataOffset + next() % 4000);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(next());
    }
    EXPECT_FALSE(ReadSkin(bytes).LayoutHolds) << i;
  }
}

// A skin without an element ships broken, but its file is laid out well.
TEST(SkinReaderTest, ZeroEntryIsAMissingElementError) {
  Bytes skin = GoodSkin();
  std::fill_n(skin.begin() + static_cast<long>(EntryField(7, 0)), EntrySize, 0);
  const SkinReport report = ReadSkin(skin);
  EXPECT_TRUE(report.HasErrors());
  EXPECT_FALSE(report.HasLayoutErrors());
  EXPECT_FALSE(report.Images[7].Present);
  ASSERT_EQ(report.Findings.size(), 2u);
  EXPECT_EQ(report.Findings[0].Entry, 7);
  EXPECT_EQ(report.Findings[0].Text, "element missing");
  EXPECT_EQ(report.Findings[1].Text, "67 bytes at 657 are referred to by no entry");
  ASSERT_EQ(report.Unreferenced.size(), 1u);
  EXPECT_EQ(report.Unreferenced[0].Offset, FirstImageOffset + 7 * PngSize);
}

TEST(SkinReaderTest, EveryTruncationIsAnError) {
  const Bytes skin = GoodSkin();
  // Runs from the empty file to one byte short of the full skin; the full length is left out
  // because it is valid.
  for (std::size_t length = 0; length < skin.size(); ++length) {
    const Bytes cut(skin.begin(), skin.begin() + static_cast<long>(length));
    const SkinReport report = ReadSkin(cut);
    EXPECT_TRUE(report.HasErrors()) << length;
    // The header counts as present only once the directory is complete too, so a cut at 187 bytes
    // has none and one at 188 does.
    EXPECT_EQ(report.HasHeader, length >= FirstDataOffset) << length;
  }
}

TEST(SkinReaderTest, SkinWithoutDescriptionEndsAtItsLastImage) {
  Bytes skin = GoodSkin();
  skin.resize(skin.size() - Description.size());
  // The total must follow the shortened file, and the description's length and offset must both
  // become 0; leaving either one set is an error.
  StoreI32LE(&skin[TotalSizeOffset], static_cast<std::int32_t>(skin.size()));
  StoreI32LE(&skin[DescriptionLengthOffset], 0);
  StoreI32LE(&skin[DescriptionOffsetOffset], 0);
  const SkinReport report = ReadSkin(skin);
  EXPECT_TRUE(report.Findings.empty());
  EXPECT_FALSE(report.HasDescription);
}

// A source that counts what is read from it, and can fail every read from
// a given offset on, or pretend to be larger than it is.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(const Bytes& bytes) : inner_(bytes) {}
  // Only the reported size can be overridden; reads still go to the real bytes.
  std::int64_t Size() const override { return size_ ? *size_ : inner_.Size(); }
  bool ReadAt(std::int64_t offset, std::span<unsigned char> out) override {
    // Counted before the failure check, so refused reads are included. The counters are not reset
    // between calls to ReadSkin.
    ++reads;
    bytesRead += static_cast<std::int64_t>(out.size());
    // Tests the end of the read, so one that stops exactly at failFrom succeeds and one that
    // merely crosses it fails.
    if (offset + static_cast<std::int64_t>(out.size()) > failFrom) {
      return false;
    }
    return inner_.ReadAt(offset, out);
  }
  std::optional<std::int64_t> size_;
  std::int64_t failFrom = INT64_MAX;
  int reads = 0;
  std::int64_t bytesRead = 0;

 private:
  MemorySource inner_;
};

TEST(SkinReaderTest, ReadsOnlyTheHeaderDirectoryAndImageHeads) {
  Bytes skin = GoodSkin();
  WatchedSource source(skin);
  const SkinReport report = ReadSkin(source);
  EXPECT_TRUE(report.Findings.empty());
  EXPECT_FALSE(report.ReadFailed);
  // One read covers header and directory together, then one follows for each of the fifteen
  // images.
  EXPECT_EQ(source.reads, 16);
  EXPECT_EQ(source.bytesRead,
            static_cast<std::int64_t>(FirstDataOffset) +
                15 * std::min<std::int64_t>(PngSize, static_cast<std::int64_t>(PngHeadSize)));
}

TEST(SkinReaderTest, RefusesAFileLargerThanAnySkinWithoutReadingIt) {
  const Bytes skin = GoodSkin();
  WatchedSource source(skin);
  // One more than the largest signed 32-bit value. The shift is done in 64 bits because the result
  // does not fit in a 32-bit int.
  source.size_ = std::int64_t{1} << 31;
  const SkinReport report = ReadSkin(source);
  EXPECT_EQ(source.reads, 0);
  EXPECT_FALSE(report.HasHeader);
  ASSERT_EQ(report.Findings.size(), 1u);
  EXPECT_EQ(report.Findings[0].Text,
            "the file is 2147483648 bytes, larger than any skin (2147483647 bytes at most)");
  source.size_ = MaxSkinSize;  // as large as a skin may be: read, and found not to match
  EXPECT_TRUE(ReadSkin(source).HasHeader);
}

TEST(SkinReaderTest, AFailedReadMarksTheReportIncomplete) {
  const Bytes skin = GoodSkin();
  // Limit 0 fails the very first read. Limit 228 lets the 188 bytes of header and directory
  // through and fails among the image heads: the second image already starts at 255.
  for (const std::int64_t failFrom : {std::int64_t{0}, std::int64_t{FirstDataOffset + 40}}) {
    WatchedSource source(skin);
    source.failFrom = failFrom;
    EXPECT_TRUE(ReadSkin(source).ReadFailed) << failFrom;
  }
}

TEST(SkinReaderTest, CountsOfOneAreSingular) {
  const SkinReport report = ReadSkin(Bytes(1));
  ASSERT_EQ(report.Findings.size(), 1u);
  EXPECT_EQ(report.Findings[0].Text,
            "the file is 1 byte, shorter than the 188 bytes of header and directory");
}

TEST(ReadPiecesTest, HandsOnEveryByteInPiecesOfTheGivenSize) {
  Bytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Since 7 is odd, the values repeat only every 256 bytes, so a piece of 300 taken from the
    // wrong place would not match.
    bytes[i] = static_cast<unsigned char>(i * 7);
  }
  MemorySource source(bytes);
  Bytes gathered;
  std::vector<std::size_t> sizes;
  EXPECT_TRUE(ReadPieces(
      source, 10, 990,
      [&](std::span<const unsigned char> piece) {
        sizes.push_back(piece.size());
        gathered.insert(gathered.end(), piece.begin(), piece.end());
        return true;
      },
      300));
  // The last piece is whatever remains: 990 - 3 * 300 = 90.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{300, 300, 300, 90}));
  EXPECT_EQ(gathered, Bytes(bytes.begin() + 10, bytes.end()));
  // The range would end at 1001, one byte past the source.
  EXPECT_FALSE(ReadPieces(source, 900, 101, [](auto) { return true; }));
  int calls = 0;
  // The callback stops the reading at its second piece of ten, yet the result is true: stopping
  // early is not reported as a failed read.
  EXPECT_TRUE(ReadPieces(
      source, 0, 1000, [&](auto) { return ++calls < 2; }, 100));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace skin
