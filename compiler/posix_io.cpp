/*
 * Sends a whole text to a descriptor by calling write until nothing is left, dropping from the
 * front what each call accepted.
 */
#include "compiler/posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace skin {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    // No progress and no error: errno is set here because write did not set it, and retrying might
    // loop forever.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace skin
