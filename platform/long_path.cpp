#include "platform/long_path.h"

#include <optional>
#include <vector>

namespace platform {
namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

wchar_t AsciiUpper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool StartsWithDrive(std::wstring_view name) {
  return name.size() >= 2 && AsciiUpper(name[0]) >= L'A' && AsciiUpper(name[0]) <= L'Z' &&
         name[1] == L':';
}

// "\\?\", "\\.\" and "\??\": names in the system's own namespaces.
bool HasNamespacePrefix(std::wstring_view name) {
  if (name.size() < 4 || !IsSeparator(name[3])) {
    return false;
  }
  return (IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == L'?' || name[2] == L'.')) ||
         name.starts_with(L"\\??\\");
}

// A full name cut in two: the root that ".." does not leave ("C:" or
// "\\server\share") and the rest behind it.
struct RootedName {
  std::wstring Root;
  std::wstring_view Rest;
  bool IsShare = false;
};

// The root of a name that has one: "C:\..." or "\\server\share...".
std::optional<RootedName> SplitAtRoot(std::wstring_view name) {
  if (StartsWithDrive(name) && name.size() > 2 && IsSeparator(name[2])) {
    return RootedName{std::wstring(name.substr(0, 2)), name.substr(2), false};
  }
  if (name.size() < 3 || !IsSeparator(name[0]) || !IsSeparator(name[1]) || IsSeparator(name[2])) {
    return std::nullopt;
  }
  std::size_t end = 2;
  const auto skip = [&](bool separators) {
    const std::size_t start = end;
    while (end < name.size() && IsSeparator(name[end]) == separators) {
      ++end;
    }
    return name.substr(start, end - start);
  };
  const std::wstring_view server = skip(false);
  skip(true);
  const std::wstring_view share = skip(false);
  if (share.empty()) {
    return std::nullopt;  // "\\server" alone names no folder
  }
  std::wstring root = L"\\\\";
  root.append(server).append(L"\\").append(share);
  return RootedName{std::move(root), name.substr(end), true};
}

// The current folder without a "\\?\" or "\\?\UNC\" of its own.
std::wstring PlainFolder(std::wstring_view folder) {
  if (folder.starts_with(L"\\\\?\\UNC\\")) {
    return L"\\" + std::wstring(folder.substr(7));
  }
  if (folder.starts_with(L"\\\\?\\") && StartsWithDrive(folder.substr(4))) {
    folder.remove_prefix(4);
  }
  return std::wstring(folder);
}

// The full name: `rest` taken from the root's folder `base` (relative to
// the root), with "." and ".." resolved and the separators made one '\'.
// As the system does, a name in the middle loses one final '.', and the
// last name loses its final dots and spaces unless a separator follows it.
std::wstring Resolve(const RootedName& root, std::wstring_view base, std::wstring_view rest) {
  std::vector<std::wstring_view> names;
  for (const std::wstring_view part : {base, rest}) {
    for (std::size_t start = 0; start <= part.size();) {
      std::size_t end = start;
      while (end < part.size() && !IsSeparator(part[end])) {
        ++end;
      }
      const std::wstring_view name = part.substr(start, end - start);
      if (name == L"..") {
        if (!names.empty()) {
          names.pop_back();
        }
      } else if (!name.empty() && name != L".") {
        names.push_back(name);
      }
      start = end + 1;
    }
  }
  bool endsInSeparator = !rest.empty() && IsSeparator(rest.back());
  if (!names.empty() && !endsInSeparator) {
    std::wstring_view& last = names.back();
    while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) {
      last.remove_suffix(1);
    }
    if (last.empty()) {
      names.pop_back();
      endsInSeparator = true;
    }
  }
  std::wstring full = root.Root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::wstring_view name = names[i];
    if (i + 1 < names.size() && name.ends_with(L'.') &&
        name.find_first_not_of(L'.') != std::wstring_view::npos) {
      name.remove_suffix(1);
    }
    full.append(L"\\").append(name);
  }
  if (endsInSeparator || (names.empty() && !root.IsShare)) {
    full.append(L"\\");
  }
  return full;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view name, std::wstring_view currentFolder) {
  if (name.empty() || HasNamespacePrefix(name)) {
    return std::wstring(name);
  }
  std::wstring plainFolder;
  std::wstring_view base;  // the folder below the root that `rest` is taken from
  std::wstring_view rest;
  std::optional<RootedName> root = SplitAtRoot(name);
  if (root) {
    rest = root->Rest;
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    return std::wstring(name);  // a server without a share
  } else {
    // Relative to the current folder, to its root ("\name"), or to its
    // drive when the name's drive is the current folder's ("C:name").
    plainFolder = PlainFolder(currentFolder);
    root = SplitAtRoot(plainFolder);
    if (!root) {
      return std::wstring(name);
    }
    rest = name;
    if (StartsWithDrive(name)) {
      if (root->IsShare || AsciiUpper(name[0]) != AsciiUpper(root->Root[0])) {
        return std::wstring(name);
      }
      rest.remove_prefix(2);
      base = root->Rest;
    } else if (!IsSeparator(name[0])) {
      base = root->Rest;
    }
  }
  const std::wstring full = Resolve(*root, base, rest);
  if (name.size() <= ClassicPathLimit && full.size() <= ClassicPathLimit) {
    return std::wstring(name);
  }
  return root->IsShare ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

}  // namespace platform
