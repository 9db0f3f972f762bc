#include "compiler/packing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace skin {
namespace {

enum class WriteResult { Written, SourceUnreadable, OutputFailed };

// Writes all `size` bytes at `offset`, looping over short writes. EFAULT can
// only come from the source: a mapped image that shrank or failed to read.
WriteResult WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, offset);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno == EFAULT ? WriteResult::SourceUnreadable : WriteResult::OutputFailed;
    }
    if (written == 0) {
      return WriteResult::OutputFailed;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return WriteResult::Written;
}

bool ReadFully(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The whole of one image in memory. A mapping of the file shares the page
// cache, so nothing is zeroed or copied on the way in; files that cannot be
// mapped are read into a heap buffer instead. Released on destruction.
class ImageBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  static std::optional<ImageBuffer> Load(int fd, std::size_t size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      return ImageBuffer(static_cast<const unsigned char*>(mapped), size, nullptr);
    }
    if (errno == ENOMEM) {
      throw std::bad_alloc();
    }
    std::unique_ptr<unsigned char[]> heap(new unsigned char[size]);
    if (!ReadFully(fd, heap.get(), size)) {
      return std::nullopt;
    }
    const unsigned char* data = heap.get();
    return ImageBuffer(data, size, std::move(heap));
  }

  ImageBuffer(ImageBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(other.size_),
        heap_(std::move(other.heap_)) {}
  ImageBuffer& operator=(ImageBuffer&&) = delete;
  ~ImageBuffer() {
    if (data_ != nullptr && heap_ == nullptr) {
      ::munmap(const_cast<unsigned char*>(data_), size_);
    }
  }

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  ImageBuffer(const unsigned char* data, std::size_t size, std::unique_ptr<unsigned char[]> heap)
      : data_(data), size_(size), heap_(std::move(heap)) {}

  const unsigned char* data_;
  std::size_t size_;
  std::unique_ptr<unsigned char[]> heap_;
};

// Closes the file descriptor when it goes out of scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

bool CreateSkin(const std::string& name, SkinWriter* writer) {
  *writer = SkinWriter{};
  writer->OutputName = name;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  writer->Output = fd;
  struct stat status;
  if (::fstat(fd, &status) == 0) {
    writer->OutputDevice = status.st_dev;
    writer->OutputInode = status.st_ino;
    writer->OutputIsRegular = S_ISREG(status.st_mode);
  }
  return true;
}

PackResult PackImage(SkinWriter& writer, SkinElement element, const std::string& path) {
  if (path.empty()) {
    return PackResult::Empty;
  }
  // Non-blocking, so that opening a FIFO cannot hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return PackResult::Empty;
  }
  FileCloser closer(fd);
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return PackResult::Empty;
  }
  if (status.st_dev == writer.OutputDevice && status.st_ino == writer.OutputInode) {
    return PackResult::Empty;
  }
  if (status.st_size > MaxSkinSize - writer.NextDataOffset) {
    return PackResult::Empty;
  }
  const auto size = static_cast<std::int32_t>(status.st_size);
  const std::optional<ImageBuffer> image = ImageBuffer::Load(fd, static_cast<std::size_t>(size));
  if (!image) {
    return PackResult::Empty;
  }
  switch (WriteAt(writer.Output, image->data(), image->size(), writer.NextDataOffset)) {
    case WriteResult::Written:
      break;
    case WriteResult::SourceUnreadable:
      return PackResult::Empty;
    case WriteResult::OutputFailed:
      return PackResult::OutputFailed;
  }
  // The entry is filled only once its bytes are in place, so a failed image
  // never leaves an entry that disagrees with the data.
  writer.Directory[ElementIndex(element)] = FilledEntry(element, size, writer.NextDataOffset);
  writer.NextDataOffset += size;
  return PackResult::Packed;
}

FinishResult FinishSkin(SkinWriter& writer) {
  const std::int32_t imagesEnd = writer.NextDataOffset;
  const std::size_t descriptionLength = writer.DescriptionText.size();
  if (descriptionLength > static_cast<std::size_t>(MaxSkinSize - imagesEnd)) {
    return FinishResult::DescriptionTooLong;
  }
  writer.Header.TotalSize = imagesEnd + static_cast<std::int32_t>(descriptionLength);
  if (descriptionLength > 0) {
    writer.Header.DescriptionLength = static_cast<std::int32_t>(descriptionLength);
    writer.Header.DescriptionOffset = imagesEnd;
  }
  std::array<unsigned char, FirstDataOffset> fixedPart;
  EncodeHeader(writer.Header, std::span(fixedPart).first<HeaderSize>());
  EncodeDirectory(writer.Directory, std::span(fixedPart).subspan<DirectoryOffset, DirectorySize>());
  if (WriteAt(writer.Output, fixedPart.data(), fixedPart.size(), 0) != WriteResult::Written ||
      WriteAt(writer.Output, writer.DescriptionText.data(), descriptionLength, imagesEnd) !=
          WriteResult::Written) {
    return FinishResult::OutputFailed;
  }
  const int fd = std::exchange(writer.Output, -1);
  return ::close(fd) == 0 ? FinishResult::Finished : FinishResult::OutputFailed;
}

void DiscardOutput(SkinWriter& writer) {
  if (writer.Output >= 0) {
    ::close(std::exchange(writer.Output, -1));
  }
  // A device or FIFO that carries the skin's name is left alone.
  if (writer.OutputIsRegular) {
    ::unlink(writer.OutputName.c_str());
    writer.OutputIsRegular = false;
  }
}

}  // namespace skin
