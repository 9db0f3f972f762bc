// Liverykit extract [--force] SKIN DIR | --beside SKIN

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/SkinReader.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/paths.h"
#include "kit/plans.h"
#include "kit/report.h"
#include "kit/skin_file.h"
#include "platform/platform.h"

namespace kit {
namespace {

// Where the first byte that ends a configuration line lies in the
// description, or -1; false when the description cannot be read.
bool FindDescriptionCut(const skin::SkinReport& report, FileSource& source, std::int64_t* cut) {
  *cut = -1;
  if (!report.HasDescription) {
    return true;
  }
  std::int64_t scanned = 0;
  return skin::ReadPieces(source, report.Description.Offset, report.Description.Size,
                          [&](std::span<const unsigned char> piece) {
                            const std::string_view text(reinterpret_cast<const char*>(piece.data()),
                                                        piece.size());
                            const std::size_t found = text.find_first_of(LineBreakingBytes);
                            if (found != std::string_view::npos) {
                              *cut = scanned + static_cast<std::int64_t>(found);
                              return false;
                            }
                            scanned += static_cast<std::int64_t>(piece.size());
                            return true;
                          });
}

// Writes the configuration of `plan` to `file`.
platform::Status WriteExtractConfig(const ExtractPlan& plan, const skin::SkinReport& report,
                                    FileSource& source, const platform::File& file,
                                    const std::string& path) {
  const auto written = [&path](const platform::Status& status) {
    return status ? status
                  : Failure("cannot write " + DisplayBytes(path) + ": " + status.error().Text,
                            status.error());
  };
  if (plan.KeptDescription > 0) {
    if (platform::Status status = written(platform::WriteAll(file, "Description=")); !status) {
      return status;
    }
    if (platform::Status status =
            CopyRange(source, report.Description.Offset, plan.KeptDescription, file, path);
        !status) {
      return status;
    }
    if (platform::Status status = written(platform::WriteAll(file, platform::LineBreak)); !status) {
      return status;
    }
  }
  return written(platform::WriteAll(file, WithLineBreaks(plan.ImageLines)));
}

int RunExtract(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::string& path = arguments[0];
  // One argument only with --beside, which names the folder itself.
  const bool beside = invocation.Options.Has("--beside");
  if (arguments.size() != (beside ? 1U : 2U)) {
    return UsageError(
        beside ? "--beside and DIR cannot go together" : "wrong number of arguments for extract",
        "extract");
  }
  std::string directory;
  if (!beside) {
    directory = arguments[1];
  } else if (const std::optional<std::string> folder = ExtractFolderFor(path)) {
    directory = *folder;
  } else {
    return UsageError(
        "--beside needs a SKIN whose name ends with .qbsk, not '" + DisplayBytes(path) + "'",
        "extract");
  }
  const bool force = invocation.Options.Has("--force");
  platform::Result<OpenedSkin> opened = ReadSkinFile(path);
  if (!opened) {
    ReportError(opened.error().Text);
    return ExitFailure;
  }
  FileSource& source = opened->Source;
  const skin::SkinReport& report = opened->Report;
  // The errors of the file's layout: an element left out or data the dock
  // cannot load break the skin, not the file, and what it holds can still
  // be extracted.
  const auto reportLayoutErrors = [&] {
    for (const skin::Finding& finding : report.Findings) {
      if (finding.Level == skin::Severity::Error && !finding.AboutContent) {
        ReportError(FindingLine(path, finding));
      }
    }
  };
  // A skin whose only fault is its signature holds all its images: --force
  // takes them out, for a rebuild that writes the signature whole.
  const bool onlySignatureDamaged = report.SignatureDamaged && report.LayoutHolds;
  if (onlySignatureDamaged && !force) {
    reportLayoutErrors();
    ReportError(DisplayBytes(path) +
                ": the skin's signature is damaged; nothing was extracted (--force extracts it "
                "anyway)");
    return ExitFailure;
  }
  if (report.HasLayoutErrors() && !onlySignatureDamaged) {
    reportLayoutErrors();
    ReportError(DisplayBytes(path) + (report.HasHeader
                                          ? ": the skin is damaged; nothing was extracted"
                                          : ": not a skin; nothing was extracted"));
    return ExitFailure;
  }
  std::int64_t descriptionCut = -1;
  if (!FindDescriptionCut(report, source, &descriptionCut)) {
    ReportError(source.ErrorText());
    return ExitFailure;
  }
  const ExtractPlan plan = PlanExtract(report, path, descriptionCut);
  std::vector<std::string> names;
  for (const ImageFile& image : plan.Images) {
    names.push_back(image.Name);
  }
  names.push_back(plan.ConfigName);

  for (const std::string& name : names) {
    if (SameFile(directory + "/" + name, path)) {
      ReportError(DisplayBytes(directory + "/" + name) + " is the skin; nothing was extracted");
      return ExitFailure;
    }
  }
  const bool folderExisted = NameExists(directory);
  if (const platform::Status made = EnsureDirectory(directory); !made) {
    ReportError(made.error().Text);
    return ExitFailure;
  }
  // Removed after the outputs, which are destroyed first.
  MadeFolder madeFolder(folderExisted ? std::string() : directory);
  if (!force) {
    for (const std::string& name : names) {
      if (NameExists(directory + "/" + name)) {
        ReportError(DisplayBytes(directory + "/" + name) + " exists; use --force to replace it");
        return ExitFailure;
      }
    }
  }
  // Every file is written under a temporary name and renamed into place
  // only once all are complete, so a failed write leaves the folder as it
  // was; a failed rename, one by one, leaves the files before it in place.
  // A link in the folder is replaced, never followed out of it. What is not
  // in place when the run ends goes with the set.
  platform::OutputSet outputs;
  const auto giveUp = [](const std::string& message) {
    ReportError(message);
    return ExitFailure;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = directory + "/" + names[i];
    platform::Output& output = outputs.Open(name, platform::Links::Replace);
    if (output.error()) {
      return giveUp(OutputErrorText(output));
    }
    const platform::Status written =
        i < plan.Images.size() ? CopyRange(source, plan.Images[i].Data.Offset,
                                           plan.Images[i].Data.Size, output.file(), name)
                               : WriteExtractConfig(plan, report, source, output.file(), name);
    if (!written) {
      return giveUp(written.error().Text);
    }
    if (!output.Close()) {
      return giveUp(OutputErrorText(output));
    }
  }
  if (!outputs.Commit()) {
    return giveUp(OutputSetErrorText(outputs));
  }
  madeFolder.Keep();
  for (const std::string& difference : plan.Differences) {
    ReportError("note: " + difference);
  }
  return ExitSuccess;
}

}  // namespace

const Command ExtractCommand = {
    "extract",
    {{"--force"}, {"--beside"}},
    1,
    2,
    "skin dir",
    "extract SKIN DIR",
    "write a skin's images and a configuration that rebuilds it",
    "Usage: Liverykit extract [--force] SKIN DIR\n"
    "       Liverykit extract [--force] --beside SKIN\n"
    "\n"
    "Writes each element's image as DIR/<Element>.png (.bin when it is not a PNG)\n"
    "and DIR/<skin name>.txt, a configuration that names them in the order of\n"
    "their data, so that running Liverypress on it inside DIR, or Liverykit\n"
    "compile on it from anywhere, rebuilds the skin byte for byte. Says on\n"
    "standard error what a rebuild would not give back.\n"
    "\n"
    "  --force     replace files that exist, and extract a skin whose signature\n"
    "              is damaged but whose header and directory hold\n"
    "  --beside    extract into the folder beside the skin named as it without\n"
    "              .qbsk (skins/blue.qbsk: skins/blue) instead of DIR\n",
    RunExtract,
};

}  // namespace kit
