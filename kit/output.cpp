#include "kit/output.h"

#include "platform/platform.h"

namespace kit {

std::string WithLineBreaks(std::string_view text) {
  std::string converted;
  converted.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      converted.append(platform::LineBreak);
    } else {
      converted.push_back(c);
    }
  }
  return converted;
}

void Output::Write(std::string_view bytes) {
  if (failed_) {
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= BufferSize) {
    Flush();
  }
}

bool Output::Flush() {
  if (!failed_ && !buffer_.empty()) {
    if (!write_(buffer_)) {
      failed_ = true;
      errorText_ = platform::LastErrorText();
    }
    buffer_.clear();
  }
  return !failed_;
}

}  // namespace kit
