#include "kit/json.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/escape.h"

namespace kit {
namespace {

// A BufferedWriter that keeps what is written.
class Written {
 public:
  BufferedWriter& out() { return out_; }
  const std::string& text() {
    out_.Flush();
    return text_;
  }

 private:
  std::string text_;
  BufferedWriter out_{[this](std::string_view bytes) {
    text_.append(bytes);
    return platform::Status();
  }};
};

// Mixes the layouts on purpose: one-line objects inside an array on lines, a one-line array inside
// those, and empty containers of both layouts, which must show no break or space.
TEST(JsonWriterTest, WritesContainersOnLinesOrOnOneLine) {
  Written written;
  JsonWriter json(written.out());
  json.BeginObject();
  json.Member("name", "blue");
  json.Key("none");
  json.Null();
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.Key("items");
  json.BeginArray();
  // The last number is one more than a signed 32-bit integer can hold, so a narrower type on the
  // way would show.
  for (const long long number : {0LL, -7LL, 2147483648LL}) {
    json.BeginObject(JsonWriter::Layout::OneLine);
    json.Member("number", number);
    json.Key("pair");
    json.BeginArray(JsonWriter::Layout::OneLine);
    json.Number(1);
    json.Null();
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("nested");
  json.BeginObject();
  json.Key("list");
  json.BeginArray();
  json.String("a");
  json.String("b");
  json.EndArray();
  json.Key("emptyObject");
  json.BeginObject(JsonWriter::Layout::OneLine);
  json.EndObject();
  json.EndObject();
  json.EndObject();
  EXPECT_EQ(written.text(),
            "{\n"
            "  \"name\": \"blue\",\n"
            "  \"none\": null,\n"
            "  \"empty\": [],\n"
            "  \"items\": [\n"
            "    {\"number\": 0, \"pair\": [1, null]},\n"
            "    {\"number\": -7, \"pair\": [1, null]},\n"
            "    {\"number\": 2147483648, \"pair\": [1, null]}\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"list\": [\n"
            "      \"a\",\n"
            "      \"b\"\n"
            "    ],\n"
            "    \"emptyObject\": {}\n"
            "  }\n"
            "}\n");
}

// Keys and strings are escaped alike; bytes that are not UTF-8 become \u00XX.
TEST(JsonWriterTest, EscapesKeysAndStrings) {
  Written written;
  JsonWriter json(written.out());
  json.BeginObject(JsonWriter::Layout::OneLine);
  json.Key("say \"hi\"");
  // The length is given because the text holds a zero byte; without it the string would end after
  // 8 of its 13 bytes. The final 0xC3 begins a sequence that never completes, so it is escaped on
  // its own.
  json.String(std::string("caf\xC3\xA9\n\t\\\0\x1F\x7F\xFF\xC3", 13));
  json.EndObject();
  EXPECT_EQ(written.text(),
            "{\"say \\\"hi\\\"\": \"caf\xC3\xA9\\n\\t\\\\\\u0000\\u001F\\u007F\\u00FF\\u00C3\"}\n");
}

TEST(JsonWriterTest, AStringInPiecesIsTheWholeString) {
  // Sequences of 2, 3 and 4 bytes, one cut short and one invalid byte.
  const std::string text = "a\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA8\xE2\x82\xFF\xC3";
  Written whole;
  JsonWriter(whole.out()).String(text);
  const std::string expected = whole.text();
  // An assertion that ends the test: the comparisons below mean nothing if the reference itself is
  // wrong.
  ASSERT_EQ(expected,
            "\"a\\\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA8\\u00E2\\u0082\\u00FF\\u00C3\"\n");
  // Tries every split of the 15 bytes, including an empty first or last piece. A cut at 3 falls
  // between 0xC3 and 0xA9, which must still come out as one character.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Written pieces;
    const bool complete =
        JsonWriter(pieces.out()).StringFromPieces([&](const JsonWriter::PieceWriter& write) {
          write(std::string_view(text).substr(0, cut));
          write(std::string_view(text).substr(cut));
          return true;
        });
    EXPECT_TRUE(complete);
    EXPECT_EQ(pieces.text(), expected) << "cut at " << cut;
  }
  // Byte by byte, the four-byte sequence spans four pieces, more than a single cut can cause.
  Written bytes;
  JsonWriter(bytes.out()).StringFromPieces([&](const JsonWriter::PieceWriter& write) {
    for (const char c : text) {
      write(std::string_view(&c, 1));
    }
    return true;
  });
  EXPECT_EQ(bytes.text(), expected);
}

// What was read before a failed read is written; the string stays open.
TEST(JsonWriterTest, AFailedReadLeavesTheStringOpen) {
  Written written;
  JsonWriter json(written.out());
  json.BeginObject(JsonWriter::Layout::OneLine);
  json.Key("text");
  EXPECT_FALSE(json.StringFromPieces([](const JsonWriter::PieceWriter& write) {
    write("ab\xC3");
    return false;
  }));
  // The lone 0xC3 is still written, escaped, but no quote, brace or line break follows it.
  EXPECT_EQ(written.text(), "{\"text\": \"ab\\u00C3");
}

}  // namespace
}  // namespace kit
