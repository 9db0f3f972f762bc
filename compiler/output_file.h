// An output that other programs load (a skin, a depfile, an extracted file,
// a page): written under a temporary name beside the file it replaces and
// renamed over it once complete, so that the name always holds either the
// old file or the whole new one, whatever happens to the run.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace skin {

struct OutputFile {
  platform::File File;  // open for writing (and reading, but for a device or FIFO)
  // The file that the finished output replaces: the final target of a link
  // of the output's name, else the name itself.
  std::string FinalName;
  // The file written beside FinalName; empty when the name is a device or a
  // FIFO, which is written in place.
  std::string TemporaryName;
  // What had the output's name before the run, if anything.
  std::optional<platform::FileInfo> Existing;
};

enum class OpenOutputResult { Opened, IsFolder, Failed };

// What becomes of a symbolic link under the output's name.
enum class Links {
  Follow,   // its final target is replaced, as for a skin
  Replace,  // the link itself is replaced; its target is not touched
};

// How the output is written, which decides how a FIFO under its name is
// opened.
enum class Writes {
  InOrder,    // front to back: a FIFO is opened once its reader opens it
  AtOffsets,  // at offsets, as a skin: a FIFO cannot take it, and one without
              // a reader fails at once
};

// Opens the output `name`: a new temporary file beside the file it
// replaces, with that file's permission bits and removed if the run is
// interrupted; or, when `name` is a device or a FIFO (/dev/null, a pipe),
// which a rename cannot replace, `name` itself, open for writing only.
// Failed leaves its cause for platform::LastErrorText(); on anything but
// Opened nothing was touched.
OpenOutputResult OpenOutput(const std::string& name, OutputFile* output,
                            Links links = Links::Follow, Writes writes = Writes::InOrder);

// Closes the output; false when data may be lost.
bool CloseOutput(OutputFile& output);
// Renames the closed output into place; false when that failed, the old
// file then being as it was and the temporary file left for DiscardOutput.
bool PlaceOutput(OutputFile& output);
// Both.
bool FinishOutput(OutputFile& output);

// Closes the output, if still open, and removes its temporary file.
void DiscardOutput(OutputFile& output);

}  // namespace skin
