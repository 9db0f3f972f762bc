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
#include <random>
#include <string>
#include <utility>

namespace platform {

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

// Texts for the causes that users meet, in the words POSIX systems use, so
// that a message reads the same on every platform.
struct KnownText {
  DWORD Code;
  const char* Text;
};
constexpr KnownText KnownTexts[] = {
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

// The text for the system's error `code`.
std::string ErrorText(DWORD code) {
  for (const KnownText& known : KnownTexts) {
    if (known.Code == code) {
      return known.Text;
    }
  }
  char* message = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = length > 0 && message != nullptr ? std::string(message, length) : "";
  ::LocalFree(message);
  // One line, without the system's full stop: it ends our messages.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "Unknown error " + std::to_string(code) : text;
}

// The error that GetLastError() gives, which it keeps giving.
Error LastError() {
  const SavedError saved;
  const DWORD code = ::GetLastError();
  const ErrorCode kind =
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ErrorCode::NotFound
      : code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS  ? ErrorCode::Exists
                                                                   : ErrorCode::Other;
  return Error{kind, ErrorText(code)};
}

// Success, or the error that GetLastError() gives.
Status StatusOf(bool succeeded) {
  return succeeded ? Status() : Status(LastError());
}

Result<File> FromHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    return LastError();
  }
  return File(reinterpret_cast<std::intptr_t>(handle));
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

Result<File> OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return LastError();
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

// Reads with an optional offset: the count, 0 at the end.
Result<std::size_t> ReadSome(HANDLE handle, std::span<unsigned char> into, OVERLAPPED* at) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min(into.size(), MaxTransfer));
  if (::ReadFile(handle, into.data(), want, &got, at) != 0) {
    return std::size_t{got};
  }
  const DWORD error = ::GetLastError();
  // The end of a file read at an offset, and a pipe whose writer is gone.
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    return std::size_t{0};
  }
  return LastError();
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

Result<FileInfo> InfoOf(HANDLE handle) {
  FileInfo info;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      return LastError();
    }
    info.IsDevice = type == FILE_TYPE_CHAR;
    info.Identity = UniqueIdentity();
    return info;
  }
  BY_HANDLE_FILE_INFORMATION status;
  if (::GetFileInformationByHandle(handle, &status) == 0) {
    return LastError();
  }
  info.IsDirectory = (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.IsRegular = !info.IsDirectory;
  info.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(status.nFileSizeHigh) << 32) |
                                        status.nFileSizeLow);
  info.Identity = {
      status.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(status.nFileIndexHigh) << 32) | status.nFileIndexLow};
  return info;
}

// Deletes a file, a read-only one as well, as on POSIX, where only the
// folder's mode counts.
bool DeleteEvenIfReadOnly(const std::wstring& name) {
  if (::DeleteFileW(name.c_str()) != 0) {
    return true;
  }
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

}  // namespace

File::~File() {
  if (IsOpen()) {
    ::CloseHandle(ToHandle(*this));
  }
}

bool IsRelativeToFolder(std::string_view name) {
  return !name.empty() && name[0] != '/' && name[0] != '\\' &&
         !(name.size() >= 2 && name[1] == ':');
}

bool NamesOpenStream(std::string_view) {
  return false;
}

Result<File> Open(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
    case OpenMode::ReadText:  // opening a named pipe waits for no one here
      return OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
    case OpenMode::CreateNew:
      // CREATE_NEW fails on any existing name, a symbolic link included.
      return OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    case OpenMode::CreateOrTruncate:
      return OpenHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    case OpenMode::Write:
    case OpenMode::WriteWithoutWaiting:
      // CREATE_ALWAYS truncates a file and is what devices such as NUL accept.
      return OpenHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
  }
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return LastError();
}

Result<OpenedFile> OpenAndInspect(const std::string& path) {
  Result<File> opened = Open(path, OpenMode::Read);
  if (!opened) {
    return opened.error();
  }
  const Result<FileInfo> info = Inspect(*opened);
  if (!info) {
    return info.error();
  }
  return OpenedFile{std::move(*opened), *info};
}

Result<FileInfo> Inspect(const File& file) {
  return InfoOf(ToHandle(file));
}

Result<FileInfo> InspectPath(const std::string& path) {
  // No access asked for: only the attributes are read. The flag lets a
  // folder be opened too.
  const Result<File> file = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file) {
    return file.error();
  }
  return InfoOf(ToHandle(*file));
}

Result<std::size_t> Read(const File& file, std::span<unsigned char> into) {
  return ReadSome(ToHandle(file), into, nullptr);
}

Result<std::size_t> ReadAt(const File& file, std::span<unsigned char> into, std::int64_t offset) {
  if (offset < 0) {
    ::SetLastError(ERROR_NEGATIVE_SEEK);
    return LastError();
  }
  const KeptPosition kept(ToHandle(file));
  OVERLAPPED at = At(offset);
  return ReadSome(ToHandle(file), into, &at);
}

Status WriteAt(const File& file, const void* data, std::size_t size, std::int64_t offset) {
  if (offset < 0) {
    ::SetLastError(ERROR_NEGATIVE_SEEK);
    return LastError();
  }
  const KeptPosition kept(ToHandle(file));
  return StatusOf(WriteAllTo(ToHandle(file), data, size, offset));
}

Status WriteAll(const File& file, std::string_view bytes) {
  return StatusOf(WriteAllTo(ToHandle(file), bytes.data(), bytes.size(), -1));
}

CopyResult CopyInto(const File& source, std::int64_t size, const File& target,
                    std::int64_t offset) {
  // One buffer for the process, reused for every image.
  static const std::unique_ptr<unsigned char[]> buffer(new unsigned char[CopyBufferSize]);
  std::int64_t done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(CopyBufferSize)));
    const Result<std::size_t> got = ReadAt(source, std::span(buffer.get(), want), done);
    if (!got) {
      return {CopyOutcome::SourceFailed, got.error()};
    }
    if (*got == 0) {
      ::SetLastError(ERROR_HANDLE_EOF);  // the image ended before its measured size
      return {CopyOutcome::SourceFailed, LastError()};
    }
    if (Status written = WriteAt(target, buffer.get(), *got, offset + done); !written) {
      return {CopyOutcome::TargetFailed, written.error()};
    }
    done += static_cast<std::int64_t>(*got);
  }
  return {};
}

Status Close(File& file) {
  if (!file.IsOpen()) {
    return {};
  }
  return StatusOf(::CloseHandle(reinterpret_cast<HANDLE>(file.Release())) != 0);
}

Status SetPermissions(const File&, unsigned) {
  return {};
}

Status WriteStandardOutput(std::string_view bytes) {
  return StatusOf(WriteStandard(STD_OUTPUT_HANDLE, bytes));
}

bool WriteStandardError(std::string_view bytes) {
  return WriteStandard(STD_ERROR_HANDLE, bytes);
}

Status DeleteName(const std::string& path) {
  const std::wstring name = Wide(path);
  return StatusOf(!name.empty() && DeleteEvenIfReadOnly(name));
}

Status RenameOver(const std::string& from, const std::string& to) {
  const std::wstring source = Wide(from);
  if (source.empty()) {
    return LastError();
  }
  const std::wstring target = Wide(to);
  if (target.empty()) {
    return LastError();
  }
  // A file that another program has open for a moment (another run looking
  // at it, a virus scanner) cannot be replaced until it is closed: the rename
  // is tried again for a fifth of a second before it counts as failed.
  constexpr DWORD Attempts = 20;
  for (DWORD attempt = 1;; ++attempt) {
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
      return {};
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == Attempts) {
      return LastError();
    }
    ::Sleep(attempt);
  }
}

Status MakeFolder(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return LastError();
  }
  if (::CreateDirectoryW(name.c_str(), nullptr) != 0) {
    return {};
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {};
    }
    ::SetLastError(ERROR_DIRECTORY);
  }
  return LastError();
}

Status RemoveEmptyFolder(const std::string& path) {
  const std::wstring name = Wide(path);
  return StatusOf(!name.empty() && ::RemoveDirectoryW(name.c_str()) != 0);
}

bool NameExists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

Result<std::vector<std::string>> ListRegularFiles(const std::string& path) {
  std::wstring pattern = Wide(path);
  if (pattern.empty()) {
    return LastError();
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
      return std::vector<std::string>();
    }
    return LastError();
  }
  std::vector<std::string> names;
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
    names.push_back(std::move(name));
  } while (::FindNextFileW(search, &entry) != 0);
  if (complete && ::GetLastError() != ERROR_NO_MORE_FILES) {
    complete = false;
  }
  {
    const SavedError saved;
    ::FindClose(search);
  }
  if (!complete) {
    return LastError();
  }
  return names;
}

Result<std::vector<std::string>> ListNamesStartingWith(const std::string& path,
                                                       std::string_view prefix) {
  std::string folder = path.empty() ? std::string(".") : path;
  if (folder.back() != '/' && folder.back() != '\\' && folder.back() != ':') {
    folder.push_back('\\');
  }
  // The system matches the pattern against short names as well: each name
  // found is checked again.
  const std::wstring pattern = Wide(folder + std::string(prefix) + "*");
  if (pattern.empty()) {
    return LastError();
  }
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
      return names;
    }
    return LastError();
  }
  do {
    std::string name = Narrow(entry.cFileName, std::wcslen(entry.cFileName));
    if (!name.empty() && std::string_view(name).starts_with(prefix)) {
      names.push_back(std::move(name));
    }
  } while (::FindNextFileW(search, &entry) != 0);
  const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  {
    const SavedError saved;
    ::FindClose(search);
  }
  if (!complete) {
    return LastError();
  }
  return names;
}

bool RemoveIfAbandoned(const std::string& path, int minimumAgeSeconds) {
  const SavedError saved;
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return false;
  }
  // Opened sharing nothing, which fails while any process has the file open;
  // and while it is open here, no process can open it.
  const HANDLE handle = ::CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION status;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  constexpr std::uint64_t TicksPerSecond = 10'000'000;  // of 100 ns
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  const bool removed =
      ::GetFileInformationByHandle(handle, &status) != 0 &&
      (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      ticks(now) >= ticks(status.ftLastWriteTime) +
                        static_cast<std::uint64_t>(minimumAgeSeconds) * TicksPerSecond &&
      ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) !=
          0;
  ::CloseHandle(handle);
  return removed;
}

Result<std::string> AbsoluteName(const std::string& path) {
  const std::wstring name = Wide(path);
  if (name.empty()) {
    return LastError();
  }
  std::wstring absolute(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(absolute.size()),
                                            absolute.data(), nullptr);
    if (length == 0) {
      return LastError();
    }
    if (length < absolute.size()) {
      absolute.resize(length);
      break;
    }
    absolute.resize(length);  // too small: `length` counts the terminator
  }
  std::string narrow = Narrow(absolute.data(), absolute.size());
  if (narrow.empty()) {
    return LastError();
  }
  return narrow;
}

Result<std::string> ProgramPath() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      return LastError();
    }
    // A name that fills the buffer may have been cut short: try a larger one.
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() >= 32768) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return LastError();
    }
    name.resize(name.size() * 2);
  }
  std::string narrow = Narrow(name.data(), name.size());
  if (narrow.empty()) {
    return LastError();
  }
  return narrow;
}

std::string FinalTarget(const std::string& path) {
  // Replacing a name on Windows replaces the link itself, not its target.
  return path;
}

void PrepareProcess() {
  // No dialog box for a missing disk, a failed open or a crash: the programs
  // run in consoles and scripts, where a failure must be a message.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void KeepConsoleOpenOnFailure(int exitStatus) {
  DWORD processes[2];
  const unsigned count = ::GetConsoleProcessList(processes, 2);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool inputIsConsole =
      input != INVALID_HANDLE_VALUE && input != nullptr && ::GetConsoleMode(input, &mode) != 0;
  if (!KeepsConsoleOpen(exitStatus, count, inputIsConsole)) {
    return;
  }
  WriteStandardError("Press a key to close this window.");
  WriteStandardError(LineBreak);
  // Keys pressed while the program ran do not count.
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (::ReadConsoleInputW(input, &record, 1, &read) == 0 || read == 0) {
      return;
    }
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
      return;
    }
  }
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) {
    return ".";
  }
  std::string folder = Narrow(buffer, length);
  while (folder.size() > 3 && IsFolderSeparator(folder.back())) {
    folder.pop_back();
  }
  return folder;
}

namespace {

// Puts `held` in a free slot and sets the handler; the caller holds the
// lock. False when every slot is taken.
bool HoldForInterrupt(std::unique_ptr<std::wstring>& held) {
  std::wstring** free = std::find(std::begin(interruptPaths), std::end(interruptPaths), nullptr);
  if (free == std::end(interruptPaths)) {
    return false;
  }
  *free = held.release();
  if (!interruptHandlerInstalled) {
    interruptHandlerInstalled = ::SetConsoleCtrlHandler(RemoveAndExit, TRUE) != 0;
  }
  return true;
}

}  // namespace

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
  const bool held = HoldForInterrupt(next);
  ::ReleaseSRWLockExclusive(&interruptLock);
  return held;
}

// Held while its handle is open: RemoveIfAbandoned opens a file sharing
// nothing, which fails while this handle is open.
Result<File> CreateRemovedOnInterrupt(const std::string& path, unsigned) {
  std::wstring name = Wide(path);
  if (name.empty()) {
    return LastError();
  }
  auto next = std::make_unique<std::wstring>(std::move(name));
  // The Ctrl handler, on a thread of its own, waits for the lock while the
  // file is made and held, and then removes it.
  ::AcquireSRWLockExclusive(&interruptLock);
  HANDLE handle = ::CreateFileW(next->c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && !HoldForInterrupt(next)) {
    ::CloseHandle(handle);
    ::DeleteFileW(next->c_str());
    handle = INVALID_HANDLE_VALUE;
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  Result<File> file = FromHandle(handle);
  ::ReleaseSRWLockExclusive(&interruptLock);
  return file;
}

std::uint64_t UnpredictableNumber() {
  // The C++ library's source on Windows is rand_s, the system's generator.
  std::random_device entropy;
  return (std::uint64_t{entropy()} << 32) ^ entropy();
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

// ---------------------------------------------------------------------------
// Waiting: stop requests through a console control handler that sets an
// event, change notification through ReadDirectoryChangesW with overlapped
// reads, both waited for with WaitForMultipleObjects.

namespace {

// Set once a stop request came; null before CatchStopRequests.
HANDLE stopEvent = nullptr;

BOOL WINAPI RequestStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;  // a closed window or a logoff: RemoveAndExit ends the process
  }
  ::SetEvent(stopEvent);
  return TRUE;
}

// What a folder's changes are read into, in FILE_NOTIFY_INFORMATION records.
constexpr DWORD NotifyBufferSize = 64 * 1024;
constexpr DWORD NotifiedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                  FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                  FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

// One watched folder: its handle, the read under way and its buffer.
struct NotifiedFolder {
  HANDLE Folder = INVALID_HANDLE_VALUE;
  FileIdentity Identity;
  OVERLAPPED Overlapped = {};
  std::unique_ptr<DWORD[]> Buffer{new DWORD[NotifyBufferSize / sizeof(DWORD)]};
  bool Reading = false;

  NotifiedFolder() = default;
  NotifiedFolder(const NotifiedFolder&) = delete;
  NotifiedFolder& operator=(const NotifiedFolder&) = delete;
  ~NotifiedFolder() {
    const SavedError saved;
    if (Reading) {
      DWORD ignored = 0;
      ::CancelIoEx(Folder, &Overlapped);
      ::GetOverlappedResult(Folder, &Overlapped, &ignored, TRUE);
    }
    if (Folder != INVALID_HANDLE_VALUE) {
      ::CloseHandle(Folder);
    }
    if (Overlapped.hEvent != nullptr) {
      ::CloseHandle(Overlapped.hEvent);
    }
  }

  // Starts the next read of changes; false, with the cause set, when the
  // folder no longer gives any.
  bool Read() {
    ::ResetEvent(Overlapped.hEvent);
    Reading = ::ReadDirectoryChangesW(Folder, Buffer.get(), NotifyBufferSize, FALSE,
                                      NotifiedChanges, nullptr, &Overlapped, nullptr) != 0;
    return Reading;
  }
};

}  // namespace

FileStamp StampOf(const std::string& path) {
  const Result<File> file = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION status;
  if (!file || ::GetFileInformationByHandle(ToHandle(*file), &status) == 0) {
    return {};
  }
  FileStamp stamp;
  stamp.Exists = true;
  stamp.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(status.nFileSizeHigh) << 32) |
                                         status.nFileSizeLow);
  // FILETIME counts 100-nanosecond intervals.
  stamp.ModifiedNanoseconds = static_cast<std::int64_t>(
      ((static_cast<std::uint64_t>(status.ftLastWriteTime.dwHighDateTime) << 32) |
       status.ftLastWriteTime.dwLowDateTime) *
      100);
  stamp.Identity = {
      status.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(status.nFileIndexHigh) << 32) | status.nFileIndexLow};
  return stamp;
}

TimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

Status CatchStopRequests() {
  if (stopEvent != nullptr) {
    return {};
  }
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) {
    return LastError();
  }
  // The system calls the handler installed last first: RemoveAndExit goes
  // in now, if it is not in yet, so that RequestStop comes before it.
  ::AcquireSRWLockExclusive(&interruptLock);
  if (!interruptHandlerInstalled) {
    interruptHandlerInstalled = ::SetConsoleCtrlHandler(RemoveAndExit, TRUE) != 0;
  }
  ::ReleaseSRWLockExclusive(&interruptLock);
  return StatusOf(::SetConsoleCtrlHandler(RequestStop, TRUE) != 0);
}

bool WaitForStopRequest(int milliseconds) {
  const DWORD wait = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  if (stopEvent == nullptr) {
    ::Sleep(wait);
    return false;
  }
  return ::WaitForSingleObject(stopEvent, wait) == WAIT_OBJECT_0;
}

struct FolderWatch::State {
  std::vector<std::unique_ptr<NotifiedFolder>> Folders;  // by folder number
};

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
FolderWatch::FolderWatch(FolderWatch&& other) noexcept = default;
FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept = default;

Result<std::size_t> FolderWatch::Add(const std::string& folder) {
  if (!state_) {
    state_ = std::make_unique<State>();
  }
  std::vector<std::unique_ptr<NotifiedFolder>>& folders = state_->Folders;
  // One handle is the stop event's.
  if (folders.size() + 1 >= MAXIMUM_WAIT_OBJECTS) {
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return LastError();
  }
  auto watched = std::make_unique<NotifiedFolder>();
  const std::wstring name = Wide(folder);
  if (name.empty()) {
    return LastError();
  }
  watched->Folder =
      ::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (watched->Folder == INVALID_HANDLE_VALUE) {
    return LastError();
  }
  const Result<FileInfo> info = InfoOf(watched->Folder);
  if (!info) {
    return info.error();
  }
  if (!info->IsDirectory) {
    ::SetLastError(ERROR_DIRECTORY);
    return LastError();
  }
  for (std::size_t number = 0; number < folders.size(); ++number) {
    if (folders[number]->Identity == info->Identity) {
      return number;
    }
  }
  watched->Identity = info->Identity;
  watched->Overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watched->Overlapped.hEvent == nullptr || !watched->Read()) {
    return LastError();
  }
  folders.push_back(std::move(watched));
  return folders.size() - 1;
}

WaitOutcome FolderWatch::Wait(int milliseconds, std::vector<FolderChange>& changes) {
  const ULONGLONG start = ::GetTickCount64();
  while (true) {
    // The stop event first: it wins when both are set.
    std::vector<HANDLE> handles;
    std::vector<std::size_t> numbers;
    if (stopEvent != nullptr) {
      handles.push_back(stopEvent);
    }
    const std::size_t first = handles.size();
    if (state_) {
      for (std::size_t number = 0; number < state_->Folders.size(); ++number) {
        if (state_->Folders[number]->Reading) {
          handles.push_back(state_->Folders[number]->Overlapped.hEvent);
          numbers.push_back(number);
        }
      }
    }
    DWORD wait = INFINITE;
    if (milliseconds >= 0) {
      const ULONGLONG spent = ::GetTickCount64() - start;
      wait = spent >= static_cast<ULONGLONG>(milliseconds)
                 ? 0
                 : static_cast<DWORD>(static_cast<ULONGLONG>(milliseconds) - spent);
    }
    if (handles.empty()) {
      ::Sleep(wait);
      return WaitOutcome::TimedOut;
    }
    const DWORD woke =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
    if (woke == WAIT_FAILED) {
      failure_ = LastError();
      return WaitOutcome::Failed;
    }
    if (woke == WAIT_TIMEOUT || woke >= WAIT_OBJECT_0 + handles.size()) {
      return WaitOutcome::TimedOut;
    }
    const std::size_t index = woke - WAIT_OBJECT_0;
    if (index < first) {
      return WaitOutcome::StopRequested;
    }
    const std::size_t number = numbers[index - first];
    NotifiedFolder& folder = *state_->Folders[number];
    DWORD size = 0;
    const bool read = ::GetOverlappedResult(folder.Folder, &folder.Overlapped, &size, FALSE) != 0;
    folder.Reading = false;
    if (read && size == 0) {
      changes.push_back({number, "", false});  // more changes than the buffer held
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(folder.Buffer.get());
    for (DWORD at = 0; read && size > 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= size;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + at);
      std::string name = Narrow(record->FileName, record->FileNameLength / sizeof(wchar_t));
      changes.push_back({number, std::move(name), false});
      if (record->NextEntryOffset == 0) {
        break;
      }
      at += record->NextEntryOffset;
    }
    if (!read || !folder.Read()) {
      changes.push_back({number, "", true});  // the folder was removed
    }
    if (!changes.empty()) {
      return WaitOutcome::Changes;
    }
  }
}

}  // namespace platform
