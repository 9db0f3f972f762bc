/*
 * Pins down name matching and the byte layout of compiled skins. The name tests run tables of
 * inputs through the folding and lookup functions, with bytes next to the letter ranges, UTF-8 and
 * embedded zeros among them. The layout test encodes a header and a directory into one buffer,
 * compares it with bytes written by hand, then decodes the same buffer and expects the starting
 * values back.
 */
#include "format/SkinFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace skin {
namespace {

// Only A-Z fold: the bytes beside them, bytes of UTF-8 and the zero byte stay.
TEST(AsciiLoweredTest, FoldsTheAsciiCapitalsOnly) {
  struct Case {
    std::string text;
    std::string lowered;
  };
  const Case cases[] = {
      {"", ""},
      {"RecyclerFull.PNG", "recyclerfull.png"},
      {"@AZ[`az{", "@az[`az{"},
      {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // "ÉTé": only the T folds
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // PrintToString keeps a failing case readable when its text holds a zero byte or bytes above
    // ASCII.
    EXPECT_EQ(AsciiLowered(c.text), c.lowered) << testing::PrintToString(c.text);
    EXPECT_TRUE(EqualsIgnoringAsciiCase(c.text, c.lowered)) << testing::PrintToString(c.text);
  }
  // Both strings are two bytes long and differ in the second, 0x89 against 0xA9, so the bytes
  // decide here and not the length.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É and é differ
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Check", "check "));
}

TEST(FindSkinElementTest, FoldsAsciiCaseOnlyAndNeedsTheWholeName) {
  struct Case {
    std::string_view name;
    std::optional<SkinElement> expected;
  };
  const Case cases[] = {
      {"LeftBorder", SkinElement::LeftBorder},
      {"leftborder", SkinElement::LeftBorder},
      {"LEFTBORDER", SkinElement::LeftBorder},
      {"RecyclerFull", SkinElement::RecyclerFull},
      {"rECYCLER", SkinElement::Recycler},
      {"stackon", SkinElement::StackOn},
      {"LeftBorder ", std::nullopt},
      {" LeftBorder", std::nullopt},
      {"Left Border", std::nullopt},
      {"LeftBorde", std::nullopt},
      {"", std::nullopt},
      {"Description", std::nullopt},
      // '@' and '[' sit beside 'A' and 'Z'; only letters fold.
      {"@heck", std::nullopt},
      {"Chec[", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSkinElement(c.name), c.expected) << '"' << c.name << '"';
  }
  // The explicit length 9 takes in the zero byte after the eight letters. A lookup that stopped at
  // the zero would wrongly find Recycler.
  EXPECT_EQ(FindSkinElement(std::string_view("Recycler\0", 9)), std::nullopt);
}

TEST(FindSkinElementTest, EveryNameFindsItsOwnNumber) {
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    // The lookup returns the first match, so this also fails if two names become equal once case
    // is folded.
    EXPECT_EQ(FindSkinElement(SkinElementNames[i]), static_cast<SkinElement>(i));
  }
}

// Golden bytes written out by hand from the layout: catches byte-order and
// offset faults that an encode/decode round trip would hide.
TEST(SkinEncodingTest, HeaderAndDirectoryMatchGoldenBytes) {
  SkinHeader header = NewSkinHeader();
  // Four different bytes make any wrong byte order visible; a value such as 15 could not tell all
  // of them apart.
  header.TotalSize = 0x01020304;
  header.DescriptionLength = 10;
  header.DescriptionOffset = 0x00000178;
  SkinDirectory directory{};
  directory[0] = FilledEntry(SkinElement::LeftBorder, 100, 188);
  // The largest positive size and a negative offset show that encoding passes extreme values
  // through unchanged: -2 must come out as FE FF FF FF. Being the last slot, it also checks where
  // the directory ends.
  directory[14] = FilledEntry(SkinElement::RecyclerFull, 0x7FFFFFFF, -2);

  std::array<unsigned char, FirstDataOffset> bytes{};
  EncodeHeader(header, std::span(bytes).first<HeaderSize>());
  EncodeDirectory(directory, std::span(bytes).subspan<DirectoryOffset, DirectorySize>());

  std::vector<unsigned char> expected(SkinSignature.begin(), SkinSignature.end());
  const std::vector<unsigned char> rest = {
      0x04, 0x03, 0x02, 0x01,                                      // TotalSize
      0x0F, 0x00, 0x00, 0x00,                                      // ElementCount
      0x0A, 0x00, 0x00, 0x00,                                      // DescriptionLength
      0x78, 0x01, 0x00, 0x00,                                      // DescriptionOffset
      0xFF, 0x00, 0x64, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x00, 0x00,  // entry 0
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  // Header and entry 0 fill 48 bytes so far; growing to 178 adds 130 zeros, which are the thirteen
  // empty entries. Plain numbers are used so that a wrong layout constant cannot also shift the
  // expectation.
  expected.resize(38 + 14 * 10, 0x00);  // entries 1 to 13 stay ten zero bytes
  const std::vector<unsigned char> last = {0xFF, 0x0E, 0xFF, 0xFF, 0xFF,
                                           0x7F, 0xFE, 0xFF, 0xFF, 0xFF};
  expected.insert(expected.end(), last.begin(), last.end());

  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), expected);

  const SkinHeader decoded = DecodeHeader(std::span(bytes).first<HeaderSize>());
  EXPECT_EQ(decoded.Signature, header.Signature);
  EXPECT_EQ(decoded.TotalSize, header.TotalSize);
  EXPECT_EQ(decoded.ElementCount, 15);
  EXPECT_EQ(decoded.DescriptionLength, 10);
  EXPECT_EQ(decoded.DescriptionOffset, 0x178);
  // Compares all fifteen entries, the empty ones too, through SkinEntry's own equality.
  EXPECT_EQ(DecodeDirectory(std::span(bytes).subspan<DirectoryOffset, DirectorySize>()), directory);
}

}  // namespace
}  // namespace skin
