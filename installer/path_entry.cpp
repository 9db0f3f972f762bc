// PathEntry: how the Windows installer puts its folder on PATH and takes it
// off again. The registry is read and written whole, of any length and with
// its type kept, which the installer's own string functions (1,024
// characters at most) cannot do.
//
//   PathEntry check|add user|machine FOLDER
//   PathEntry remove user|machine FOLDER [--delete-empty]
//
// The exit status tells the installer what happened; a failure's reason is
// printed on standard output for it to show.
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "installer/path_list.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace {

constexpr int Changed = 0;
constexpr int Failed = 1;
constexpr int UsageError = 2;
constexpr int Unchanged = 3;  // on PATH already (check, add), or not on it (remove)
constexpr int TooLong = 4;
constexpr int ChangedAndMade = 5;  // add made the PATH value, which was not there

constexpr std::string_view PathName = "Path";

int Fail(std::string_view reason) {
  platform::WriteStandardOutput(std::string(reason) + std::string(platform::LineBreak));
  return Failed;
}

int Run(std::string_view action, platform::EnvironmentScope scope, const std::string& folder,
        bool deleteEmpty) {
  const std::string name(PathName);
  platform::Result<std::optional<platform::EnvironmentValue>> read =
      platform::ReadEnvironmentValue(scope, name);
  if (!read) {
    return Fail("PATH cannot be read: " + read.error().Text);
  }
  const bool existed = read->has_value();
  platform::EnvironmentValue value = existed ? **read : platform::EnvironmentValue{};
  if (action == "remove") {
    if (!existed) {
      return Unchanged;
    }
    const installer::PathEdit edit = installer::RemovePathEntry(value.Text, folder);
    if (edit.Outcome != installer::PathEditOutcome::Changed) {
      return Unchanged;
    }
    const platform::Status written =
        edit.Value.empty() && deleteEmpty
            ? platform::DeleteEnvironmentValue(scope, name)
            : platform::WriteEnvironmentValue(scope, name, {edit.Value, value.Expandable});
    return written ? Changed : Fail("PATH cannot be written: " + written.error().Text);
  }
  const installer::PathEdit edit = installer::AddPathEntry(value.Text, folder);
  if (edit.Outcome == installer::PathEditOutcome::Unchanged) {
    return Unchanged;
  }
  if (edit.Outcome == installer::PathEditOutcome::TooLong) {
    platform::WriteStandardOutput(
        "PATH would be longer than the " + std::to_string(installer::MaxPathUnits) +
        " characters that Windows passes on to programs" + std::string(platform::LineBreak));
    return TooLong;
  }
  if (action == "check") {
    return Changed;
  }
  // A new value is of the type Windows gives PATH itself.
  const platform::Status written =
      platform::WriteEnvironmentValue(scope, name, {edit.Value, existed ? value.Expandable : true});
  if (!written) {
    return Fail("PATH cannot be written: " + written.error().Text);
  }
  return existed ? Changed : ChangedAndMade;
}

}  // namespace

int main(int argc, char** argv) try {
  platform::PrepareProcess();
  const std::string_view action = argc > 1 ? argv[1] : "";
  const std::string_view scope = argc > 2 ? argv[2] : "";
  const bool deleteEmpty = argc == 5 && std::string_view(argv[4]) == "--delete-empty";
  const bool known = action == "check" || action == "add" || action == "remove";
  if (!known || (scope != "user" && scope != "machine") || argc < 4 || argv[3][0] == '\0' ||
      (argc == 5 && !(deleteEmpty && action == "remove")) || argc > 5) {
    platform::WriteStandardOutput(
        "Use: PathEntry check|add|remove user|machine FOLDER [--delete-empty]" +
        std::string(platform::LineBreak));
    return UsageError;
  }
  return Run(
      action,
      scope == "user" ? platform::EnvironmentScope::User : platform::EnvironmentScope::Machine,
      argv[3], deleteEmpty);
} catch (const std::bad_alloc&) {
  platform::WriteStandardError("PathEntry: out of memory\n");
  return Failed;
}
