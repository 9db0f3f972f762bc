// The platform layer on Windows, with the wide-character (W) functions only.
//
// Names arrive as bytes in the ANSI code page, which the programs' manifest
// sets to UTF-8 (activeCodePage), the code page of their argv as well; each
// call converts them to UTF-16, refusing bytes that are no characters there
// rather than opening a file of another name. Every file is a Win32 handle:
// no C runtime descriptor, so no text-mode translation can touch a byte.
#include "platform/platform.h"

#include "platform/long_path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace platform {

const std::string_view LineBreak = "\r\n";

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest transfer handed to one ReadFile or WriteFile call.
constexpr std::size_t MaxTransfer = 1u << 30;
constexpr std::size_t CopyBufferSize = 1 << 20;
// The exit status of a process ended by Ctrl-C, as the console gives it.
constexpr UINT InterruptedExitStatus = 0xC000013A;

HANDLE ToHandle(const File& file) {
  return reinterpret_cast<HANDLE>(file.Handle());
}

File FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<std::intptr_t>(handle));
}

// Keeps the last error of a failed call across the clean-up behind it.
class SavedError {
 public:
  SavedError() : error_(::GetLastError()) {}
  ~SavedError() { ::SetLastError(error_); }
  SavedError(const SavedError&) = delete;
  SavedError& operator=(const SavedError&) = delete;

 private:
  DWORD error_;
};

// The current folder, for the full form of a relative name; empty when it
// cannot be had.
std::wstring CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length >= folder.size()) {
    folder.resize(length);  // too small: `length` counts the terminator
    length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

// The UTF-16 form of a name; empty, with the cause set, when its bytes are
// no text in the ANSI code page.
std::wstring Wide(std::string_view name) {
  if (name.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  if (name.size() > INT_MAX) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  const int length = static_cast<int>(name.size());
  const int needed =
      ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, wide.data(), needed);
  // A zero byte ends the name, as it does for the C functions on POSIX.
  wide.resize(wide.find(L'\0') == std::wstring::npos ? wide.size() : wide.find(L'\0'));
  // Past the classic limit the W calls take a name only in its "\\?\" form.
  wide = LongPathForm(wide, CurrentFolder());
  if (wide.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
  }
  return wide;
}

std::string Narrow(const wchar_t* wide, std::size_t size) {
  if (size == 0 || size > INT_MAX) {
    return {};
  }
  const int length = static_cast<int>(size);
  const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, length, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

File Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return File();
  }
  return FromHandle(::CreateFileW(name.c_str(), access, ShareAll, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | flags, nullptr));
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return overlapped;
}

// ReadFile and WriteFile at an offset move the file position; this puts it
// back where it was, as pread and pwrite leave it.
class KeptPosition {
 public:
  explicit KeptPosition(HANDLE handle) : handle_(handle) {
    LARGE_INTEGER zero = {};
    kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeptPosition() {
    if (kept_) {
      const SavedError saved;
      ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
    }
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_ = {};
  bool kept_ = false;
};

// Reads with an optional offset: the count, 0 at the end, -1 on an error.
std::int64_t ReadSome(HANDLE handle, void* data, std::size_t size, OVERLAPPED* at) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min(size, MaxTransfer));
  if (::ReadFile(handle, data, want, &got, at) != 0) {
    return got;
  }
  const DWORD error = ::GetLastError();
  // The end of a file read at an offset, and a pipe whose writer is gone.
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    return 0;
  }
  return -1;
}

// Writes all bytes, at `offset` when it is not negative.
bool WriteAllTo(HANDLE handle, const void* data, std::size_t size, std::int64_t offset) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    OVERLAPPED at = At(offset);
    const DWORD want = static_cast<DWORD>(std::min(size, MaxTransfer));
    if (::WriteFile(handle, bytes, want, &written, offset < 0 ? nullptr : &at) == 0) {
      return false;
    }
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += written;
    size -= written;
    if (offset >= 0) {
      offset += written;
    }
  }
  return true;
}

// A console shows UTF-16 text, not bytes: the text (in the ANSI code page,
// UTF-8 by the manifest) is converted piece by piece on the stack, so that a
// report of exhausted memory still gets out. A file or a pipe gets the bytes.
bool WriteConsoleText(HANDLE console, std::string_view bytes) {
  constexpr std::size_t Piece = 1024;
  wchar_t wide[Piece];  // n bytes never give more than n UTF-16 units
  while (!bytes.empty()) {
    std::size_t size = std::min(bytes.size(), Piece);
    // A piece ends before a character, not inside its UTF-8 sequence.
    for (std::size_t back = 0; size < bytes.size() && back < 3 &&
                               (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80;
         ++back) {
      --size;
    }
    const int count = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(size), wide,
                                            static_cast<int>(Piece));
    if (count <= 0) {
      return false;
    }
    for (DWORD done = 0; done < static_cast<DWORD>(count);) {
      DWORD written = 0;
      if (::WriteConsoleW(console, wide + done, static_cast<DWORD>(count) - done, &written,
                          nullptr) == 0) {
        return false;
      }
      if (written == 0) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
      }
      done += written;
    }
    bytes.remove_prefix(size);
  }
  return true;
}

bool WriteStandard(DWORD which, std::string_view bytes) {
  if (bytes.empty()) {
    return true;
  }
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0) {
    return WriteConsoleText(handle, bytes);
  }
  return WriteAllTo(handle, bytes.data(), bytes.size(), -1);
}

// Something that is no file on a disk (a console, a pipe, a device) has no
// identity that another name could share: each inspection gives a new one.
FileIdentity UniqueIdentity() {
  static volatile LONG64 counter = 0;
  return {UINT64_MAX, static_cast<std::uint64_t>(::InterlockedIncrement64(&counter))};
}

bool FillInfo(HANDLE handle, FileInfo* info) {
  *info = FileInfo{};
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      return false;
    }
    info->Identity = UniqueIdentity();
    return true;
  }
  BY_HANDLE_FILE_INFORMATION status;
  if (::GetFileInformationByHandle(handle, &status) == 0) {
    return false;
  }
  info->IsDirectory = (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->IsRegular = !info->IsDirectory;
  info->Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(status.nFileSizeHigh) << 32) |
                                         status.nFileSizeLow);
  info->Identity = {
      status.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(status.nFileIndexHigh) << 32) | status.nFileIndexLow};
  return true;
}

DWORD Attributes(const std::string& path) {
  const std::wstring name = Wide(path);
  return name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(name.c_str());
}

// The files the Ctrl handler removes, converted before any interruption can
// come; the lock keeps the handler (which runs on a thread of its own) from
// seeing a slot change under it.
SRWLOCK interruptLock = SRWLOCK_INIT;
std::wstring* interruptPaths[InterruptFilesMax] = {};
bool interruptHandlerInstalled = false;

BOOL WINAPI RemoveAndExit(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  ::AcquireSRWLockExclusive(&interruptLock);
  for (const std::wstring* path : interruptPaths) {
    if (path != nullptr) {
      ::DeleteFileW(path->c_str());
    }
  }
  ::ExitProcess(InterruptedExitStatus);
}

// Texts for the causes that users meet, in the words POSIX systems use, so
// that a message reads the same on every platform.
struct ErrorText {
  DWORD Code;
  const char* Text;
};
constexpr ErrorText ErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_BAD_NETPATH, "No such file or directory"},
    {ERROR_BAD_NET_NAME, "No such file or directory"},
    {ERROR_INVALID_DRIVE, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Permission denied"},
    {ERROR_LOCK_VIOLATION, "Permission denied"},
    {ERROR_CURRENT_DIRECTORY, "Permission denied"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_PIPE_NOT_CONNECTED, "Broken pipe"},
    {ERROR_DIRECTORY, "Not a directory"},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_INVALID_NAME, "Invalid argument"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_NEGATIVE_SEEK, "Invalid argument"},
    {ERROR_NO_UNICODE_TRANSLATION, "Invalid or incomplete multibyte or wide character"},
    {ERROR_HANDLE_EOF, "Input/output error"},
    {ERROR_READ_FAULT, "Input/output error"},
    {ERROR_WRITE_FAULT, "Input/output error"},
    {ERROR_CRC, "Input/output error"},
    {ERROR_IO_DEVICE, "Input/output error"},
    {ERROR_FILE_TOO_LARGE, "File too large"},
};

}  // namespace

File::~File() {
  if (IsOpen()) {
    ::CloseHandle(ToHandle(*this));
  }
}

File::File(File&& other) noexcept : handle_(other.Release()) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) {
      ::CloseHandle(ToHandle(*this));
    }
    handle_ = other.Release();
  }
  return *this;
}

std::intptr_t File::Release() {
  return std::exchange(handle_, Invalid);
}

File OpenForReading(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING);
}

File OpenTextForReading(const std::string& path) {
  // Opening a named pipe waits for no one here.
  return OpenForReading(path);
}

File CreateExclusive(const std::string& path) {
  // CREATE_NEW fails on any existing name, a symbolic link included.
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

File CreateOrTruncate(const std::string& path) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

File OpenForWriting(const std::string& path, ReaderWait) {
  // CREATE_ALWAYS truncates a file and is what devices such as NUL accept.
  return Open(path, GENERIC_WRITE, CREATE_ALWAYS);
}

bool Inspect(const File& file, FileInfo* info) {
  return FillInfo(ToHandle(file), info);
}

bool InspectPath(const std::string& path, FileInfo* info) {
  // No access asked for: only the attributes are read. The flag lets a
  // folder be opened too.
  const File file = Open(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  return file.IsOpen() && FillInfo(ToHandle(file), info);
}

std::int64_t Read(const File& file, void* data, std::size_t size) {
  return ReadSome(ToHandle(file), data, size, nullptr);
}

std::int64_t ReadAt(const File& file, void* data, std::size_t size, std::int64_t offset) {
  if (offset < 0) {
    ::SetLastError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  const KeptPosition kept(ToHandle(file));
  OVERLAPPED at = At(offset);
  return ReadSome(ToHandle(file), data, size, &at);
}

bool WriteAt(const File& file, const void* data, std::size_t size, std::int64_t offset) {
  if (offset < 0) {
    ::SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  const KeptPosition kept(ToHandle(file));
  return WriteAllTo(ToHandle(file), data, size, offset);
}

bool WriteAll(const File& file, std::string_view bytes) {
  return WriteAllTo(ToHandle(file), bytes.data(), bytes.size(), -1);
}

CopyResult CopyInto(const File& source, std::int64_t size, const File& target,
                    std::int64_t offset) {
  // One buffer for the process, reused for every image.
  static const std::unique_ptr<unsigned char[]> buffer(new unsigned char[CopyBufferSize]);
  std::int64_t done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(CopyBufferSize)));
    const std::int64_t got = ReadAt(source, buffer.get(), want, done);
    if (got <= 0) {
      if (got == 0) {
        ::SetLastError(ERROR_HANDLE_EOF);
      }
      return CopyResult::SourceFailed;
    }
    if (!WriteAt(target, buffer.get(), static_cast<std::size_t>(got), offset + done)) {
      return CopyResult::TargetFailed;
    }
    done += got;
  }
  return CopyResult::Copied;
}

bool Close(File& file) {
  if (!file.IsOpen()) {
    return true;
  }
  return ::CloseHandle(reinterpret_cast<HANDLE>(file.Release())) != 0;
}

bool SetPermissions(const File&, unsigned) {
  return true;
}

bool WriteStandardOutput(std::string_view bytes) {
  return WriteStandard(STD_OUTPUT_HANDLE, bytes);
}

bool WriteStandardError(std::string_view bytes) {
  return WriteStandard(STD_ERROR_HANDLE, bytes);
}

bool DeleteName(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return false;
  }
  if (::DeleteFileW(name.c_str()) != 0) {
    return true;
  }
  // A read-only file goes as on POSIX, where only the folder's mode counts.
  const SavedError saved;
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      ::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  if (::DeleteFileW(name.c_str()) != 0) {
    ::SetLastError(NO_ERROR);
    return true;
  }
  ::SetFileAttributesW(name.c_str(), attributes);
  return false;
}

bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring source = Wide(from);
  if (source.empty()) {
    return false;
  }
  const std::wstring target = Wide(to);
  if (target.empty()) {
    return false;
  }
  // A file that another program has open for a moment (another run looking
  // at it, a virus scanner) cannot be replaced until it is closed: the rename
  // is tried again for a fifth of a second before it counts as failed.
  constexpr DWORD Attempts = 20;
  for (DWORD attempt = 1;; ++attempt) {
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == Attempts) {
      return false;
    }
    ::Sleep(attempt);
  }
}

bool MakeFolder(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return false;
  }
  if (::CreateDirectoryW(name.c_str(), nullptr) != 0) {
    return true;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return true;
    }
    ::SetLastError(ERROR_DIRECTORY);
  }
  return false;
}

bool RemoveEmptyFolder(const std::string& path) {
  const std::wstring name = Wide(path);
  return !name.empty() && ::RemoveDirectoryW(name.c_str()) != 0;
}

bool NameExists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool ListRegularFiles(const std::string& path, std::vector<std::string>* names) {
  std::wstring pattern = Wide(path);
  if (pattern.empty()) {
    return false;
  }
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
    pattern.push_back(L'\\');
  }
  const std::wstring folder = pattern;
  pattern.push_back(L'*');
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // Only the root of an empty drive has no entries at all, not even ".".
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (::GetLastError() == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return true;
    }
    return false;
  }
  bool complete = true;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link counts when it leads to a regular file.
      const DWORD target = ::GetFileAttributesW((folder + entry.cFileName).c_str());
      if (target == INVALID_FILE_ATTRIBUTES || (target & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        continue;
      }
    }
    std::string name = Narrow(entry.cFileName, std::wcslen(entry.cFileName));
    if (name.empty()) {
      complete = false;
      break;
    }
    names->push_back(std::move(name));
  } while (::FindNextFileW(search, &entry) != 0);
  if (complete && ::GetLastError() != ERROR_NO_MORE_FILES) {
    complete = false;
  }
  const SavedError saved;
  ::FindClose(search);
  return complete;
}

std::optional<std::string> AbsolutePath(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return std::nullopt;
  }
  std::wstring absolute(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(absolute.size()),
                                            absolute.data(), nullptr);
    if (length == 0) {
      return std::nullopt;
    }
    if (length < absolute.size()) {
      absolute.resize(length);
      break;
    }
    absolute.resize(length);  // too small: `length` counts the terminator
  }
  std::string narrow = Narrow(absolute.data(), absolute.size());
  if (narrow.empty()) {
    return std::nullopt;
  }
  return narrow;
}

std::string FinalTarget(const std::string& path) {
  // Replacing a name on Windows replaces the link itself, not its target.
  return path;
}

std::string LastErrorText() {
  const DWORD error = ::GetLastError();
  for (const ErrorText& known : ErrorTexts) {
    if (known.Code == error) {
      return known.Text;
    }
  }
  char* message = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = length > 0 && message != nullptr ? std::string(message, length) : "";
  ::LocalFree(message);
  // One line, without the system's full stop: it ends our messages.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "Unknown error " + std::to_string(error) : text;
}

bool LastErrorWasNotFound() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool LastErrorWasExists() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

void PrepareProcess() {
  // No dialog box for a missing disk, a failed open or a crash: the programs
  // run in consoles and scripts, where a failure must be a message.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

bool RemoveOnInterrupt(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::wstring name = Wide(path);
  if (name.empty()) {
    return false;
  }
  auto next = std::make_unique<std::wstring>(std::move(name));
  ::AcquireSRWLockExclusive(&interruptLock);
  std::wstring** free = std::find(std::begin(interruptPaths), std::end(interruptPaths), nullptr);
  const bool held = free != std::end(interruptPaths);
  if (held) {
    *free = next.release();
    if (!interruptHandlerInstalled) {
      interruptHandlerInstalled = ::SetConsoleCtrlHandler(RemoveAndExit, TRUE) != 0;
    }
  }
  ::ReleaseSRWLockExclusive(&interruptLock);
  return held;
}

void KeepOnInterrupt(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return;
  }
  const DWORD saved = ::GetLastError();
  std::wstring* kept = nullptr;
  ::AcquireSRWLockExclusive(&interruptLock);
  for (std::wstring*& slot : interruptPaths) {
    if (slot != nullptr && *slot == name) {
      kept = std::exchange(slot, nullptr);
      break;
    }
  }
  ::ReleaseSRWLockExclusive(&interruptLock);
  delete kept;
  ::SetLastError(saved);
}

}  // namespace platform
