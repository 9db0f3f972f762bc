#include "format/PngCheck.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace skin {
namespace {

std::string Be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the data only, while the CRC covers type and data but not the length.
// StartChunk and TakeChunkData compute it over the same bytes, so a chunk built here passes
// CrcRules whatever its type or contents, and a test can break one other rule alone.
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return Be32(static_cast<std::uint32_t>(data.size())) + body +
         Be32(static_cast<std::uint32_t>(crc));
}

// Makes a zlib stream, the form IDAT data take. compressBound gives a worst-case size and compress
// lowers it to the bytes written. Without the resize the unused zeros would stay behind the stream
// and be reported as bytes after the compressed data.
std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// The hex escapes end where they should because neither 'P' nor the backslash is a hex digit. A
// letter from A to F right after one would be swallowed into it.
const std::string Signature = "\x89PNG\r\n\x1a\n";

std::string Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                 int interlace = 0) {
  return Chunk("IHDR", Be32(width) + Be32(height) + static_cast<char>(depth) +
                           static_cast<char>(colourType) + std::string(2, '\0') +
                           static_cast<char>(interlace));
}

// A 4x3 RGBA image: three rows of a filter byte and 16 pixel bytes.
const std::string RawRgba(3 * (1 + 16), '\x40');

// The parts of a sound file, each replaceable before Build. The header and the compressed data
// must change together, since the checker holds the inflated size against IHDR: 4x3 at 8-bit RGBA
// needs 3 * (1 + 16) = 51 bytes. BeforeData sits between IHDR and IDAT, where PLTE and tRNS
// belong. The filter bytes in RawRgba are 0x40 like the pixels, which passes because the checker
// counts inflated bytes without looking at their values.
struct PngParts {
  std::string Header = Ihdr(4, 3, 8, 6);
  std::string BeforeData = Chunk("tEXt", std::string("Title\0blue", 10));
  std::string Compressed = Deflate(RawRgba);
  std::string After;  // after IEND
  bool WithEnd = true;
  std::string Build() const {
    return Signature + Header + BeforeData + Chunk("IDAT", Compressed) +
           (WithEnd ? Chunk("IEND", "") : "") + After;
  }
};

// The default of 7 is shorter than the 8-byte signature and chunk heads, so these are split across
// pieces and must be gathered. Each piece is a string that dies at the end of its turn, so the
// checker may not keep pointers into it.
PngCheckResult Check(const std::string& bytes, std::size_t pieceSize = 7) {
  PngChecker checker;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    const std::string piece = bytes.substr(at, pieceSize);
    if (!checker.Add(
            std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size()))) {
      // Add returns false once the outcome is settled. Finish then skips the rules for the whole
      // file, so no finding about a missing IEND is added to the one that stopped the check.
      break;
    }
  }
  return checker.Finish();
}

// Looks through all findings, not just the first, as one fault can cause several. Matching the
// start lets a test leave out the computed CRC values.
bool HasProblem(const PngCheckResult& result, const std::string& start) {
  for (const std::string& problem : result.Problems) {
    if (problem.starts_with(start)) {
      return true;
    }
  }
  return false;
}

std::string Problems(const PngCheckResult& result) {
  std::string all;
  for (const std::string& problem : result.Problems) {
    all += problem + "\n";
  }
  return all;
}

TEST(PngCheckTest, SoundImagesPass) {
  const PngCheckResult rgba = Check(PngParts{}.Build());
  EXPECT_TRUE(rgba.Sound()) << Problems(rgba);
  EXPECT_EQ(rgba.Width, 4u);
  EXPECT_EQ(rgba.Height, 3u);
  EXPECT_TRUE(rgba.HasAlpha());

  // Interlaced: the seven passes of a 4x3 grey image hold 1 row of 1 pixel,
  // none, none, 1 row of 1, 1 row of 2, 2 rows of 2 and 1 row of 4, each row
  // behind its filter byte.
  PngParts interlaced;
  interlaced.Header = Ihdr(4, 3, 8, 0, 1);
  // The sum is 18 bytes, where the same image without interlacing would take 3 * (1 + 4) = 15, so
  // treating the passes as one would fail here.
  interlaced.Compressed = Deflate(std::string(2 + 0 + 0 + 2 + 3 + 6 + 5, '\0'));
  const PngCheckResult grey = Check(interlaced.Build(), 1);
  EXPECT_TRUE(grey.Sound()) << Problems(grey);
  EXPECT_FALSE(grey.HasAlpha());

  // A palette image with transparency for two of its three entries.
  PngParts palette;
  // At depth 2 the four pixels of a row fill one byte, so a row is 2 bytes with its filter byte.
  // The palette may hold up to 4 entries, and the 9 bytes of PLTE make 3.
  palette.Header = Ihdr(4, 3, 2, 3);
  palette.BeforeData =
      Chunk("PLTE", std::string(9, '\x10')) + Chunk("tRNS", std::string("\x00\x80", 2));
  palette.Compressed = Deflate(std::string(3 * 2, '\0'));
  const PngCheckResult paletted = Check(palette.Build(), 64);
  EXPECT_TRUE(paletted.Sound()) << Problems(paletted);
  // Colour type 3 has no alpha channel, so this is true only through the tRNS chunk.
  EXPECT_TRUE(paletted.HasAlpha());
}

TEST(PngCheckTest, ExampleImagesPass) {
  for (const char* name :
       {"left.png", "middle.png", "right.png", "break.png", "check.png", "close.png",
        "openfolder.png", "indicator.png", "stackoff.png", "stackon.png", "folder.png",
        "controlpanel.png", "mycomputer.png", "recycler.png", "recyclerfull.png"}) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(EXAMPLES_DIR) + "/blue/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so a missing example fails here and ends
    // the test.
    ASSERT_FALSE(bytes.empty());
    const PngCheckResult result = Check(bytes, 4096);
    EXPECT_TRUE(result.Sound()) << Problems(result);
    EXPECT_TRUE(result.HasAlpha());
  }
}

TEST(PngCheckTest, DamagedImagesAreFound) {
  const std::string good = PngParts{}.Build();
  const std::size_t ihdrAt = Signature.size();
  // IHDR takes 8 + 13 + 4 = 25 bytes, so tEXt starts at 33. With its 10 data bytes and 12 bytes of
  // framing it puts IDAT at 55, the offsets the expected texts name.
  const std::size_t textAt = ihdrAt + 25;
  const std::size_t dataAt = textAt + 12 + 10;
  const std::size_t endAt = good.size() - 12;
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  PngParts shortData;
  shortData.Compressed = Deflate(RawRgba.substr(0, RawRgba.size() - 1));
  PngParts longData;
  longData.Compressed = Deflate(RawRgba + "x");
  PngParts cutStream;
  // A zlib stream ends in a 4-byte checksum, so dropping 6 bytes also cuts into the deflate data.
  // The chunk's own CRC is computed afterwards and is right, leaving only the unfinished stream to
  // report.
  cutStream.Compressed = cutStream.Compressed.substr(0, cutStream.Compressed.size() - 6);
  PngParts trailing;
  trailing.After = "junk";
  PngParts noEnd;
  noEnd.WithEnd = false;
  PngParts noAlpha;
  noAlpha.Header = Ihdr(4, 3, 8, 2);
  noAlpha.Compressed = Deflate(std::string(3 * (1 + 12), '\0'));
  PngParts badTrns;
  badTrns.Header = noAlpha.Header;
  badTrns.Compressed = noAlpha.Compressed;
  badTrns.BeforeData = Chunk("tRNS", std::string("\x00\x01", 2));
  PngParts noPalette;
  noPalette.Header = Ihdr(4, 3, 8, 3);
  noPalette.Compressed = Deflate(std::string(3 * 5, '\0'));
  PngParts badDepth;
  badDepth.Header = Ihdr(4, 3, 3, 6);
  PngParts hugeHeader;  // more image data than 64 bits can count
  // A row takes (2^31 - 1) * 8 + 1 bytes and there are 2^31 - 1 rows, which gives the
  // 36893488115206848519 expected below, above 2^64.
  hugeHeader.Header = Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 16, 6);

  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;  // the start of one of the problems found
  };
  const Case cases[] = {
      {"IHDR byte flipped", flipped(ihdrAt + 8 + 3), "chunk 1 (IHDR) at byte 8: the CRC is 0x"},
      {"tEXt byte flipped", flipped(textAt + 8 + 2), "chunk 2 (tEXt) at byte 33: the CRC is 0x"},
      {"IDAT byte flipped", flipped(dataAt + 8 + 4), "chunk 3 (IDAT) at byte 55: the CRC is 0x"},
      {"IEND byte flipped", flipped(endAt + 9), "chunk 4 (IEND) at byte "},
      {"signature byte flipped", flipped(1), ""},
      {"short IDAT stream", shortData.Build(),
       "the image data inflate to 50 bytes, but IHDR gives them 51"},
      {"long IDAT stream", longData.Build(),
       "the image data inflate to more than the 51 bytes IHDR gives them"},
      {"cut compressed stream", cutStream.Build(), "the image data end early"},
      {"bytes after IEND", trailing.Build(), "4 bytes after the IEND chunk"},
      {"missing IEND", noEnd.Build(), "the file ends at byte"},
      {"truncated", good.substr(0, 40), "the file ends at byte 40, before an IEND chunk"},
      {"tRNS of the wrong length", badTrns.Build(),
       "chunk 2 (tRNS) at byte 33: length 2, not 6 for colour type 2"},
      {"palette image without PLTE", noPalette.Build(),
       "a palette image (colour type 3) without a PLTE chunk"},
      {"bit depth 3", badDepth.Build(), "IHDR: bit depth 3 with colour type 6 is not allowed"},
      {"2^31-1 pixels square at 64 bits", hugeHeader.Build(),
       "the image data inflate to 51 bytes, but IHDR gives them 36893488115206848519"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PngCheckResult result = Check(c.bytes);
    EXPECT_FALSE(result.Sound());
    // An empty problem marks the case with a broken signature: the check stops there without a
    // finding, and only IsPng tells.
    if (c.problem.empty()) {
      EXPECT_FALSE(result.IsPng);
      continue;
    }
    EXPECT_TRUE(HasProblem(result, c.problem)) << Problems(result);
  }
  // The same header and data without the tRNS chunk are sound, so the finding for badTrns comes
  // from that chunk alone.
  const PngCheckResult rgb = Check(noAlpha.Build());
  EXPECT_TRUE(rgb.Sound()) << Problems(rgb);
  EXPECT_FALSE(rgb.HasAlpha());
}

// A signature changed by a transfer makes a damaged PNG, whatever the
// pieces; one changed otherwise, or without an IHDR chunk after it, is no PNG.
TEST(PngCheckTest, ChangedSignaturesAreDamagedPngs) {
  const std::string rest = PngParts{}.Build().substr(Signature.size());
  const struct {
    std::string bytes;
    bool png;
  } cases[] = {
      {"\x89PNG\n\x1A\n" + rest, true},
      {"\x09PNG\r\r\n\x1A\r\n" + rest, true},
      {"\x89PNG\r\n", true},  // the whole file: cut at the 0x1A
      {"\x89PNG\n\x1A\n" + rest.substr(0, 3), false},
      {"\x89PNG\n\x1A\n" + Chunk("tEXt", "") + rest, false},
      {"\x89PNG\n\x1A\n\n" + rest, false},
      {"\x89PNG\r\n" + rest, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    for (const std::size_t pieceSize : {1, 5, 100}) {
      const PngCheckResult result = Check(c.bytes, pieceSize);
      EXPECT_EQ(result.IsPng, c.png);
      EXPECT_EQ(result.SignatureChanged, c.png);
      EXPECT_EQ(result.Problems.size(), c.png ? 1u : 0u) << Problems(result);
      EXPECT_FALSE(result.HasHeader);
    }
  }
}

// However many problems a file has, the result keeps a few and counts the
// rest, and the words give the first three.
TEST(PngCheckTest, ProblemsAreKeptUpToABound) {
  PngParts parts;
  parts.BeforeData.clear();
  for (int i = 0; i < 1000; ++i) {
    std::string chunk = Chunk("tEXt", "a");
    chunk.back() ^= 0x01;
    parts.BeforeData += chunk;
  }
  const PngCheckResult result = Check(parts.Build());
  EXPECT_EQ(result.Problems.size(), MaxKeptPngProblems);
  EXPECT_EQ(result.ProblemCount(), 1000u);
  const std::string text = DamagedPngText(result);
  EXPECT_TRUE(text.starts_with("chunk 2 (tEXt) at byte 33: the CRC is 0x")) << text;
  EXPECT_TRUE(text.ends_with(" (and 997 more problems); export it again from your image editor"))
      << text;
}

// Ancillary chunks of a length their type cannot have leave the image sound.
TEST(PngCheckTest, AncillaryChunksOfImpossibleLengthsAreIgnored) {
  PngParts parts;
  parts.BeforeData = Chunk("gAMA", "12345") + Chunk("bKGD", "12") + Chunk("sRGB", "1") +
                     Chunk("pHYs", "123456789");
  const PngCheckResult result = Check(parts.Build());
  EXPECT_TRUE(result.Sound()) << Problems(result);
  ASSERT_EQ(result.Ignored.size(), 2u);
  EXPECT_EQ(result.Ignored[0], "chunk 2 (gAMA) at byte 33: length 5, not 4");
  EXPECT_EQ(result.Ignored[1], "chunk 3 (bKGD) at byte 50: length 2, not 6");
  EXPECT_EQ(IgnoredChunksText(result),
            "chunks that viewers ignore: chunk 2 (gAMA) at byte 33: length 5, not 4; chunk 3 "
            "(bKGD) at byte 50: length 2, not 6; export it again from your image editor");
}

// InspectPng, which tells list and preview an image's head, reads it through
// the whole-file checks: a header is sound for one exactly when it is for
// the other, and a damaged one is damaged for the reason the check gives.
TEST(PngCheckTest, HeadAndWholeFileAgree) {
  const std::string good = PngParts{}.Build();
  const auto withHeader = [](const std::string& header) {
    PngParts parts;
    parts.Header = header;
    return parts.Build();
  };
  std::string badCrc = good;
  badCrc[Signature.size() + 8 + 13] ^= 0x01;
  const std::string ihdrData = Ihdr(4, 3, 8, 6).substr(8, 13);
  using Kind = PngHeader::PngKind;
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string problem;  // the start of the first problem found, for a damaged header
  };
  const Case cases[] = {
      {"sound", good, Kind::Png, ""},
      {"sound, the largest size", withHeader(Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 16, 6)), Kind::Png, ""},
      {"signature byte flipped", "\x88" + good.substr(1), Kind::NotPng, ""},
      {"part of the signature", Signature.substr(0, 7), Kind::NotPng, ""},
      {"cut inside IHDR", good.substr(0, 20), Kind::DamagedHeader,
       "chunk IHDR at byte 8 claims 13 bytes; the file has 20"},
      {"cut inside the IHDR CRC", good.substr(0, PngHeadSize - 1), Kind::DamagedHeader,
       "the file ends at byte 32, inside the CRC of chunk 1 (IHDR) at byte 8"},
      {"IHDR CRC", badCrc, Kind::DamagedHeader, "chunk 1 (IHDR) at byte 8: the CRC is 0x"},
      {"first chunk not IHDR", withHeader(Chunk("tEXt", ihdrData)), Kind::DamagedHeader,
       "chunk 1 (tEXt) at byte 8: the first chunk is not IHDR"},
      {"type not letters", withHeader(Chunk("IH1R", ihdrData)), Kind::DamagedHeader,
       "chunk 1 (?) at byte 8: the chunk type is not four letters"},
      {"IHDR of 14 bytes", withHeader(Chunk("IHDR", ihdrData + '\0')), Kind::DamagedHeader,
       "chunk 1 (IHDR) at byte 8: length 14, not 13"},
      {"width 0", withHeader(Ihdr(0, 3, 8, 6)), Kind::DamagedHeader,
       "IHDR: the size 0x3 is not allowed"},
      {"height 2^31", withHeader(Ihdr(4, 0x80000000, 8, 6)), Kind::DamagedHeader,
       "IHDR: the size 4x2147483648 is not allowed"},
      {"colour type 5", withHeader(Ihdr(4, 3, 8, 5)), Kind::DamagedHeader,
       "IHDR: bit depth 8 with colour type 5 is not allowed"},
      {"interlace 2", withHeader(Ihdr(4, 3, 8, 6, 2)), Kind::DamagedHeader,
       "IHDR: compression 0, filter 0, interlace 2: only 0, 0 and 0 or 1 are defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const unsigned char> bytes(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    const PngHeader head = InspectPng(bytes);
    const PngHeader firstBytes = InspectPng(bytes.first(std::min(bytes.size(), PngHeadSize)));
    EXPECT_EQ(firstBytes.Kind, head.Kind);
    const PngCheckResult whole = Check(c.bytes);
    EXPECT_EQ(head.Kind, c.kind) << Problems(whole);
    EXPECT_EQ(whole.IsPng, c.kind != Kind::NotPng);
    if (c.kind == Kind::Png) {
      ASSERT_TRUE(whole.HasHeader);
      EXPECT_EQ(head.Width, whole.Width);
      EXPECT_EQ(head.Height, whole.Height);
      EXPECT_EQ(firstBytes.Width, whole.Width);
    } else if (c.kind == Kind::DamagedHeader) {
      ASSERT_FALSE(whole.Problems.empty());
      EXPECT_TRUE(whole.Problems.front().starts_with(c.problem)) << Problems(whole);
    }
  }
}

// A skin's PNG images are checked whole, each read in pieces from the source.
TEST(PngCheckTest, DamagedSkinImagesAreErrors) {
  std::string damaged = PngParts{}.Build();
  damaged[Signature.size() + 25 + 12 + 10 + 8 + 4] ^= 0x01;
  std::vector<unsigned char> skin(FirstDataOffset);
  SkinDirectory directory{};
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const std::string image = i == 4 ? damaged : PngParts{}.Build();
    directory[i] = FilledEntry(static_cast<SkinElement>(i), static_cast<std::int32_t>(image.size()),
                               static_cast<std::int32_t>(skin.size()));
    skin.insert(skin.end(), image.begin(), image.end());
  }
  SkinHeader header = NewSkinHeader();
  header.TotalSize = static_cast<std::int32_t>(skin.size());
  EncodeHeader(header, std::span(skin).first<HeaderSize>());
  EncodeDirectory(directory, std::span(skin).subspan<DirectoryOffset, DirectorySize>());
  MemorySource source(skin);
  SkinReport report = ReadSkin(source);
  ASSERT_TRUE(report.Findings.empty());
  ASSERT_TRUE(CheckSkinImages(source, &report));
  // One finding for the image, with all its problems, in the words of lint.
  ASSERT_EQ(report.Findings.size(), 1u);
  EXPECT_EQ(report.Findings[0].Entry, 4);
  EXPECT_EQ(report.Findings[0].Level, Severity::Error);
  const std::string& text = report.Findings[0].Text;
  EXPECT_TRUE(
      text.starts_with("damaged PNG: chunk 3 (IDAT) at byte 55: the image data do not "
                       "inflate: incorrect data check; chunk 3 (IDAT) at byte 55: the CRC "
                       "is 0x"))
      << text;
  EXPECT_TRUE(text.ends_with("; export it again from your image editor")) << text;
}

}  // namespace
}  // namespace skin
