#include "platform/browser.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <climits>
#include <string>

namespace platform {
namespace {

// The UTF-16 form of the URL; empty when its bytes are no text in the
// ANSI code page (UTF-8, by the programs' manifest).
std::wstring Wide(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int needed =
      ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace

Status OpenInBrowser(const std::string& url) {
  const std::wstring wide = Wide(url);
  if (wide.empty()) {
    return Error{ErrorCode::Other, "the address is no text"};
  }
  // The URL goes to the shell's association for it as it is, no command
  // line read; values above 32 mean success.
  const HINSTANCE opened =
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(opened) <= 32) {
    return Error{ErrorCode::Other, "the browser could not be started (ShellExecute error " +
                                       std::to_string(reinterpret_cast<INT_PTR>(opened)) + ")"};
  }
  return {};
}

}  // namespace platform
