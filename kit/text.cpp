#include "kit/text.h"

#include <algorithm>
#include <vector>

#include "kit/escape.h"
#include "platform/platform.h"

namespace kit {

std::string Quoted(std::string_view bytes) {
  return "'" + DisplayBytes(bytes) + "'";
}

std::string QuotedShowingEdgeSpaces(std::string_view bytes) {
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  while (begin < end && bytes[begin] == ' ') {
    ++begin;
  }
  while (end > begin && bytes[end - 1] == ' ') {
    --end;
  }
  std::string shown;
  for (std::size_t i = 0; i < begin; ++i) {
    shown += "\\x20";
  }
  shown += DisplayBytes(bytes.substr(begin, end - begin));
  for (std::size_t i = end; i < bytes.size(); ++i) {
    shown += "\\x20";
  }
  return "'" + shown + "'";
}

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::FolderSeparators);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::FolderSeparators);
  return slash == std::string_view::npos ? "."
         : slash == 0                    ? "/"
                                         : std::string(path.substr(0, slash));
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string_view Stem(std::string_view name) {
  return name.substr(0, name.find_last_of('.'));
}

namespace {

char FoldedAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The edit distance of `a` and `b`, or `limit` when it is `limit` or more,
// with ASCII case folded when `foldCase`. `row` is scratch space kept by the
// caller, so that comparing a word with many names allocates once. A pair
// whose lengths differ by `limit` is not compared at all, and a comparison
// stops at the first row that holds nothing below `limit`: that keeps a
// search over a folder's names cheap for every missing image of a long
// configuration.
std::size_t DistanceBelow(std::string_view a, std::string_view b, std::size_t limit, bool foldCase,
                          std::vector<std::size_t>& row) {
  const std::size_t lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (lengthGap >= limit) {
    return limit;
  }
  const auto same = [foldCase](char x, char y) {
    return foldCase ? FoldedAscii(x) == FoldedAscii(y) : x == y;
  };
  // A common start or end never adds to the distance: only what lies between
  // is compared.
  while (!a.empty() && !b.empty() && same(a.front(), b.front())) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  while (!a.empty() && !b.empty() && same(a.back(), b.back())) {
    a.remove_suffix(1);
    b.remove_suffix(1);
  }
  // One row of the distances between the prefixes of a and b at a time.
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t rowLeast = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      diagonal = above;
      rowLeast = std::min(rowLeast, row[j]);
    }
    if (rowLeast >= limit) {
      return limit;
    }
  }
  return std::min(row[b.size()], limit);
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row;
  return DistanceBelow(a, b, std::max(a.size(), b.size()) + 1, false, row);
}

std::optional<std::string_view> ClosestName(std::string_view word,
                                            std::span<const std::string_view> candidates) {
  std::vector<std::size_t> row;
  std::optional<std::string_view> best;
  std::size_t bestDistance = 3;
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = DistanceBelow(word, candidate, bestDistance, true, row);
    if (distance < bestDistance && distance * 3 <= candidate.size()) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

}  // namespace kit
