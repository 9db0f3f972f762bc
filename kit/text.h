// Small text helpers shared by Liverykit's commands: names quoted for a
// message, the parts of a path, and the closest of a few names to a word.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// `bytes` as DisplayBytes shows them, between single quotes: 'a b.png'.
std::string Quoted(std::string_view bytes);

// As Quoted, but each space at either end, which an author cannot see, is
// shown as \x20: '\x20left.png'.
std::string QuotedShowingEdgeSpaces(std::string_view bytes);

// The name after the last folder separator (FolderSeparators), or the whole
// path when it holds none.
std::string BaseName(std::string_view path);

// The folder part of a path, without its separator: "." for a bare name,
// "/" for a name right under the root.
std::string FolderOf(std::string_view path);

// `text` without the spaces and tabs at either end.
std::string_view Trimmed(std::string_view text);

// `name` up to its last '.', or all of it when it holds none.
std::string_view Stem(std::string_view name);

// The fewest single-byte insertions, deletions and replacements that turn
// `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidate that `word` most likely misspells: the nearest by EditDistance
// with ASCII case folded, the first of equally near ones, if it is fewer than
// 3 edits away and a third of the candidate's length at the most. None when
// no candidate is that close.
std::optional<std::string_view> ClosestName(std::string_view word,
                                            std::span<const std::string_view> candidates);

}  // namespace kit
