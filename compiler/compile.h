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

namespace skin {

enum class CompileFailureKind {
  ConfigIsSkin,        // the configuration is the skin file itself
  CannotWrite,         // the skin could not be created or written
  ParseError,          // a line that is not a setting
  ImageSize,           // an image that is empty, missing, unreadable or too large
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
  ImageProblem Image;           // ImageSize: what is wrong with the image
  std::string LineText;         // ParseError: the line as it stands
  long long ImageLines = 0;     // WrongImageCount: how many image lines were read
  std::string ConfigOpenError;  // not empty when the configuration could not be opened
  std::string ReadError;        // ConfigReadError: the system's reason
  std::string WriteError;       // CannotWrite: the system's reason, or "it is a folder"
};

struct CompileOptions {
  // When not empty, relative image paths are taken from this folder instead
  // of the current one.
  std::string ImageFolder;
  // When set, called with each image line as the run reads it, before its
  // image is packed: what else the caller needs of the lines comes from the
  // run's own reading of the configuration.
  std::function<void(const ConfigReader& line)> ImageLineRead;
  // When above 0, a configuration that holds more bytes than this fails
  // the run (ConfigTooLarge) instead of being read on; 0 reads any length,
  // as Liverypress does.
  std::int64_t ConfigByteLimit = 0;
  // When true, a skin that CompileSkin completes is left in its writer,
  // complete but not in place, until PlaceCompiledSkin.
  bool PlaceLater = false;
};

// The path an image line's `path` is opened at: relative paths go into
// options.ImageFolder when one is given.
std::string ImagePath(const std::string& path, const CompileOptions& options);

// Compiles `configPath` into the skin `outputName` through `writer`. Nothing
// on success; otherwise the failure, with the output already discarded.
std::optional<CompileFailure> CompileSkin(const std::string& configPath,
                                          const std::string& outputName, SkinWriter& writer,
                                          const CompileOptions& options = {});

// Puts in place the skin that CompileSkin completed with
// CompileOptions::PlaceLater. Nothing on success; otherwise the failure, with
// the output discarded. A writer destroyed without it drops the skin.
std::optional<CompileFailure> PlaceCompiledSkin(SkinWriter& writer);

// The failure that CompileSkin would give for `configPath`, found without
// writing anything: the same lines are read in the same order, and each image
// is opened, inspected and read through as PackImage does, but not copied, so
// that a read error, a read that ends early and a size that changes are
// found as the copy finds them. The checks of the skin's name (ConfigIsSkin,
// CannotWrite) are left out.
std::optional<CompileFailure> CheckCompile(const std::string& configPath,
                                           const CompileOptions& options = {});

}  // namespace skin
