// The skin writer: owns the output file of one compile run and turns the
// images and the description it is handed into the bytes of a skin file.
//
// A skin is written into a platform::Output that its build holds: under a
// temporary name beside it, renamed over the skin's name only once it is
// complete, so the name always holds either the old skin or the whole new
// one, whatever happens to the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/SkinFormat.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace skin {

struct SkinWriter {
  platform::Output* Output = nullptr;     // the skin being written
  std::string OutputName;                 // the skin's name, as the run was given it
  platform::FileIdentity OutputIdentity;  // so an image that is the output can be refused
  // The file that carried the skin's name before the run, if any: an image
  // that is that file is refused as well.
  std::optional<platform::FileIdentity> ExistingIdentity;
  SkinHeader Header = NewSkinHeader();
  SkinDirectory Directory{};
  std::string DescriptionText;
  std::int32_t NextDataOffset = static_cast<std::int32_t>(FirstDataOffset);
};

// Makes `writer` write the skin into `output`, opened for its name with
// Links::Follow and Writes::AtOffsets: a new temporary file beside it, or,
// when the name is a device or FIFO, that name itself. False when the
// output could not be created (see OutputFailureText); nothing was touched
// then.
bool StartSkin(platform::Output& output, SkinWriter* writer);

// Why an image cannot go into the skin, checked in this order.
enum class ImageFault {
  None,
  NoPath,              // the image line names no file
  Missing,             // nothing of that name (Reason says why it was not found)
  Folder,              // the name is a folder
  NotRegular,          // a device, a FIFO or a socket
  IsConfiguration,     // the configuration itself (checked only when it is given)
  Empty,               // no bytes
  CannotOpen,          // it exists but cannot be opened (Reason says why)
  IsSkin,              // the skin being written, or the file it replaces
  TooLarge,            // the skin would pass 2 GiB with it
  ReadFailed,          // reading it failed or ended early while it was copied
  ChangedWhileCopied,  // it grew or shrank while it was copied
};

// What was found wrong with an image, with the system's reason where there
// is one.
struct ImageProblem {
  ImageFault Fault = ImageFault::None;
  std::string Reason;
};

// The files an image must not be, and the room left in the skin.
struct ImageLimits {
  std::optional<platform::FileIdentity> Output;
  std::optional<platform::FileIdentity> ReplacedSkin;
  std::optional<platform::FileIdentity> Configuration;
  std::int64_t Room = MaxSkinSize - static_cast<std::int64_t>(FirstDataOffset);
};

// An image opened for packing, with its size, or the problem that keeps it
// out of the skin.
struct OpenedImage {
  platform::File File;
  std::int64_t Size = 0;  // within ImageLimits::Room
  ImageProblem Problem;
  // The file's identity, once it is open (for a caller that meets the same
  // file on many lines).
  platform::FileIdentity Identity;
};

// Opens the image at `path` and checks it against `limits` before a byte of
// it is read: the one place that decides whether a file can be an image.
OpenedImage OpenImage(const std::string& path, const ImageLimits& limits);

// The limits of the next image of the skin `writer` is writing.
ImageLimits LimitsOf(const SkinWriter& writer);

enum class PackResult {
  Packed,
  // Refused for what it is before a byte of it is read (OpenImage): none
  // named, missing, a folder or a device, empty, unopenable, the skin itself,
  // or too large for the skin. PackOutcome::Problem says which.
  ImageRefused,
  // Its copy failed or ended early, or it grew or shrank while it was
  // copied (ReadFailed, ChangedWhileCopied).
  ImageUnread,
  OutputFailed,  // writing the output failed
};

struct PackOutcome {
  PackResult Result = PackResult::Packed;
  // For ImageRefused and ImageUnread, what is wrong with the image; for
  // OutputFailed, only its Reason: why the write failed.
  ImageProblem Problem;
};

// Why the skin's output failed, in the system's words, or "it is a folder";
// empty when it has not failed.
std::string OutputFailureText(const platform::Output& output);

// Copies the image file at `path` to the output behind the images already
// there and fills the element's directory entry.
PackOutcome PackImage(SkinWriter& writer, SkinElement element, const std::string& path);

enum class FinishResult {
  Finished,
  DescriptionTooLong,  // the description would make the skin larger than 2 GiB
  OutputFailed,        // writing or closing the output failed
};

// False when the description would make the skin larger than 2 GiB.
bool DescriptionFits(const SkinWriter& writer);

// Writes the header, the directory and the description and closes the
// output: the skin is complete, but not yet in place (its output's Commit
// puts it there).
FinishResult CompleteSkin(SkinWriter& writer);

}  // namespace skin
