#include "installer/path_list.h"

#include <vector>

namespace installer {

namespace {

struct EntrySpan {
  std::size_t Begin = 0;
  std::size_t End = 0;  // one past the entry's last byte; the ';' or the value's end
};

std::vector<EntrySpan> Entries(std::string_view value) {
  std::vector<EntrySpan> entries;
  std::size_t begin = 0;
  for (std::size_t at = 0; at <= value.size(); ++at) {
    if (at == value.size() || value[at] == ';') {
      entries.push_back({begin, at});
      begin = at + 1;
    }
  }
  return entries;
}

std::string_view WithoutTrailingSeparator(std::string_view entry) {
  while (!entry.empty() && (entry.back() == '\\' || entry.back() == '/')) {
    entry.remove_suffix(1);
  }
  return entry;
}

// The byte as Windows compares names: ASCII letters in lower case, '/' as a backslash.
char Folded(char c) {
  if (c == '/') {
    return '\\';
  }
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool SamePathEntry(std::string_view a, std::string_view b) {
  a = WithoutTrailingSeparator(a);
  b = WithoutTrailingSeparator(b);
  if (a.size() != b.size() || a.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) {
      return false;
    }
  }
  return true;
}

std::size_t Utf16Units(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {
      // A lead byte of four (0xF0 and up) stands for a character beyond the
      // basic plane, two units in UTF-16.
      units += byte >= 0xF0 ? 2 : 1;
    }
  }
  return units;
}

PathEdit AddPathEntry(std::string_view value, std::string_view entry) {
  for (const EntrySpan& span : Entries(value)) {
    if (SamePathEntry(value.substr(span.Begin, span.End - span.Begin), entry)) {
      return {PathEditOutcome::Unchanged, std::string(value)};
    }
  }
  std::string added(value);
  if (value.empty()) {
    added = entry;
  } else if (value.back() == ';') {
    added.append(entry).push_back(';');
  } else {
    added.append(";").append(entry);
  }
  if (Utf16Units(added) > MaxPathUnits) {
    return {PathEditOutcome::TooLong, std::string(value)};
  }
  return {PathEditOutcome::Changed, std::move(added)};
}

PathEdit RemovePathEntry(std::string_view value, std::string_view entry) {
  const std::vector<EntrySpan> entries = Entries(value);
  for (std::size_t i = entries.size(); i-- > 0;) {
    const EntrySpan span = entries[i];
    if (!SamePathEntry(value.substr(span.Begin, span.End - span.Begin), entry)) {
      continue;
    }
    // The ';' behind the entry goes with it; the last entry of a value that
    // does not end in ';' takes the one before it instead.
    std::size_t begin = span.Begin;
    std::size_t end = span.End;
    if (end < value.size()) {
      ++end;
    } else if (begin > 0) {
      --begin;
    }
    std::string removed(value.substr(0, begin));
    removed.append(value.substr(end));
    return {PathEditOutcome::Changed, std::move(removed)};
  }
  return {PathEditOutcome::Unchanged, std::string(value)};
}

}  // namespace installer
