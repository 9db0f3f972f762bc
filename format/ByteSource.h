// Where the skin reader gets its bytes: a file read piece by piece, or bytes
// in memory. Readers ask for the few ranges they need, so memory stays
// bounded whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace skin {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes in the source.
  virtual std::int64_t Size() const = 0;
  // Fills all of `out` with the bytes at `offset`; false when they cannot be
  // read (an error, or the source ends before them).
  virtual bool ReadAt(std::int64_t offset, std::span<unsigned char> out) = 0;
};

// A source over bytes held by the caller.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool ReadAt(std::int64_t offset, std::span<unsigned char> out) override;

 private:
  std::span<const unsigned char> bytes_;
};

// The size of the pieces ReadPieces hands on by default: a multiple of 3, so
// that pieces can be base64-encoded one by one.
inline constexpr std::size_t DefaultPieceSize = 3 << 14;

// Reads `size` bytes at `offset` in pieces of `pieceSize` bytes (the last
// one shorter) and hands each to `piece`. Stops with false when a read fails;
// stops with true when `piece` returns false or all bytes were handed on.
bool ReadPieces(ByteSource& source, std::int64_t offset, std::int64_t size,
                const std::function<bool(std::span<const unsigned char>)>& piece,
                std::size_t pieceSize = DefaultPieceSize);

}  // namespace skin
