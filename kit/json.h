// A JSON document written to a BufferedWriter as it is made, so that memory does
// not grow with a long string. The layout is Liverykit's: each member or
// element of a container on a line of its own, indented two spaces a level,
// unless the container is written on one line; an empty container is [] or
// {}; the document ends with a line break.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "kit/buffered_writer.h"

namespace kit {

class JsonWriter {
 public:
  enum class Layout {
    Lines,   // {\n  "a": 1,\n  "b": 2\n}
    OneLine  // {"a": 1, "b": 2}
  };

  explicit JsonWriter(BufferedWriter& out) : out_(out) {}

  // A container opened in an object is named by the Key before it.
  void BeginObject(Layout layout = Layout::Lines);
  void EndObject();
  void BeginArray(Layout layout = Layout::Lines);
  void EndArray();

  // The name of the next value of an object.
  void Key(std::string_view key);

  void String(std::string_view bytes);  // escaped as JsonString escapes it
  void Number(long long value);
  void Null();

  // A Key and its value.
  void Member(std::string_view key, std::string_view bytes);
  void Member(std::string_view key, long long value);

  // Hands on one piece of a string's bytes.
  using PieceWriter = std::function<void(std::string_view piece)>;
  // A string whose bytes `read` hands to its PieceWriter in pieces, each
  // written as it comes: the same bytes as String of the whole. When `read`
  // returns false (reading failed), what it handed on is written but the
  // string is left open, and the document cut short: false.
  bool StringFromPieces(const std::function<bool(const PieceWriter&)>& read);

 private:
  struct Container {
    Layout Shape;
    std::size_t Count;  // members or elements so far
  };

  // Writes what goes before a key, or before a value outside an object.
  void BeginItem();
  // Writes what goes before a value: nothing after a key.
  void BeginValue();
  // Ends the document after a value outside any container.
  void EndValue();
  void Begin(char open, Layout layout);
  void End(char close);

  BufferedWriter& out_;
  std::vector<Container> open_;
  bool afterKey_ = false;
};

}  // namespace kit
