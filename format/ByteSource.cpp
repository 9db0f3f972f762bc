/*
 * Serves byte ranges from memory and walks a range of any source in pieces through one reused
 * buffer.
 */
#include "format/ByteSource.h"

#include <algorithm>
#include <memory>

namespace skin {

bool MemorySource::ReadAt(std::int64_t offset, std::span<unsigned char> out) {
  // Subtracts instead of adding offset and length, which could overflow; an empty read exactly at
  // the end succeeds.
  if (offset < 0 || offset > Size() || static_cast<std::int64_t>(out.size()) > Size() - offset) {
    return false;
  }
  std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
  return true;
}

bool ReadPieces(ByteSource& source, std::int64_t offset, std::int64_t size,
                const std::function<bool(std::span<const unsigned char>)>& piece,
                std::size_t pieceSize) {
  const std::size_t bufferSize =
      static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(pieceSize)));
  const std::unique_ptr<unsigned char[]> buffer(
      new unsigned char[std::max<std::size_t>(bufferSize, 1)]);
  // With the default piece of 49152 bytes, a size of 100000 gives pieces of 49152, 49152 and 1696.
  for (std::int64_t done = 0; done < size;) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(bufferSize)));
    // Points into the shared buffer, so `piece` must copy what it wants to keep: the next read
    // overwrites it.
    const std::span<unsigned char> chunk(buffer.get(), want);
    if (!source.ReadAt(offset + done, chunk)) {
      return false;
    }
    if (!piece(chunk)) {
      return true;
    }
    done += static_cast<std::int64_t>(want);
  }
  return true;
}

}  // namespace skin
