/*
 * Writes JSON straight to an Output, keeping only a stack of open containers and a flag for a key
 * that awaits its value. A value passes through BeginValue, which clears that flag or lets
 * BeginItem write the separator; Key calls BeginItem itself, so a key and its value count as one
 * item. The calls are not checked: each End needs its Begin, and a value in an object needs its
 * Key.
 */
#include "kit/json.h"

#include <string>

#include "kit/escape.h"

namespace kit {

void JsonWriter::BeginItem() {
  if (open_.empty()) {
    return;
  }
  Container& container = open_.back();
  std::string separator = container.Count > 0 ? "," : "";
  if (container.Shape == Layout::Lines) {
    // The indent follows the depth: in the outermost container the second item gets ",\n" and two
    // spaces, the first the same without the comma.
    separator.append("\n").append(2 * open_.size(), ' ');
  } else if (container.Count > 0) {
    separator.append(" ");
  }
  out_.Write(separator);
  ++container.Count;
}

void JsonWriter::BeginValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  BeginItem();
}

void JsonWriter::EndValue() {
  if (open_.empty()) {
    out_.Write("\n");
  }
}

void JsonWriter::Begin(char open, Layout layout) {
  BeginValue();
  out_.Write(std::string_view(&open, 1));
  open_.push_back(Container{layout, 0});
}

void JsonWriter::End(char close) {
  // A copy, since the entry is popped before it is used; the closing bracket then takes the indent
  // of the level outside.
  const Container container = open_.back();
  open_.pop_back();
  std::string closing;
  if (container.Shape == Layout::Lines && container.Count > 0) {
    closing.append("\n").append(2 * open_.size(), ' ');
  }
  closing.push_back(close);
  out_.Write(closing);
  EndValue();
}

void JsonWriter::BeginObject(Layout layout) {
  Begin('{', layout);
}

void JsonWriter::EndObject() {
  End('}');
}

void JsonWriter::BeginArray(Layout layout) {
  Begin('[', layout);
}

void JsonWriter::EndArray() {
  End(']');
}

void JsonWriter::Key(std::string_view key) {
  BeginItem();
  out_.Write(JsonString(key) + ": ");
  afterKey_ = true;
}

void JsonWriter::String(std::string_view bytes) {
  BeginValue();
  out_.Write(JsonString(bytes));
  EndValue();
}

void JsonWriter::Number(long long value) {
  BeginValue();
  out_.Write(std::to_string(value));
  EndValue();
}

void JsonWriter::Null() {
  BeginValue();
  out_.Write("null");
  EndValue();
}

void JsonWriter::Member(std::string_view key, std::string_view bytes) {
  Key(key);
  String(bytes);
}

void JsonWriter::Member(std::string_view key, long long value) {
  Key(key);
  Number(value);
}

bool JsonWriter::StringFromPieces(const std::function<bool(const PieceWriter&)>& read) {
  BeginValue();
  out_.Write("\"");
  // One escaper serves all pieces, because a UTF-8 sequence may begin in one and end in the next.
  // Finish then releases a sequence still incomplete at the end, also after a failed read.
  ByteEscaper escaper(ByteEscaper::Style::Json);
  std::string text;
  const bool complete = read([&](std::string_view piece) {
    text.clear();
    escaper.Add(piece, &text);
    out_.Write(text);
  });
  text.clear();
  escaper.Finish(&text);
  out_.Write(text);
  if (complete) {
    out_.Write("\"");
    EndValue();
  }
  return complete;
}

}  // namespace kit
