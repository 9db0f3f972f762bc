/*
 * Judges an image path by Windows' naming rules using text alone, without asking the file system.
 * The path is split at both separators and its names go through CheckName one by one; the last
 * name is then compared with the caller's folder listing. Findings therefore come in a fixed
 * order: the backslash, the problems of the names from left to right, and last the difference in
 * case.
 */
#include "kit/portable_names.h"

#include <algorithm>
#include <array>

#include "format/SkinFormat.h"
#include "kit/text.h"

namespace kit {
namespace {

constexpr std::string_view WindowsSeparators = "/\\";
// The separators are missing here because names are already split at them.
constexpr std::string_view ForbiddenCharacters = "<>:\"|?*";
constexpr std::array<std::string_view, 4> ReservedDevices = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> NumberedDevices = {"COM", "LPT"};

// `name` as Windows opens it: without the dots and spaces at its end.
std::string_view WithoutTrailingDotsAndSpaces(std::string_view name) {
  const std::size_t end = name.find_last_not_of(". ");
  return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

// The device that `name` opens on Windows, whatever its extension, or "".
std::string ReservedDevice(std::string_view name) {
  // Cuts at the first dot, then trims: "prn .png" gives "prn " and then "prn", and "Aux.tar.gz"
  // gives "aux".
  const std::string stem =
      skin::AsciiLowered(WithoutTrailingDotsAndSpaces(name.substr(0, name.find('.'))));
  for (const std::string_view device : ReservedDevices) {
    if (stem == skin::AsciiLowered(device)) {
      return std::string(device);
    }
  }
  for (const std::string_view device : NumberedDevices) {
    // The length test comes first, so stem[3] exists; it also rules out "com10", and the digit
    // range rules out "com0".
    if (stem.size() == 4 && stem.starts_with(skin::AsciiLowered(device)) && stem[3] >= '1' &&
        stem[3] <= '9') {
      return std::string(device) + stem[3];
    }
  }
  return {};
}

// A drive such as "C:", which begins an absolute Windows path.
bool IsDrive(std::string_view name) {
  return name.size() == 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// `name` must not be empty, since back() is called on it. One name can yield up to three findings,
// but just its first forbidden character is reported.
void CheckName(std::string_view name, std::vector<PortabilityFinding>* found) {
  if (name == "." || name == "..") {
    return;
  }
  if (name.back() == '.' || name.back() == ' ') {
    found->push_back({NameProblem::TrailingDotOrSpace, std::string(name), {}});
  }
  if (const std::string device = ReservedDevice(name); !device.empty()) {
    found->push_back({NameProblem::ReservedName, std::string(name), device});
  }
  // The cast matters where char is signed: without it, bytes from 0x80 up, as in UTF-8 names,
  // would be negative and pass for control bytes.
  const auto forbidden = std::find_if(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           ForbiddenCharacters.find(c) != std::string_view::npos;
  });
  if (forbidden != name.end()) {
    found->push_back(
        {NameProblem::ForbiddenCharacter, std::string(name), std::string(1, *forbidden)});
  }
}

}  // namespace

std::vector<PortabilityFinding> PortabilityProblems(std::string_view path,
                                                    std::span<const std::string> folderListing) {
  std::vector<PortabilityFinding> found;
  if (path.find('\\') != std::string_view::npos) {
    found.push_back({NameProblem::Backslash, std::string(path), {}});
  }
  // For "C:/skins/check.png" the names start at 0, 3 and 9; the drive is skipped, and the last
  // end, 18, moves start past the size and stops the loop. Empty names, as from a doubled
  // separator, are skipped too.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of(WindowsSeparators, start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && !(start == 0 && IsDrive(name))) {
      CheckName(name, &found);
    }
    start = end + 1;
  }
  // The name as this platform reads it, against its folder's listing.
  const std::string name = BaseName(path);
  const std::string_view opened = WithoutTrailingDotsAndSpaces(name);
  if (!opened.empty() &&
      std::find(folderListing.begin(), folderListing.end(), name) == folderListing.end()) {
    const auto folded = std::find_if(
        folderListing.begin(), folderListing.end(),
        [opened](const std::string& file) { return skin::EqualsIgnoringAsciiCase(file, opened); });
    // "close.png." opens "close.png" exactly, so it has a trailing dot but no difference in case.
    if (folded != folderListing.end() && *folded != opened) {
      found.push_back({NameProblem::CaseOnly, name, *folded});
    }
  }
  return found;
}

}  // namespace kit
