#include "platform/registry.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

namespace platform {

namespace {

std::string Utf8(const wchar_t* wide, std::size_t size) {
  if (size == 0 || size > INT_MAX) {
    return {};
  }
  const int length = static_cast<int>(size);
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), needed, nullptr, nullptr);
  return text;
}

// The UTF-16 form of `text`; none when its bytes are not UTF-8.
std::optional<std::wstring> Utf16(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  if (text.size() > INT_MAX) {
    return std::nullopt;
  }
  const int length = static_cast<int>(text.size());
  const int needed =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
  return wide;
}

Error RegistryError(LSTATUS code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? Utf8(text, length) : std::string();
  ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
    words.pop_back();
  }
  if (words.empty()) {
    words = "registry error " + std::to_string(code);
  }
  return Error{code == ERROR_FILE_NOT_FOUND ? ErrorCode::NotFound : ErrorCode::Other, words};
}

Error TextError() {
  return Error{ErrorCode::Other, "the text is not UTF-8"};
}

// The scope's environment key, opened with `access`.
Result<HKEY> OpenEnvironment(EnvironmentScope scope, REGSAM access) {
  const HKEY root = scope == EnvironmentScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const wchar_t* path = scope == EnvironmentScope::User
                            ? L"Environment"
                            : L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  HKEY key = nullptr;
  const LSTATUS opened = ::RegOpenKeyExW(root, path, 0, access, &key);
  if (opened != ERROR_SUCCESS) {
    return RegistryError(opened);
  }
  return key;
}

class KeyCloser {
 public:
  explicit KeyCloser(HKEY key) : key_(key) {}
  ~KeyCloser() { ::RegCloseKey(key_); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  HKEY key_;
};

}  // namespace

Result<std::optional<EnvironmentValue>> ReadEnvironmentValue(EnvironmentScope scope,
                                                             const std::string& name) {
  const std::optional<std::wstring> wideName = Utf16(name);
  if (!wideName) {
    return TextError();
  }
  Result<HKEY> key = OpenEnvironment(scope, KEY_QUERY_VALUE);
  if (!key) {
    if (key.error().Code == ErrorCode::NotFound) {
      return std::optional<EnvironmentValue>();
    }
    return key.error();
  }
  const KeyCloser closer(*key);
  // The value may grow between asking its size and reading it: ask again.
  std::vector<wchar_t> buffer;
  DWORD type = 0;
  DWORD bytes = 0;
  for (;;) {
    LSTATUS read = ::RegQueryValueExW(*key, wideName->c_str(), nullptr, &type, nullptr, &bytes);
    if (read == ERROR_FILE_NOT_FOUND) {
      return std::optional<EnvironmentValue>();
    }
    if (read != ERROR_SUCCESS) {
      return RegistryError(read);
    }
    buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    read = ::RegQueryValueExW(*key, wideName->c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (read == ERROR_MORE_DATA) {
      continue;
    }
    if (read != ERROR_SUCCESS) {
      return RegistryError(read);
    }
    bytes = size;
    break;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    return Error{ErrorCode::Other, "the value is not text"};
  }
  std::size_t length = bytes / sizeof(wchar_t);
  // A value stored with its terminating zero reads with it.
  while (length > 0 && buffer[length - 1] == L'\0') {
    --length;
  }
  return std::optional<EnvironmentValue>(
      EnvironmentValue{Utf8(buffer.data(), length), type == REG_EXPAND_SZ});
}

Status WriteEnvironmentValue(EnvironmentScope scope, const std::string& name,
                             const EnvironmentValue& value) {
  const std::optional<std::wstring> wideName = Utf16(name);
  const std::optional<std::wstring> text = Utf16(value.Text);
  if (!wideName || !text) {
    return TextError();
  }
  Result<HKEY> key = OpenEnvironment(scope, KEY_SET_VALUE);
  if (!key) {
    return key.error();
  }
  const KeyCloser closer(*key);
  const DWORD bytes = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
  const LSTATUS written =
      ::RegSetValueExW(*key, wideName->c_str(), 0, value.Expandable ? REG_EXPAND_SZ : REG_SZ,
                       reinterpret_cast<const BYTE*>(text->c_str()), bytes);
  return written == ERROR_SUCCESS ? Status() : Status(RegistryError(written));
}

Status DeleteEnvironmentValue(EnvironmentScope scope, const std::string& name) {
  const std::optional<std::wstring> wideName = Utf16(name);
  if (!wideName) {
    return TextError();
  }
  Result<HKEY> key = OpenEnvironment(scope, KEY_SET_VALUE);
  if (!key) {
    return key.error();
  }
  const KeyCloser closer(*key);
  const LSTATUS deleted = ::RegDeleteValueW(*key, wideName->c_str());
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND
             ? Status()
             : Status(RegistryError(deleted));
}

}  // namespace platform
