// What makes an image path name a file on Windows and not on other systems,
// or the other way round: Windows drops trailing dots and spaces, folds case,
// reserves device names, forbids some characters and takes '\' as a folder
// separator. Checked alike on every platform, so that a configuration is
// judged the same wherever it is linted.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class NameProblem {
  Backslash,           // '\' separates folders on Windows only
  TrailingDotOrSpace,  // Windows drops them from the end of a name
  ReservedName,        // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension
  ForbiddenCharacter,  // < > : " | ? * or a control byte, which Windows refuses in names
  CaseOnly,            // matches a file of the folder only with case folded
};

struct PortabilityFinding {
  NameProblem Problem;
  std::string Part;  // the name in the path concerned, or the path for Backslash
  // ReservedName: the device's name; ForbiddenCharacter: the character;
  // CaseOnly: the file's name as the folder lists it.
  std::string Detail;
};

// Every problem of `path`, read as Windows reads it ('/' and '\' both
// separate folders), each name of it once per problem. `folderListing` holds
// the names of the files in the folder of the path's last name, as the
// platform lists them, for CaseOnly: that name must be one of them byte for
// byte.
std::vector<PortabilityFinding> PortabilityProblems(std::string_view path,
                                                    std::span<const std::string> folderListing);

}  // namespace kit
