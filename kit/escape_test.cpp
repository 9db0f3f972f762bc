#include "kit/escape.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kit {
namespace {

TEST(DisplayBytesTest, KeepsTextAndEscapesEverythingElse) {
  // A rejected sequence is escaped one byte at a time, and scanning resumes at the next byte. So
  // "\xC3(" keeps its '(', and the three bytes of a surrogate give three escapes. C2 85 decodes to
  // 0x85, below the 0xA0 minimum; F4 90 80 80 decodes to 0x110000, just past the limit. The string
  // with a zero byte needs its length, 8, or it would end at that byte.
  const std::pair<std::string, std::string> cases[] = {
      {"Blue glass", "Blue glass"},
      {"say \"hi\"", "say \"hi\""},  // no quotes surround it
      // A folder separator on Windows, shown as it is there.
      {"\\o/", platform::IsFolderSeparator('\\') ? "\\o/" : "\\\\o/"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\0\x01\x1b[31m\x7f", 8), "\\x00\\x01\\x1B[31m\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8"},
      {"\xC3", "\\xC3"},                             // cut short
      {"\xC3(", "\\xC3("},                           // bad continuation
      {"\xC2\x85", "\\xC2\\x85"},                    // C1 control
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xFF", "\\xFF"},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(DisplayBytes(bytes), shown) << testing::PrintToString(bytes);
  }
}

// Between quotes, a quote is escaped; what another program printed keeps
// its backslashes, and only what cannot be shown is escaped.
TEST(DisplayBytesTest, QuotedAndPrintedText) {
  const bool windows = platform::IsFolderSeparator('\\');
  EXPECT_EQ(DisplayQuoted("say \"hi\"\n"), "say \\\"hi\\\"\\n");
  EXPECT_EQ(DisplayQuoted("a\\b"), windows ? "a\\b" : "a\\\\b");
  // No platform choice is needed here: PrintedBytes leaves a backslash alone everywhere.
  EXPECT_EQ(PrintedBytes("Error file size of sub\\left.png"), "Error file size of sub\\left.png");
  EXPECT_EQ(PrintedBytes("say \"hi\"\t\x01\xFF caf\xC3\xA9"),
            "say \"hi\"\\t\\x01\\xFF caf\xC3\xA9");
}

TEST(JsonStringTest, QuotesAndEscapes) {
  EXPECT_EQ(JsonString("Blue \"glass\"\n"), "\"Blue \\\"glass\\\"\\n\"");
  EXPECT_EQ(JsonString(std::string("\0\x1f\x7f", 3)), "\"\\u0000\\u001F\\u007F\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // The byte FF becomes the code point U+00FF, which a JSON reader cannot tell from a real U+00FF
  // in the text, kept as C3 BF.
  EXPECT_EQ(JsonString("\xFF"), "\"\\u00FF\"");
}

// Escaping in pieces, every way a text can be cut into up to three, and
// byte by byte, gives what escaping it whole gives, in every style.
TEST(ByteEscaperTest, PiecesCutAnywhereGiveWhatTheWholeGives) {
  using Style = ByteEscaper::Style;
  const std::string texts[] = {
      "a\xC3\xA9z",                    // 2 bytes
      "a\xE2\x82\xACz",                // 3 bytes
      "a\xF0\x9F\x8E\xA8z",            // 4 bytes
      "\xF0\x9F\x8E\xA8\xE2\x82\xAC",  // one after another
      "a\xF0\x9F\x8E(z",               // cut short by another byte
      "a\xE2\x82",                     // cut short by the end
      "\xED\xA0\x80\xC0\xAF\xC2\x85",  // a surrogate, an overlong, a C1 control
      "\xFF\\\"\n\x01",
  };
  // Finish must follow the last piece: for the text ending in E2 82, those two bytes are still
  // held and come out only there, as escapes.
  const auto escaped = [](Style style, const std::vector<std::string_view>& pieces) {
    ByteEscaper escaper(style);
    std::string out;
    for (const std::string_view piece : pieces) {
      escaper.Add(piece, &out);
    }
    escaper.Finish(&out);
    return out;
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string_view bytes = text;
    // Where a function escapes in the same style, the whole agrees with it.
    EXPECT_EQ("\"" + escaped(Style::Json, {bytes}) + "\"", JsonString(text));
    // Display and Quoted have no such comparison, because DisplayBytes and DisplayQuoted keep '\'
    // on Windows while ByteEscaper escapes it.
    EXPECT_EQ(escaped(Style::Printed, {bytes}), PrintedBytes(text));
    for (const Style style : {Style::Display, Style::Quoted, Style::Printed, Style::Json}) {
      const std::string whole = escaped(style, {bytes});
      for (std::size_t i = 0; i <= bytes.size(); ++i) {
        // Both bounds include the ends, so empty pieces occur too. An empty piece after a held C3
        // must leave it held: nothing is borrowed, and Escape stops at 0, before the held byte.
        for (std::size_t j = i; j <= bytes.size(); ++j) {
          EXPECT_EQ(escaped(style, {bytes.substr(0, i), bytes.substr(i, j - i), bytes.substr(j)}),
                    whole)
              << "cut at " << i << " and " << j;
        }
      }
      std::vector<std::string_view> single;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        single.push_back(bytes.substr(i, 1));
      }
      // One byte at a time makes the held part grow to its limit: F0, then F0 9F, then F0 9F 8E,
      // until A8 completes the sequence.
      EXPECT_EQ(escaped(style, single), whole);
    }
  }
}

// The test vectors of RFC 4648, whole and through the encoder in pieces.
TEST(Base64Test, EncodesTheRfcTestVectorsWholeAndInPieces) {
  // The lengths 0 to 6 cover each remainder modulo 3. In "foob" the last group is 'b' alone,
  // 0x620000, whose top two sextets are 24 and 32: "Yg", then "==".
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  const auto encoded = [](const std::vector<std::string_view>& pieces) {
    Base64Encoder encoder;
    std::string out;
    for (const std::string_view piece : pieces) {
      encoder.Add(std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size()),
                  &out);
    }
    encoder.Finish(&out);
    return out;
  };
  for (const auto& [bytes, base64] : vectors) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Base64(bytes), base64);
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      for (std::size_t j = i; j <= bytes.size(); ++j) {
        // With "foob" cut at 1 and 2, 'f' and 'o' are held in turn, the next 'o' completes the
        // group, and 'b' waits for Finish.
        EXPECT_EQ(encoded({bytes.substr(0, i), bytes.substr(i, j - i), bytes.substr(j)}), base64)
            << "cut at " << i << " and " << j;
      }
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      single.push_back(bytes.substr(i, 1));
    }
    // The empty text gives no pieces at all, so this also checks that Finish alone writes nothing.
    EXPECT_EQ(encoded(single), base64);
  }
}

TEST(MakeEscapeTest, EscapesWhatMakeWouldReadOtherwise) {
  struct Case {
    std::string name;
    bool target;
    // Holds no value where MakeEscape must refuse the name, which differs from an empty string.
    std::optional<std::string> escaped;
  };
  const Case cases[] = {
      {"left.png", false, "left.png"},
      {"a b.png", false, "a\\ b.png"},
      {"a\tb", false, "a\\$(subst x,\t,x)b"},
      {"a\tb", true, "a\\$(subst x,\t,x)b"},
      {"c#d.png", false, "c\\#d.png"},
      {"e$f.png", false, "e$$f.png"},
      {"g:h.png", false, "g\\:h.png"},
      {"m*n?[o].png", false, "m\\*n\\?\\[o].png"},
      {"o\\p.png", false, "o\\p.png"},
      {"q\\ r.png", false, "q\\\\\\ r.png"},
      {"k%l.png", false, "k%l.png"},
      {"k%l.png", true, "k\\%l.png"},
      {"~s.png", false, "[~]s.png"},
      {"~", true, "[~]"},
      {"~\\*.png", false, "[~]\\\\\\*.png"},
      {"a~b.png", false, "a~b.png"},
      {".//~s.png", false, "[~]s.png"},
      {"./", false, "./"},
      {".//", false, std::nullopt},
      {"x=y.png", false, "x$(strip =)y.png"},
      {"k:=v.png", true, "k\\:$(strip =)v.png"},
      {"|", false, "\\|"},
      {"|", true, "|"},
      {"a\\|b", false, "a\\\\\\|b"},
      {"(a)", false, "(a)"},
      {"a(b)", false, std::nullopt},
      {"", false, std::nullopt},
      {"i;j.png", false, std::nullopt},
      {"line\nbreak", false, std::nullopt},
      {"trailing\\", false, std::nullopt},
      {std::string("zero\0byte", 9), false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeEscape(c.name, c.target), c.escaped) << testing::PrintToString(c.name);
  }
}

// What ninja 1.11's depfile parser reads, checked by hand with ninja
// itself: the end-to-end tests run the names through real ninja.
TEST(NinjaDepfileEscapeTest, EscapesOnlyWhatNinjaReadsOtherwise) {
  using Fault = NinjaDepfileName::Fault;
  struct Case {
    std::string name;
    std::string written;  // when ninja can read it
    Fault problem = Fault::None;
    char byte = 0;
  };
  const Case cases[] = {
      {"left.png", "left.png"},
      {"ind[i]cator.png", "ind[i]cator.png"},
      {"rec full=.png", "rec\\ full=.png"},
      {" lead.png", "\\ lead.png"},
      {"k%l{m}@n!~o,p+q.png", "k%l{m}@n!~o,p+q.png"},
      {"c#d.png", "c\\#d.png"},
      {"e$f$$g.png", "e$$f$$$$g.png"},
      {"g:h.png", "g:h.png"},
      {"~s.png", "~s.png"},
      {"caf\xC3\xA9.png", "caf\xC3\xA9.png"},
      // Backslashes stay, but double (and one more) before what they escape.
      {"o\\p.png", "o\\p.png"},
      {"q\\ r.png", "q\\\\\\ r.png"},
      {"q\\\\ r.png", "q\\\\\\\\\\ r.png"},
      {"s\\#t.png", "s\\\\#t.png"},
      {"u\\:v.png", "u\\\\:v.png"},
      {"w\\$x.png", "w\\$x.png"},
      {"w\\$$x.png", "w\\$$$x.png"},
      {"even\\\\", "even\\\\"},
      // After a backslash ninja keeps any byte, the backslash too.
      {"y\\*z\\'.png", "y\\*z\\'.png"},
      {"tab\\\there.png", "tab\\\there.png"},
      {"", "", Fault::Empty},
      {"stack*off.png", "", Fault::EndsName, '*'},
      {"fol'der.png", "", Fault::EndsName, '\''},
      {"con\"trol.png", "", Fault::EndsName, '"'},
      {"my&comp.png", "", Fault::EndsName, '&'},
      {"i;j.png", "", Fault::EndsName, ';'},
      {"a|b?c", "", Fault::EndsName, '|'},
      {"tab\there.png", "", Fault::EndsName, '\t'},
      {"del\x7f", "", Fault::EndsName, '\x7f'},
      {"line\nbreak", "", Fault::EndsName, '\n'},
      {"back\\\nslash", "", Fault::EndsName, '\n'},
      {std::string("zero\0byte", 9), "", Fault::EndsName, '\0'},
      {"target:", "", Fault::EndsInColon},
      {"a\\:", "", Fault::EndsInColon},
      {"trailing\\", "", Fault::EndsInBackslash},
      {"odd\\\\\\", "", Fault::EndsInBackslash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const NinjaDepfileName written = NinjaDepfileEscape(c.name);
    EXPECT_EQ(written.Problem, c.problem);
    EXPECT_EQ(written.Text, c.written);
    EXPECT_EQ(written.Byte, c.byte);
  }
}

TEST(NinjaPathEscapeTest, EscapesWhatEndsAPathInABuildStatement) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"left.png", "left.png"},
      {"rec full=.png", "rec$ full=.png"},
      {"a:b$c", "a$:b$$c"},
      {"fol'der \"&;*?#\\\t.png", "fol'der$ \"&;*?#\\\t.png"},
      {"", std::nullopt},
      {"a|b", std::nullopt},
      {"line\nbreak", std::nullopt},
      {"cr\r", std::nullopt},
      {std::string("zero\0byte", 9), std::nullopt},
  };
  for (const auto& [path, escaped] : cases) {
    EXPECT_EQ(NinjaPathEscape(path), escaped) << testing::PrintToString(path);
  }
}

TEST(HtmlEscapeTest, ReplacesEveryCharacterWithAMeaningInMarkup) {
  EXPECT_EQ(HtmlEscape("<script>a & 'b' \"c\"</title>"),
            "&lt;script&gt;a &amp; &#39;b&#39; &quot;c&quot;&lt;/title&gt;");
  // Escaping is not idempotent: an '&' that already begins a reference is escaped again, so text
  // must pass through once. The escape \x00, as DisplayBytes would write it, goes through
  // unchanged.
  EXPECT_EQ(HtmlEscape("&amp; caf\xC3\xA9 \\x00"), "&amp;amp; caf\xC3\xA9 \\x00");
}

}  // namespace
}  // namespace kit
