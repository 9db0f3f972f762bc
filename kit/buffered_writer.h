// Standard output written as it is produced, through a small buffer, so that
// memory does not grow with what a command prints. The first failed write is
// kept; nothing more is written after it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kit {

// `text`, whose lines end with "\n", with the platform's line break instead
// (CR LF on Windows): for what Liverykit prints and the files it writes.
std::string WithLineBreaks(std::string_view text);

class BufferedWriter {
 public:
  // `write` writes all of its bytes or gives the error why not.
  using WriteFunction = std::function<platform::Status(std::string_view bytes)>;
  explicit BufferedWriter(WriteFunction write) : write_(std::move(write)) {}

  void Write(std::string_view bytes);
  // Writes what is buffered; false once any write failed.
  bool Flush();
  bool Failed() const { return failed_; }
  // Why the first failed write failed.
  const std::string& ErrorText() const { return errorText_; }

 private:
  static constexpr std::size_t BufferSize = 1 << 16;
  WriteFunction write_;
  std::string buffer_;
  bool failed_ = false;
  std::string errorText_;
};

}  // namespace kit
