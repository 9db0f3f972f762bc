#include "format/PngCheck.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "format/StringPrintf.h"

namespace skin {
namespace {

constexpr std::array<unsigned char, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t ChunkHeadSize = 8;  // length, type
constexpr std::size_t CrcSize = 4;
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t IhdrLength = 13;
constexpr std::uint32_t MaxDimension = 0x7FFFFFFF;
constexpr std::size_t MaxPaletteEntries = 256;
// PLTE and tRNS are kept whole to check them; no sound one is longer.
constexpr std::size_t MaxKeptChunk = 3 * MaxPaletteEntries;
constexpr std::size_t InflateBufferSize = 1 << 14;
// The size IHDR gives the image data: up to 2^66 bytes (seven passes of
// 2^31 rows of 2^34 bytes), which no 64-bit count holds.
__extension__ typedef unsigned __int128 ImageDataSize;

// Offsets of the IHDR fields.
constexpr std::size_t IhdrWidth = 0;
constexpr std::size_t IhdrHeight = 4;
constexpr std::size_t IhdrDepth = 8;
constexpr std::size_t IhdrColourType = 9;
constexpr std::size_t IhdrCompression = 10;
constexpr std::size_t IhdrFilter = 11;
constexpr std::size_t IhdrInterlace = 12;

std::uint32_t LoadU32BE(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

bool ValidDepth(unsigned depth, unsigned colourType) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

unsigned Channels(unsigned colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// The decimal digits of `size`.
std::string Decimal(ImageDataSize size) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(size % 10)));
    size /= 10;
  } while (size > 0);
  return digits;
}

// The bytes of `rows` filtered rows of `width` pixels: a filter byte and the
// pixels of each row.
ImageDataSize PassBytes(std::uint64_t width, std::uint64_t rows, unsigned bitsPerPixel) {
  if (width == 0 || rows == 0) {
    return 0;
  }
  const std::uint64_t rowBytes = (width * bitsPerPixel + 7) / 8;  // width < 2^31: no overflow
  return static_cast<ImageDataSize>(rows) * (rowBytes + 1);
}

// The size the image data inflate to, per IHDR: one pass, or the seven
// passes of Adam7 interlacing.
ImageDataSize InflatedSize(std::uint32_t width, std::uint32_t height, unsigned depth,
                           unsigned colourType, bool interlaced) {
  const unsigned bitsPerPixel = depth * Channels(colourType);
  if (!interlaced) {
    return PassBytes(width, height, bitsPerPixel);
  }
  struct Pass {
    unsigned XStart, YStart, XStep, YStep;
  };
  constexpr Pass Passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  ImageDataSize total = 0;
  for (const Pass& pass : Passes) {
    const std::uint64_t w =
        width > pass.XStart ? (width - pass.XStart + pass.XStep - 1) / pass.XStep : 0;
    const std::uint64_t h =
        height > pass.YStart ? (height - pass.YStart + pass.YStep - 1) / pass.YStep : 0;
    total += PassBytes(w, h, bitsPerPixel);
  }
  return total;
}

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool PngCheckResult::HasAlpha() const {
  return ColourType == 4 || ColourType == 6 || HasTransparency;
}

struct PngChecker::State {
  enum class Step { Signature, ChunkHead, ChunkData, ChunkCrc, AfterEnd, Stopped };
  Step At = Step::Signature;
  PngCheckResult Result;

  std::array<unsigned char, ChunkHeadSize> Held{};  // signature, chunk head or CRC being gathered
  std::size_t HeldCount = 0;
  std::uint64_t Offset = 0;  // of the next byte in the file
  std::uint64_t TrailingBytes = 0;

  // The chunk being read.
  std::uint64_t ChunkOffset = 0;
  std::uint32_t ChunkLength = 0;
  std::uint32_t ChunkLeft = 0;
  std::string ChunkType;
  uLong Crc = 0;
  std::vector<unsigned char> Kept;  // IHDR, PLTE and tRNS data
  int ChunkNumber = 0;

  bool SeenHeader = false;
  bool SeenPalette = false;
  std::size_t PaletteEntries = 0;
  bool SeenTransparency = false;
  bool SeenData = false;   // an IDAT chunk
  bool DataEnded = false;  // a chunk other than IDAT after the IDAT chunks
  ImageDataSize Expected = 0;

  // The inflate stream over the IDAT chunks.
  z_stream Stream{};
  bool StreamOpen = false;
  bool StreamEnded = false;
  bool StreamFailed = false;
  bool ExtraCompressed = false;
  std::uint64_t Inflated = 0;
  std::array<unsigned char, InflateBufferSize> Out{};

  ~State() {
    if (StreamOpen) {
      inflateEnd(&Stream);
    }
  }

  void Problem(std::string text) { Result.Problems.push_back(std::move(text)); }
  void Stop(std::string text) {
    Problem(std::move(text));
    At = Step::Stopped;
  }
  std::string Where() const {
    return StringPrintf("chunk %d (%s) at byte %llu", ChunkNumber, ChunkType.c_str(),
                        static_cast<unsigned long long>(ChunkOffset));
  }

  // Gathers bytes into Held until it holds `want`; true when it does.
  bool Gather(std::span<const unsigned char>& piece, std::size_t want) {
    const std::size_t take = std::min(want - HeldCount, piece.size());
    std::copy_n(piece.begin(), take, Held.begin() + HeldCount);
    HeldCount += take;
    piece = piece.subspan(take);
    Offset += take;
    if (HeldCount < want) {
      return false;
    }
    HeldCount = 0;
    return true;
  }

  void Add(std::span<const unsigned char> piece) {
    while (!piece.empty() && At != Step::Stopped) {
      switch (At) {
        case Step::Signature:
          if (Gather(piece, Signature.size())) {
            if (!std::equal(Signature.begin(), Signature.end(), Held.begin())) {
              At = Step::Stopped;
              return;
            }
            Result.IsPng = true;
            At = Step::ChunkHead;
          }
          break;
        case Step::ChunkHead:
          if (Gather(piece, ChunkHeadSize)) {
            StartChunk();
          }
          break;
        case Step::ChunkData: {
          const std::size_t take = std::min<std::size_t>(ChunkLeft, piece.size());
          ChunkBytes(piece.first(take));
          piece = piece.subspan(take);
          Offset += take;
          ChunkLeft -= static_cast<std::uint32_t>(take);
          if (ChunkLeft == 0 && At == Step::ChunkData) {
            At = Step::ChunkCrc;
          }
          break;
        }
        case Step::ChunkCrc:
          if (Gather(piece, CrcSize)) {
            EndChunk();
          }
          break;
        case Step::AfterEnd:
          TrailingBytes += piece.size();
          Offset += piece.size();
          piece = {};
          break;
        case Step::Stopped:
          break;
      }
    }
  }

  void StartChunk() {
    ++ChunkNumber;
    ChunkOffset = Offset - ChunkHeadSize;
    ChunkLength = LoadU32BE(Held.data());
    ChunkType.assign(reinterpret_cast<const char*>(Held.data() + 4), 4);
    const bool typeValid = std::all_of(Held.begin() + 4, Held.end(), IsLetter);
    if (!typeValid) {
      ChunkType = "?";
      Stop(Where() + ": the chunk type is not four letters");
      return;
    }
    if (ChunkLength > MaxChunkLength) {
      Stop(Where() + StringPrintf(": length %lu is larger than any chunk's",
                                  static_cast<unsigned long>(ChunkLength)));
      return;
    }
    Crc = crc32(crc32(0L, Z_NULL, 0), Held.data() + 4, 4);
    Kept.clear();
    ChunkLeft = ChunkLength;
    const bool first = ChunkNumber == 1;
    if (first != (ChunkType == "IHDR")) {
      Stop(first ? Where() + ": the first chunk is not IHDR" : Where() + ": a second IHDR chunk");
      return;
    }
    if (ChunkType == "IDAT") {
      if (DataEnded) {
        Problem(Where() + ": IDAT chunks are not consecutive");
      }
      SeenData = true;
    } else if (SeenData) {
      DataEnded = true;
    }
    if (ChunkType == "IHDR" && ChunkLength != IhdrLength) {
      Stop(Where() + StringPrintf(": length %lu, not 13", static_cast<unsigned long>(ChunkLength)));
      return;
    }
    if ((ChunkType == "PLTE" || ChunkType == "tRNS") && ChunkLength > MaxKeptChunk) {
      Problem(Where() + StringPrintf(": length %lu is too long for a %s chunk",
                                     static_cast<unsigned long>(ChunkLength), ChunkType.c_str()));
    }
    const bool critical = ChunkType[0] >= 'A' && ChunkType[0] <= 'Z';
    if (critical && ChunkType != "IHDR" && ChunkType != "PLTE" && ChunkType != "IDAT" &&
        ChunkType != "IEND") {
      Problem(Where() + ": unknown critical chunk; no viewer can show the image");
    }
    At = ChunkLength == 0 ? Step::ChunkCrc : Step::ChunkData;
  }

  void ChunkBytes(std::span<const unsigned char> bytes) {
    Crc = crc32(Crc, bytes.data(), static_cast<uInt>(bytes.size()));
    if (ChunkType == "IDAT") {
      InflateBytes(bytes);
    } else if ((ChunkType == "IHDR" || ChunkType == "PLTE" || ChunkType == "tRNS") &&
               Kept.size() + bytes.size() <= MaxKeptChunk) {
      Kept.insert(Kept.end(), bytes.begin(), bytes.end());
    }
  }

  void EndChunk() {
    const std::uint32_t stored = LoadU32BE(Held.data());
    if (stored != static_cast<std::uint32_t>(Crc)) {
      Problem(Where() + StringPrintf(": the CRC is 0x%08lX, the chunk's bytes give 0x%08lX",
                                     static_cast<unsigned long>(stored),
                                     static_cast<unsigned long>(Crc)));
    }
    At = Step::ChunkHead;
    if (ChunkType == "IHDR") {
      CheckHeader();
    } else if (ChunkType == "PLTE") {
      CheckPalette();
    } else if (ChunkType == "tRNS") {
      CheckTransparency();
    } else if (ChunkType == "IEND") {
      if (ChunkLength != 0) {
        Problem(Where() + ": IEND holds data");
      }
      At = Step::AfterEnd;
    }
  }

  void CheckHeader() {
    const unsigned char* f = Kept.data();
    const std::uint32_t width = LoadU32BE(f + IhdrWidth);
    const std::uint32_t height = LoadU32BE(f + IhdrHeight);
    const unsigned depth = f[IhdrDepth];
    const unsigned colourType = f[IhdrColourType];
    const unsigned interlace = f[IhdrInterlace];
    const std::size_t before = Result.Problems.size();
    if (width == 0 || height == 0 || width > MaxDimension || height > MaxDimension) {
      Problem(StringPrintf("IHDR: the size %lux%lu is not allowed",
                           static_cast<unsigned long>(width), static_cast<unsigned long>(height)));
    }
    if (!ValidDepth(depth, colourType)) {
      Problem(
          StringPrintf("IHDR: bit depth %u with colour type %u is not allowed", depth, colourType));
    }
    if (f[IhdrCompression] != 0 || f[IhdrFilter] != 0 || interlace > 1) {
      Problem(
          StringPrintf("IHDR: compression %u, filter %u, interlace %u: only 0, 0 and 0 or 1 "
                       "are defined",
                       static_cast<unsigned>(f[IhdrCompression]),
                       static_cast<unsigned>(f[IhdrFilter]), interlace));
    }
    if (Result.Problems.size() != before) {
      At = Step::Stopped;
      return;
    }
    SeenHeader = true;
    Result.HasHeader = true;
    Result.Width = width;
    Result.Height = height;
    Result.BitDepth = depth;
    Result.ColourType = colourType;
    Result.Interlaced = interlace == 1;
    Expected = InflatedSize(width, height, depth, colourType, interlace == 1);
  }

  void CheckPalette() {
    if (SeenPalette) {
      Problem(Where() + ": a second PLTE chunk");
    }
    SeenPalette = true;
    if (SeenData) {
      Problem(Where() + ": PLTE comes after the image data");
    }
    if (Result.ColourType == 0 || Result.ColourType == 4) {
      Problem(Where() +
              StringPrintf(": a grey image (colour type %u) has no palette", Result.ColourType));
    }
    PaletteEntries = ChunkLength / 3;
    const std::size_t allowed =
        Result.ColourType == 3 ? std::size_t{1} << Result.BitDepth : MaxPaletteEntries;
    if (ChunkLength % 3 != 0 || PaletteEntries == 0 ||
        PaletteEntries > std::min(allowed, MaxPaletteEntries)) {
      Problem(Where() + StringPrintf(": length %lu is not 3 bytes for each of 1 to %zu entries",
                                     static_cast<unsigned long>(ChunkLength),
                                     std::min(allowed, MaxPaletteEntries)));
    }
  }

  void CheckTransparency() {
    SeenTransparency = true;
    Result.HasTransparency = true;
    if (SeenData) {
      Problem(Where() + ": tRNS comes after the image data");
    }
    switch (Result.ColourType) {
      case 0:
      case 2: {
        const std::uint32_t want = Result.ColourType == 0 ? 2 : 6;
        if (ChunkLength != want) {
          Problem(Where() + StringPrintf(": length %lu, not %lu for colour type %u",
                                         static_cast<unsigned long>(ChunkLength),
                                         static_cast<unsigned long>(want), Result.ColourType));
        }
        break;
      }
      case 3:
        if (!SeenPalette) {
          Problem(Where() + ": tRNS comes before PLTE");
        } else if (ChunkLength > PaletteEntries) {
          Problem(Where() + StringPrintf(": %lu entries, but the palette has %zu",
                                         static_cast<unsigned long>(ChunkLength), PaletteEntries));
        }
        break;
      default:
        Problem(Where() + StringPrintf(": an image with an alpha channel (colour type %u) has no "
                                       "tRNS chunk",
                                       Result.ColourType));
        break;
    }
  }

  void InflateBytes(std::span<const unsigned char> bytes) {
    if (StreamFailed || bytes.empty()) {
      return;
    }
    if (StreamEnded) {
      ExtraCompressed = true;
      return;
    }
    if (!StreamOpen) {
      if (inflateInit(&Stream) != Z_OK) {
        StreamFailed = true;
        Problem("the image data cannot be inflated: zlib cannot start");
        return;
      }
      StreamOpen = true;
    }
    Stream.next_in = const_cast<Bytef*>(bytes.data());
    Stream.avail_in = static_cast<uInt>(bytes.size());
    do {
      Stream.next_out = Out.data();
      Stream.avail_out = static_cast<uInt>(Out.size());
      const int status = inflate(&Stream, Z_NO_FLUSH);
      Inflated += Out.size() - Stream.avail_out;
      // Too long is said first, whatever else this call found, so that the
      // outcome does not depend on how the bytes were cut into pieces.
      if (Inflated > Expected) {
        StreamFailed = true;
        Problem("the image data inflate to more than the " + Decimal(Expected) +
                " bytes IHDR gives them");
        return;
      }
      if (status == Z_STREAM_END) {
        StreamEnded = true;
        if (Stream.avail_in > 0) {
          ExtraCompressed = true;
        }
        return;
      }
      if (status != Z_OK && status != Z_BUF_ERROR) {
        StreamFailed = true;
        Problem(Where() + ": the image data do not inflate: " +
                (Stream.msg != nullptr ? Stream.msg : "a zlib error"));
        return;
      }
      // Output left inside zlib is fetched while the buffer comes back full.
    } while (Stream.avail_in > 0 || Stream.avail_out == 0);
  }

  PngCheckResult Finish() {
    if (!Result.IsPng) {
      return std::move(Result);
    }
    if (At == Step::Stopped) {
      return std::move(Result);
    }
    if (At != Step::AfterEnd) {
      Problem(StringPrintf("the file ends at byte %llu, before an IEND chunk",
                           static_cast<unsigned long long>(Offset)));
    } else if (TrailingBytes > 0) {
      Problem(CountOf(static_cast<long long>(TrailingBytes), "byte") + " after the IEND chunk");
    }
    if (!SeenData) {
      Problem("there is no IDAT chunk: no image data");
    } else if (!StreamFailed) {
      if (!StreamEnded) {
        Problem(StringPrintf("the image data end early: %llu bytes inflated of ",
                             static_cast<unsigned long long>(Inflated)) +
                Decimal(Expected));
      } else if (Inflated < Expected) {
        Problem(StringPrintf("the image data inflate to %llu bytes, but IHDR gives them ",
                             static_cast<unsigned long long>(Inflated)) +
                Decimal(Expected));
      }
      if (ExtraCompressed) {
        Problem("bytes follow the end of the compressed image data");
      }
    }
    if (SeenHeader && Result.ColourType == 3 && !SeenPalette) {
      Problem("a palette image (colour type 3) without a PLTE chunk");
    }
    return std::move(Result);
  }
};

PngChecker::PngChecker() : state_(std::make_unique<State>()) {}
PngChecker::~PngChecker() = default;

bool PngChecker::Add(std::span<const unsigned char> piece) {
  state_->Add(piece);
  return state_->At != State::Step::Stopped;
}

PngCheckResult PngChecker::Finish() {
  return state_->Finish();
}

bool CheckPng(ByteSource& source, ByteRange range, PngCheckResult* result) {
  PngChecker checker;
  const bool read =
      ReadPieces(source, range.Offset, range.Size,
                 [&](std::span<const unsigned char> piece) { return checker.Add(piece); });
  *result = checker.Finish();
  return read;
}

bool CheckSkinImages(ByteSource& source, SkinReport* report) {
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    const ElementImage& image = report->Images[i];
    if (!image.Present || image.Png.Kind != PngHeader::PngKind::Png) {
      continue;  // what is no PNG, or whose header is damaged, has its warning already
    }
    PngCheckResult result;
    if (!CheckPng(source, image.Data, &result)) {
      return false;
    }
    for (const std::string& problem : result.Problems) {
      report->Findings.push_back(
          Finding{Severity::Warning, static_cast<int>(i), {}, "damaged PNG: " + problem});
    }
  }
  return true;
}

}  // namespace skin
