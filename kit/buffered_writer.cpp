#include "kit/buffered_writer.h"

#include <algorithm>

#include "platform/platform.h"

namespace kit {

std::string WithLineBreaks(std::string_view text) {
  if constexpr (platform::NewlineIsLineBreak) {
    return std::string(text);
  }
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    converted.append(text.substr(start, end - start));
    if (end < text.size()) {
      converted.append(platform::LineBreak);
    }
    start = end + 1;
  }
  return converted;
}

void BufferedWriter::Write(std::string_view bytes) {
  if (failed_) {
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= BufferSize) {
    Flush();
  }
}

bool BufferedWriter::Flush() {
  if (!failed_ && !buffer_.empty()) {
    if (const platform::Status written = write_(buffer_); !written) {
      failed_ = true;
      errorText_ = written.error().Text;
    }
    buffer_.clear();
  }
  return !failed_;
}

}  // namespace kit
