#include "format/PngCheck.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "format/ByteOrder.h"
#include "format/StringPrintf.h"
#include "platform/memory.h"

namespace skin {
namespace {

constexpr std::array<unsigned char, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::string_view Advice = "export it again from your image editor";
constexpr std::string_view BinaryAdvice = "copy or export the file again in binary";
// How many of a damaged PNG's problems its words give.
constexpr std::size_t ShownProblems = 3;
constexpr std::size_t ChunkHeadSize = 8;  // length, type
constexpr std::size_t CrcSize = 4;
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t IhdrLength = 13;
// The head InspectPng reads is the signature and the IHDR chunk after it.
static_assert(Signature.size() + ChunkHeadSize + IhdrLength + CrcSize == PngHeadSize);
constexpr std::uint32_t MaxDimension = 0x7FFFFFFF;
constexpr std::size_t MaxPaletteEntries = 256;
// PLTE and tRNS are kept whole to check them; no sound one is longer.
constexpr std::size_t MaxKeptChunk = 3 * MaxPaletteEntries;
constexpr std::size_t InflateBufferSize = 1 << 14;
// The size IHDR gives the image data: up to 2^66 bytes (seven passes of
// 2^31 rows of 2^34 bytes), which no 64-bit count holds.
__extension__ typedef unsigned __int128 ImageDataSize;

// A chunk type as the big-endian number its four bytes make, as it is read
// from the file, so that types compare as numbers.
constexpr std::uint32_t ChunkCode(const char (&name)[5]) {
  std::uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    code = code << 8 | static_cast<unsigned char>(name[i]);
  }
  return code;
}

std::string ChunkName(std::uint32_t code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
          static_cast<char>(code >> 8), static_cast<char>(code)};
}

// The PNG signature as the transfers it was made to catch leave it: its
// CR LF and lone LF turned into one another or into CR, each of which may
// also come with the high bit of the first byte cleared (a 7-bit transfer).
struct SignatureChange {
  std::string_view Bytes;  // with the first byte 0x89
  const char* LineEnds;    // how a text-mode transfer changed the line ends; null for none
};
constexpr SignatureChange SignatureChanges[] = {
    {"\x89PNG\r\n\x1A\n", nullptr},
    {"\x89PNG\n\x1A\n", "CR LF to LF"},
    {"\x89PNG\r\r\n\x1A\r\n", "LF to CR LF"},
    {"\x89PNG\r\n\x1A\r\n", "LF to CR LF"},  // a CR LF already there kept
    {"\x89PNG\n\n\x1A\n", "CR to LF"},
    {"\x89PNG\r\r\x1A\r", "LF to CR"},
    {"\x89PNG\r\x1A\n", "CR LF to CR"},
};
constexpr unsigned char SevenBitFirstByte = 0x89 & 0x7F;
// The longest changed signature, and the length and type of the IHDR chunk
// that must follow it for the bytes to be taken for a PNG.
constexpr std::size_t SignatureProbeSize = 10 + 8;
// Where a text-mode copy stops: at the signature's 0x1A (Ctrl-Z).
constexpr char CtrlZ = 0x1A;

// What changed a signature: "a text-mode transfer (CR LF to LF)".
std::string TransferName(bool sevenBit, const char* lineEnds) {
  if (lineEnds == nullptr) {
    return "a 7-bit transfer";
  }
  return std::string(sevenBit ? "a 7-bit, text-mode transfer (" : "a text-mode transfer (") +
         lineEnds + ")";
}

// `probe` begins with `change`, its first byte cleared of its high bit when
// `sevenBit`.
bool BeginsWith(std::span<const unsigned char> probe, std::string_view change, bool sevenBit) {
  if (probe.size() < change.size()) {
    return false;
  }
  for (std::size_t i = 0; i < change.size(); ++i) {
    const unsigned char want =
        i == 0 && sevenBit ? SevenBitFirstByte : static_cast<unsigned char>(change[i]);
    if (probe[i] != want) {
      return false;
    }
  }
  return true;
}

// The finding for a file whose first bytes, `probe`, are the PNG signature
// changed by a transfer and then an IHDR chunk's length and type; or, when
// `ended`, the whole file is a signature cut at its 0x1A byte, as a
// text-mode copy cuts it. Empty for neither.
std::string SignatureChangeFinding(std::span<const unsigned char> probe, bool ended) {
  for (const SignatureChange& change : SignatureChanges) {
    for (const bool sevenBit : {false, true}) {
      const std::string_view beforeCtrlZ = change.Bytes.substr(0, change.Bytes.find(CtrlZ));
      if (ended && probe.size() == beforeCtrlZ.size() && BeginsWith(probe, beforeCtrlZ, sevenBit)) {
        return "the file ends at the PNG signature's 0x1A (Ctrl-Z) byte, as a text-mode copy "
               "ends it: " +
               std::string(BinaryAdvice);
      }
      if (change.LineEnds == nullptr && !sevenBit) {
        continue;  // the signature itself
      }
      const std::size_t type = change.Bytes.size() + 4;
      if (BeginsWith(probe, change.Bytes, sevenBit) && probe.size() >= type + 4 &&
          std::equal(probe.begin() + type, probe.begin() + type + 4, "IHDR")) {
        return "the PNG signature was changed as by " + TransferName(sevenBit, change.LineEnds) +
               ": " + std::string(BinaryAdvice);
      }
    }
  }
  return {};
}

// 1073741823 as "1,073,741,823".
std::string Grouped(unsigned long long number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, ",");
  }
  return digits;
}

namespace chunk {
constexpr std::uint32_t IHDR = ChunkCode("IHDR");
constexpr std::uint32_t PLTE = ChunkCode("PLTE");
constexpr std::uint32_t IDAT = ChunkCode("IDAT");
constexpr std::uint32_t IEND = ChunkCode("IEND");
constexpr std::uint32_t tRNS = ChunkCode("tRNS");
// Ancillary chunks whose length their type fixes.
constexpr std::uint32_t bKGD = ChunkCode("bKGD");
constexpr std::uint32_t cHRM = ChunkCode("cHRM");
constexpr std::uint32_t cICP = ChunkCode("cICP");
constexpr std::uint32_t gAMA = ChunkCode("gAMA");
constexpr std::uint32_t pHYs = ChunkCode("pHYs");
constexpr std::uint32_t sBIT = ChunkCode("sBIT");
constexpr std::uint32_t sRGB = ChunkCode("sRGB");
constexpr std::uint32_t tIME = ChunkCode("tIME");
}  // namespace chunk

// Set (a lower-case first letter) in the type of an ancillary chunk, clear
// in that of a critical one, which a viewer must know to show the image.
constexpr std::uint32_t AncillaryBit = 0x20u << 24;
constexpr std::uint32_t KnownCriticalChunks[] = {chunk::IHDR, chunk::PLTE, chunk::IDAT,
                                                 chunk::IEND};

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Offsets of the IHDR fields.
constexpr std::size_t IhdrWidth = 0;
constexpr std::size_t IhdrHeight = 4;
constexpr std::size_t IhdrDepth = 8;
constexpr std::size_t IhdrColourType = 9;
constexpr std::size_t IhdrCompression = 10;
constexpr std::size_t IhdrFilter = 11;
constexpr std::size_t IhdrInterlace = 12;

struct IhdrFields {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  unsigned Depth = 0;
  unsigned ColourType = 0;
  unsigned Compression = 0;
  unsigned Filter = 0;
  unsigned Interlace = 0;
};

IhdrFields ReadIhdr(const unsigned char* data) {
  return {LoadU32BE(data + IhdrWidth), LoadU32BE(data + IhdrHeight), data[IhdrDepth],
          data[IhdrColourType],        data[IhdrCompression],        data[IhdrFilter],
          data[IhdrInterlace]};
}

// The colour types: the channels of a pixel, the bit depths allowed (bit n
// set for depth n) and what a pixel holds.
struct ColourTypeInfo {
  unsigned Code;
  unsigned Channels;
  std::uint32_t Depths;
  bool Grey;
  bool Indexed;  // an index into the palette
  bool Alpha;    // an alpha channel
};

constexpr std::uint32_t DepthsUpTo8 = 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8;
constexpr std::uint32_t Depths8And16 = 1 << 8 | 1 << 16;

constexpr ColourTypeInfo ColourTypes[] = {
    // Code, channels, depths, grey, indexed, alpha
    {0, 1, DepthsUpTo8 | 1 << 16, true, false, false},  // grey
    {2, 3, Depths8And16, false, false, false},          // RGB
    {3, 1, DepthsUpTo8, false, true, false},            // palette
    {4, 2, Depths8And16, true, false, true},            // grey with alpha
    {6, 4, Depths8And16, false, false, true},           // RGBA
};

const ColourTypeInfo* FindColourType(unsigned code) {
  for (const ColourTypeInfo& type : ColourTypes) {
    if (type.Code == code) {
      return &type;
    }
  }
  return nullptr;
}

bool DepthAllowed(unsigned depth, unsigned colourType) {
  const ColourTypeInfo* type = FindColourType(colourType);
  return type != nullptr && depth < 32 && (type->Depths >> depth & 1) != 0;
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
ImageDataSize InflatedSize(const IhdrFields& header, const ColourTypeInfo& colour) {
  const unsigned bitsPerPixel = header.Depth * colour.Channels;
  if (header.Interlace == 0) {
    return PassBytes(header.Width, header.Height, bitsPerPixel);
  }
  struct Pass {
    unsigned XStart, YStart, XStep, YStep;
  };
  constexpr Pass Passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  ImageDataSize total = 0;
  for (const Pass& pass : Passes) {
    const std::uint64_t w =
        header.Width > pass.XStart ? (header.Width - pass.XStart + pass.XStep - 1) / pass.XStep : 0;
    const std::uint64_t h = header.Height > pass.YStart
                                ? (header.Height - pass.YStart + pass.YStep - 1) / pass.YStep
                                : 0;
    total += PassBytes(w, h, bitsPerPixel);
  }
  return total;
}

// What the check has read of the file so far: all that its rules look at.
struct Facts {
  std::uint64_t Offset = 0;  // of the next byte in the file
  bool SeenEnd = false;      // an IEND chunk
  std::uint64_t TrailingBytes = 0;

  // The chunk being read.
  int ChunkNumber = 0;
  std::uint64_t ChunkOffset = 0;
  std::uint32_t ChunkLength = 0;
  std::uint32_t Type = 0;
  bool TypeIsLetters = false;
  uLong Crc = 0;  // of the type and the data read so far
  std::uint32_t StoredCrc = 0;

  IhdrFields Header;
  bool SeenHeader = false;  // a sound IHDR chunk
  // Grey (colour type 0, as PngCheckResult starts) until a sound IHDR chunk.
  const ColourTypeInfo* Colour = &ColourTypes[0];
  bool SeenPalette = false;
  std::size_t PaletteEntries = 0;
  bool SeenData = false;   // an IDAT chunk
  bool DataEnded = false;  // a chunk other than IDAT after the IDAT chunks

  // The image data, inflated.
  ImageDataSize Expected = 0;  // per IHDR
  std::uint64_t Inflated = 0;
  bool StreamEnded = false;
  bool StreamFailed = false;  // and said why
  bool ExtraCompressed = false;

  std::string Where() const {
    const std::string type = TypeIsLetters ? ChunkName(Type) : "?";
    return StringPrintf("chunk %d (%s) at byte %llu", ChunkNumber, type.c_str(),
                        static_cast<unsigned long long>(ChunkOffset));
  }
  // The most entries this image's PLTE chunk may hold.
  std::size_t PaletteLimit() const {
    return Colour->Indexed ? std::min(std::size_t{1} << Header.Depth, MaxPaletteEntries)
                           : MaxPaletteEntries;
  }
  // There are image data, and nothing has gone wrong inflating them.
  bool DataUnfailed() const { return SeenData && !StreamFailed; }
};

// A rule of the format: whether the file read so far keeps it, and the
// finding that says how it does not.
struct Rule {
  bool (*Holds)(const Facts&);
  std::string (*Finding)(const Facts&);
};

// On each chunk's length and type. Past a broken one the rest of the file
// cannot be read, so it ends the check.
constexpr Rule ChunkHeadStops[] = {
    {[](const Facts& f) { return f.TypeIsLetters; },
     [](const Facts& f) { return f.Where() + ": the chunk type is not four letters"; }},
    {[](const Facts& f) { return f.ChunkLength <= MaxChunkLength; },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": length %lu is larger than any chunk's",
                                       static_cast<unsigned long>(f.ChunkLength));
     }},
    {[](const Facts& f) { return f.ChunkNumber != 1 || f.Type == chunk::IHDR; },
     [](const Facts& f) { return f.Where() + ": the first chunk is not IHDR"; }},
    {[](const Facts& f) { return f.ChunkNumber == 1 || f.Type != chunk::IHDR; },
     [](const Facts& f) { return f.Where() + ": a second IHDR chunk"; }},
    {[](const Facts& f) { return f.Type != chunk::IHDR || f.ChunkLength == IhdrLength; },
     [](const Facts& f) {
       return f.Where() +
              StringPrintf(": length %lu, not 13", static_cast<unsigned long>(f.ChunkLength));
     }},
};

// On each chunk's length and type.
constexpr Rule ChunkHeadRules[] = {
    {[](const Facts& f) { return f.Type != chunk::IDAT || !f.DataEnded; },
     [](const Facts& f) { return f.Where() + ": IDAT chunks are not consecutive"; }},
    {[](const Facts& f) {
       return (f.Type != chunk::PLTE && f.Type != chunk::tRNS) || f.ChunkLength <= MaxKeptChunk;
     },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": length %lu is too long for a %s chunk",
                                       static_cast<unsigned long>(f.ChunkLength),
                                       ChunkName(f.Type).c_str());
     }},
    {[](const Facts& f) {
       return (f.Type & AncillaryBit) != 0 ||
              std::find(std::begin(KnownCriticalChunks), std::end(KnownCriticalChunks), f.Type) !=
                  std::end(KnownCriticalChunks);
     },
     [](const Facts& f) {
       return f.Where() + ": unknown critical chunk; no viewer can show the image";
     }},
};

// On each chunk's CRC.
constexpr Rule CrcRules[] = {
    {[](const Facts& f) { return f.StoredCrc == static_cast<std::uint32_t>(f.Crc); },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": the CRC is 0x%08lX, the chunk's bytes give 0x%08lX",
                                       static_cast<unsigned long>(f.StoredCrc),
                                       static_cast<unsigned long>(f.Crc));
     }},
};

// On the IHDR fields. The rest of the file cannot be checked against a
// broken one, so it ends the check once all are said.
constexpr Rule HeaderRules[] = {
    {[](const Facts& f) {
       return f.Header.Width != 0 && f.Header.Height != 0 && f.Header.Width <= MaxDimension &&
              f.Header.Height <= MaxDimension;
     },
     [](const Facts& f) {
       return StringPrintf("IHDR: the size %lux%lu is not allowed",
                           static_cast<unsigned long>(f.Header.Width),
                           static_cast<unsigned long>(f.Header.Height));
     }},
    {[](const Facts& f) { return DepthAllowed(f.Header.Depth, f.Header.ColourType); },
     [](const Facts& f) {
       return StringPrintf("IHDR: bit depth %u with colour type %u is not allowed", f.Header.Depth,
                           f.Header.ColourType);
     }},
    {[](const Facts& f) {
       return f.Header.Compression == 0 && f.Header.Filter == 0 && f.Header.Interlace <= 1;
     },
     [](const Facts& f) {
       return StringPrintf(
           "IHDR: compression %u, filter %u, interlace %u: only 0, 0 and 0 or 1 are defined",
           f.Header.Compression, f.Header.Filter, f.Header.Interlace);
     }},
};

constexpr Rule PaletteRules[] = {
    {[](const Facts& f) { return !f.SeenPalette; },
     [](const Facts& f) { return f.Where() + ": a second PLTE chunk"; }},
    {[](const Facts& f) { return !f.SeenData; },
     [](const Facts& f) { return f.Where() + ": PLTE comes after the image data"; }},
    {[](const Facts& f) { return !f.Colour->Grey; },
     [](const Facts& f) {
       return f.Where() +
              StringPrintf(": a grey image (colour type %u) has no palette", f.Header.ColourType);
     }},
    {[](const Facts& f) {
       return f.ChunkLength % 3 == 0 && f.ChunkLength / 3 != 0 &&
              f.ChunkLength / 3 <= f.PaletteLimit();
     },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": length %lu is not 3 bytes for each of 1 to %zu entries",
                                       static_cast<unsigned long>(f.ChunkLength), f.PaletteLimit());
     }},
};

constexpr Rule TransparencyRules[] = {
    {[](const Facts& f) { return !f.SeenData; },
     [](const Facts& f) { return f.Where() + ": tRNS comes after the image data"; }},
    // Grey and RGB: one 16-bit sample a channel, the colour shown transparent.
    {[](const Facts& f) {
       return f.Colour->Alpha || f.Colour->Indexed || f.ChunkLength == 2 * f.Colour->Channels;
     },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": length %lu, not %lu for colour type %u",
                                       static_cast<unsigned long>(f.ChunkLength),
                                       static_cast<unsigned long>(2 * f.Colour->Channels),
                                       f.Header.ColourType);
     }},
    // Palette: an alpha value for each of the first palette entries.
    {[](const Facts& f) { return !f.Colour->Indexed || f.SeenPalette; },
     [](const Facts& f) { return f.Where() + ": tRNS comes before PLTE"; }},
    {[](const Facts& f) {
       return !f.Colour->Indexed || !f.SeenPalette || f.ChunkLength <= f.PaletteEntries;
     },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": %lu entries, but the palette has %zu",
                                       static_cast<unsigned long>(f.ChunkLength), f.PaletteEntries);
     }},
    {[](const Facts& f) { return !f.Colour->Alpha; },
     [](const Facts& f) {
       return f.Where() + StringPrintf(
                              ": an image with an alpha channel (colour type %u) has no "
                              "tRNS chunk",
                              f.Header.ColourType);
     }},
};

// The one length a known ancillary chunk has, by its type and the image's
// colour type; 0 for a chunk of any length.
std::uint32_t FixedLength(const Facts& f) {
  switch (f.Type) {
    case chunk::gAMA:
    case chunk::cICP:
      return 4;
    case chunk::cHRM:
      return 32;
    case chunk::sRGB:
      return 1;
    case chunk::pHYs:
      return 9;
    case chunk::tIME:
      return 7;
    case chunk::bKGD:  // a palette index, a grey sample, or a 16-bit sample a channel
      return f.Colour->Indexed ? 1 : f.Colour->Grey ? 2 : 6;
    case chunk::sBIT:  // a byte a channel, the palette's three for a palette image
      return f.Colour->Indexed ? 3 : f.Colour->Channels;
    default:
      return 0;
  }
}

// On each ancillary chunk whose CRC holds. A viewer ignores one that breaks
// them, so they are no damage to the image.
constexpr Rule AncillaryRules[] = {
    {[](const Facts& f) { return FixedLength(f) == 0 || f.ChunkLength == FixedLength(f); },
     [](const Facts& f) {
       return f.Where() + StringPrintf(": length %lu, not %lu",
                                       static_cast<unsigned long>(f.ChunkLength),
                                       static_cast<unsigned long>(FixedLength(f)));
     }},
};

constexpr Rule EndRules[] = {
    {[](const Facts& f) { return f.ChunkLength == 0; },
     [](const Facts& f) { return f.Where() + ": IEND holds data"; }},
};

// Once the whole file is read.
constexpr Rule FileRules[] = {
    {[](const Facts& f) { return f.SeenEnd; },
     [](const Facts& f) {
       return StringPrintf("the file ends at byte %llu, before an IEND chunk",
                           static_cast<unsigned long long>(f.Offset));
     }},
    {[](const Facts& f) { return !f.SeenEnd || f.TrailingBytes == 0; },
     [](const Facts& f) {
       return CountOf(static_cast<long long>(f.TrailingBytes), "byte") + " after the IEND chunk";
     }},
    {[](const Facts& f) { return f.SeenData; },
     [](const Facts&) -> std::string { return "there is no IDAT chunk: no image data"; }},
    {[](const Facts& f) { return !f.DataUnfailed() || f.StreamEnded; },
     [](const Facts& f) {
       return StringPrintf("the image data end early: %llu bytes inflated of ",
                           static_cast<unsigned long long>(f.Inflated)) +
              Decimal(f.Expected);
     }},
    {[](const Facts& f) { return !f.DataUnfailed() || !f.StreamEnded || f.Inflated >= f.Expected; },
     [](const Facts& f) {
       return StringPrintf("the image data inflate to %llu bytes, but IHDR gives them ",
                           static_cast<unsigned long long>(f.Inflated)) +
              Decimal(f.Expected);
     }},
    {[](const Facts& f) { return !f.DataUnfailed() || !f.ExtraCompressed; },
     [](const Facts&) -> std::string {
       return "bytes follow the end of the compressed image data";
     }},
    {[](const Facts& f) { return !(f.SeenHeader && f.Colour->Indexed) || f.SeenPalette; },
     [](const Facts&) -> std::string {
       return "a palette image (colour type 3) without a PLTE chunk";
     }},
};

}  // namespace

bool PngCheckResult::HasAlpha() const {
  const ColourTypeInfo* type = FindColourType(ColourType);
  return (type != nullptr && type->Alpha) || HasTransparency;
}

struct PngChecker::State : Facts {
  // SignatureProbe: after a signature that is not the PNG's, the bytes that
  // tell whether a transfer changed it.
  enum class Step { Signature, SignatureProbe, ChunkHead, ChunkData, ChunkCrc, AfterEnd, Stopped };
  Step At = Step::Signature;
  PngCheckResult Result;

  std::array<unsigned char, SignatureProbeSize> Probe{};
  std::size_t ProbeCount = 0;

  std::array<unsigned char, ChunkHeadSize> Held{};  // signature, chunk head or CRC being gathered
  std::size_t HeldCount = 0;
  std::uint32_t ChunkLeft = 0;
  std::vector<unsigned char> Kept;  // IHDR, PLTE and tRNS data

  // The inflate stream over the IDAT chunks.
  z_stream Stream{};
  bool StreamOpen = false;
  std::vector<unsigned char> Out;  // allocated with the stream

  ~State() {
    if (StreamOpen) {
      inflateEnd(&Stream);
    }
  }

  void Problem(std::string text) {
    if (Result.Problems.size() < MaxKeptPngProblems) {
      Result.Problems.push_back(std::move(text));
    } else {
      ++Result.UnkeptProblems;
    }
  }
  void IgnoredChunk(std::string text) {
    if (Result.Ignored.size() < MaxKeptPngProblems) {
      Result.Ignored.push_back(std::move(text));
    } else {
      ++Result.UnkeptIgnored;
    }
  }
  void Stop(std::string text) {
    Problem(std::move(text));
    At = Step::Stopped;
  }

  // Reports the finding of each of `rules` the file breaks, through `add`;
  // true when it breaks none.
  bool Check(std::span<const Rule> rules, void (State::*add)(std::string) = &State::Problem) {
    bool kept = true;
    for (const Rule& rule : rules) {
      if (!rule.Holds(*this)) {
        (this->*add)(rule.Finding(*this));
        kept = false;
      }
    }
    return kept;
  }

  // Reports the first of `rules` the file breaks and stops there; true when
  // it breaks none.
  bool CheckOrStop(std::span<const Rule> rules) {
    for (const Rule& rule : rules) {
      if (!rule.Holds(*this)) {
        Stop(rule.Finding(*this));
        return false;
      }
    }
    return true;
  }

  // Gathers bytes into Held until it holds `want`, then calls `then`.
  void GatherThen(std::span<const unsigned char>& piece, std::size_t want, void (State::*then)()) {
    const std::size_t take = std::min(want - HeldCount, piece.size());
    std::copy_n(piece.begin(), take, Held.begin() + HeldCount);
    HeldCount += take;
    piece = piece.subspan(take);
    Offset += take;
    if (HeldCount == want) {
      HeldCount = 0;
      (this->*then)();
    }
  }

  void Add(std::span<const unsigned char> piece) {
    while (!piece.empty() && At != Step::Stopped) {
      switch (At) {
        case Step::Signature:
          ProbeUpTo(piece, Signature.size());
          if (ProbeCount == Signature.size()) {
            EndSignature();
          }
          break;
        case Step::SignatureProbe:
          ProbeUpTo(piece, SignatureProbeSize);
          if (ProbeCount == SignatureProbeSize) {
            EndProbe(false);
          }
          break;
        case Step::ChunkHead:
          GatherThen(piece, ChunkHeadSize, &State::StartChunk);
          break;
        case Step::ChunkData:
          TakeChunkData(piece);
          break;
        case Step::ChunkCrc:
          GatherThen(piece, CrcSize, &State::EndChunk);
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

  // Gathers the file's first bytes into Probe until it holds `want`.
  void ProbeUpTo(std::span<const unsigned char>& piece, std::size_t want) {
    const std::size_t take = std::min(want - ProbeCount, piece.size());
    std::copy_n(piece.begin(), take, Probe.begin() + ProbeCount);
    ProbeCount += take;
    piece = piece.subspan(take);
    Offset += take;
  }

  void EndSignature() {
    if (!std::equal(Signature.begin(), Signature.end(), Probe.begin())) {
      At = Step::SignatureProbe;
      return;
    }
    Result.IsPng = true;
    At = Step::ChunkHead;
  }

  // Settles whether the first bytes are a PNG whose signature a transfer
  // changed, once Probe is full or the file has `ended`. Past a changed
  // signature every chunk is out of place, so it ends the check.
  void EndProbe(bool ended) {
    std::string finding = SignatureChangeFinding(std::span(Probe).first(ProbeCount), ended);
    if (finding.empty()) {
      At = Step::Stopped;
      return;
    }
    Result.IsPng = true;
    Result.SignatureChanged = true;
    Stop(std::move(finding));
  }

  void StartChunk() {
    ++ChunkNumber;
    ChunkOffset = Offset - ChunkHeadSize;
    ChunkLength = LoadU32BE(Held.data());
    Type = LoadU32BE(Held.data() + 4);
    TypeIsLetters = std::all_of(Held.begin() + 4, Held.end(), IsLetter);
    if (!CheckOrStop(ChunkHeadStops)) {
      return;
    }
    Check(ChunkHeadRules);
    if (Type == chunk::IDAT) {
      SeenData = true;
    } else if (SeenData) {
      DataEnded = true;
    }
    Crc = crc32(crc32(0L, Z_NULL, 0), Held.data() + 4, 4);
    Kept.clear();
    ChunkLeft = ChunkLength;
    At = ChunkLength == 0 ? Step::ChunkCrc : Step::ChunkData;
  }

  void TakeChunkData(std::span<const unsigned char>& piece) {
    const std::span<const unsigned char> bytes =
        piece.first(std::min<std::size_t>(ChunkLeft, piece.size()));
    Crc = crc32(Crc, bytes.data(), static_cast<uInt>(bytes.size()));
    if (Type == chunk::IDAT) {
      InflateBytes(bytes);
    } else if ((Type == chunk::IHDR || Type == chunk::PLTE || Type == chunk::tRNS) &&
               Kept.size() + bytes.size() <= MaxKeptChunk) {
      Kept.insert(Kept.end(), bytes.begin(), bytes.end());
    }
    piece = piece.subspan(bytes.size());
    Offset += bytes.size();
    ChunkLeft -= static_cast<std::uint32_t>(bytes.size());
    if (ChunkLeft == 0) {
      At = Step::ChunkCrc;
    }
  }

  void EndChunk() {
    StoredCrc = LoadU32BE(Held.data());
    if (Check(CrcRules) && (Type & AncillaryBit) != 0) {
      Check(AncillaryRules, &State::IgnoredChunk);
    }
    At = Step::ChunkHead;
    switch (Type) {
      case chunk::IHDR:
        EndHeader();
        break;
      case chunk::PLTE:
        Check(PaletteRules);
        SeenPalette = true;
        PaletteEntries = ChunkLength / 3;
        break;
      case chunk::tRNS:
        Result.HasTransparency = true;
        Check(TransparencyRules);
        break;
      case chunk::IEND:
        Check(EndRules);
        SeenEnd = true;
        At = Step::AfterEnd;
        break;
      default:
        break;
    }
  }

  void EndHeader() {
    Header = ReadIhdr(Kept.data());
    if (!Check(HeaderRules)) {
      At = Step::Stopped;
      return;
    }
    SeenHeader = true;
    Colour = FindColourType(Header.ColourType);
    Expected = InflatedSize(Header, *Colour);
    Result.HasHeader = true;
    Result.Width = Header.Width;
    Result.Height = Header.Height;
    Result.BitDepth = Header.Depth;
    Result.ColourType = Header.ColourType;
    Result.Interlaced = Header.Interlace == 1;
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
      Out.resize(InflateBufferSize);
      if (const int started = inflateInit(&Stream); started != Z_OK) {
        if (started == Z_MEM_ERROR) {
          platform::OutOfMemory();  // not a finding about the image
        }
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
      if (status == Z_MEM_ERROR) {
        platform::OutOfMemory();  // zlib could not allocate its window
      }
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
    switch (At) {
      case Step::Signature:
      case Step::SignatureProbe:
        EndProbe(true);
        break;
      // A file that ends inside a chunk is said by that chunk, what follows
      // being what it lacks.
      case Step::ChunkData:
        Problem(StringPrintf("chunk %s at byte %llu claims ", ChunkName(Type).c_str(),
                             static_cast<unsigned long long>(ChunkOffset)) +
                Grouped(ChunkLength) + (ChunkLength == 1 ? " byte" : " bytes") + "; the file has " +
                Grouped(Offset));
        break;
      case Step::ChunkCrc:
        Problem(StringPrintf("the file ends at byte %llu, inside the CRC of ",
                             static_cast<unsigned long long>(Offset)) +
                Where());
        break;
      case Step::ChunkHead:
      case Step::AfterEnd:
        Check(FileRules);
        break;
      case Step::Stopped:
        break;
    }
    At = Step::Stopped;
    return std::move(Result);
  }
};

PngChecker::PngChecker() : state_(std::make_unique<State>()) {}
PngChecker::~PngChecker() = default;

bool PngChecker::Add(std::span<const unsigned char> piece) {
  state_->Add(piece);
  return state_->At != State::Step::Stopped;
}

const PngCheckResult& PngChecker::SoFar() const {
  return state_->Result;
}

PngCheckResult PngChecker::Finish() {
  return state_->Finish();
}

namespace {

// The first of `items` and a count of the rest: "A; B; C (and 2 more problems)".
std::string ListedUpTo(const std::vector<std::string>& items, std::size_t unkept,
                       const char* more) {
  const std::size_t shown = std::min(items.size(), ShownProblems);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    text += (i == 0 ? "" : "; ") + items[i];
  }
  if (const std::size_t rest = items.size() - shown + unkept; rest > 0) {
    text += " (and " + CountOf(static_cast<long long>(rest), more) + ")";
  }
  return text;
}

}  // namespace

std::string DamagedPngText(const PngCheckResult& result) {
  if (result.Problems.empty()) {
    return "the header (IHDR) cannot be read; " + std::string(Advice);
  }
  std::string text = ListedUpTo(result.Problems, result.UnkeptProblems, "more problem");
  // A changed signature's finding says what to do itself.
  return result.SignatureChanged ? text : text + "; " + std::string(Advice);
}

std::string DamagedPngFindingText(const std::string& damage) {
  return "damaged PNG: " + damage;
}

std::string IgnoredChunksText(const PngCheckResult& result) {
  const bool one = result.Ignored.size() + result.UnkeptIgnored == 1;
  return std::string(one ? "a chunk" : "chunks") +
         " that viewers ignore: " + ListedUpTo(result.Ignored, result.UnkeptIgnored, "more chunk") +
         "; " + std::string(Advice);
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
    ElementImage& image = report->Images[i];
    if (!image.Present || image.Png.Kind == PngHeader::PngKind::NotPng) {
      continue;  // what is no PNG has its error already
    }
    PngCheckResult result;
    if (!CheckPng(source, image.Data, &result)) {
      return false;
    }
    const int entry = static_cast<int>(i);
    if (result.Sound()) {
      if (!result.Ignored.empty()) {
        report->Findings.push_back(
            Finding{Severity::Warning, entry, {}, "the PNG holds " + IgnoredChunksText(result)});
      }
      continue;
    }
    std::string damage = DamagedPngText(result);
    if (image.Png.Kind == PngHeader::PngKind::DamagedHeader) {
      const std::string said = DamagedPngFindingText(image.Png.Damage);
      for (Finding& finding : report->Findings) {
        if (finding.Entry == entry && finding.Text == said) {
          finding.Text = DamagedPngFindingText(damage);
        }
      }
      image.Png.Damage = std::move(damage);
      continue;
    }
    report->Findings.push_back(
        Finding{Severity::Error, entry, {}, DamagedPngFindingText(damage), true});
    image.Png.Damage = std::move(damage);
  }
  return true;
}

}  // namespace skin
