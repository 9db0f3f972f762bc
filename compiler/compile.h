// One compile run: reads a configuration, packs each image as its line is
// read and finishes the skin, or stops at the first failure and removes the
// incomplete output. Prints nothing; the caller reports the failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "compiler/config.h"
#include "compiler/packing.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace skin {

enum class CompileFailureKind {
  ConfigIsSkin,        // the configuration is the skin file itself
  CannotWrite,         // the skin could not be created, written or put in place
  ParseError,          // a line that is not a setting
  ImageRefused,        // an image refused for what it is, before a byte of it is read
  ImageUnread,         // an image whose copy failed, ended early or met a change of size
  ConfigReadError,     // reading the configuration failed part-way
  ConfigTooLarge,      // the configuration holds more than CompileOptions::ConfigByteLimit bytes
  WrongImageCount,     // not exactly fifteen image lines
  DescriptionTooLong,  // the description would pass the 2 GiB limit
};

struct CompileFailure {
  CompileFailureKind Kind = CompileFailureKind::CannotWrite;
  long long Line = 0;   // the line concerned, or 0 when no line applies
  std::string Path;     // the file concerned: the image, the configuration or the skin
  std::string Message;  // Liverypress's message for it, without a line break
  // What the run found, for other programs to word the failure their way:
  ImageProblem Image;           // ImageRefused, ImageUnread: what is wrong with the image
  std::string LineText;         // ParseError: the line as it stands
  long long ImageLines = 0;     // WrongImageCount: how many image lines were read
  std::string ConfigOpenError;  // not empty when the configuration could not be opened
  std::string ReadError;        // ConfigReadError: the system's reason
  std::string WriteError;       // CannotWrite: the system's reason, or "it is a folder"
};

// The result of a compile step: nothing, or why the run stopped.
template <typename T = void>
using CompileResult = platform::Result<T, CompileFailure>;

struct CompileOptions {
  // When not empty, relative image paths are taken from this folder instead
  // of the current one.
  std::string ImageFolder;
  // When above 0, a configuration that holds more bytes than this fails
  // the run (ConfigTooLarge) instead of being read on; 0 reads any length,
  // as Liverypress does.
  std::int64_t ConfigByteLimit = 0;
};

// Called with each image line as the run reads it, before its image is
// packed, and the offset in the skin where that image's data would begin:
// what else a caller needs of the lines comes from the run's own reading of
// the configuration.
using ImageLineObserver = std::function<void(const ConfigReader& line, std::int64_t offset)>;

// The path an image line's `path` is opened at: relative paths go into
// options.ImageFolder when one is given.
std::string ImagePath(const std::string& path, const CompileOptions& options);

// Why a build's outputs did not all go into place.
struct CommitFailure {
  // The output that could not be written, closed or put in place.
  const platform::Output* Failed = nullptr;
  // Whether the skin is in place: the outputs staged beside it go after it.
  bool SkinPlaced = false;
  // When the skin is not in place because its own output failed: that, as
  // the compile words a skin it cannot write (CannotWrite).
  std::optional<CompileFailure> Skin;
};

// One staged build: the skin and the outputs written beside it (a depfile,
// a page) in one OutputSet, put in place together by Commit, the skin
// first, or not at all. Move-only. Destroyed before its Commit, it removes
// every temporary file it made: each output's name is left as it was.
class SkinBuild {
 public:
  SkinBuild() = default;
  SkinBuild(SkinBuild&&) noexcept = default;
  SkinBuild& operator=(SkinBuild&&) noexcept = default;
  SkinBuild(const SkinBuild&) = delete;
  SkinBuild& operator=(const SkinBuild&) = delete;

  // Opens one more output, before or after Compile, that goes into place
  // after the skin (see platform::Output). The reference stays valid as
  // long as the build.
  platform::Output& Stage(const std::string& name, platform::Links links = platform::Links::Follow,
                          platform::Writes writes = platform::Writes::InOrder);
  // Leaves a staged output out of the build: its temporary file is
  // removed, its name left as it was, and Commit places the others.
  void Drop(platform::Output& output);

  // Compiles `configPath` into the skin `outputName`: complete, but not in
  // place until Commit. `observer`, when given, sees each image line. On a
  // failure the skin's output is gone; the staged ones stay.
  CompileResult<> Compile(const std::string& configPath, const std::string& outputName,
                          const CompileOptions& options = {},
                          const ImageLineObserver& observer = {});

  // Where the compiled skin can be read before Commit: its temporary file;
  // empty when it is written in place (a device, a FIFO).
  const std::string& SkinFile() const;
  // Where the images' data end in the compiled skin (the description follows).
  std::int64_t ImagesEnd() const { return writer_.NextDataOffset; }

  // Puts the skin in place, then each staged output in the order they were
  // staged. A write or close that failed places none; a rename that failed
  // leaves those before it in place.
  platform::Result<void, CommitFailure> Commit();

 private:
  platform::OutputSet outputs_;
  platform::Output* skin_ = nullptr;  // in outputs_, once Compile has begun the skin
  SkinWriter writer_;
};

// Compiles `configPath` into the skin `outputName` and puts it in place, as
// Liverypress does: nothing on success; otherwise the failure, with the
// skin's name left as it was.
CompileResult<> CompileSkin(const std::string& configPath, const std::string& outputName,
                            const CompileOptions& options = {});

}  // namespace skin
