// An output that other programs load (a skin, a depfile, an extracted file,
// a page): written under a temporary name beside the file it replaces and
// renamed over it once complete, so that the name always holds either the
// old file or the whole new one, whatever happens to the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform {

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

// The step of an output that failed.
enum class OutputStep {
  Create,    // the file to write could not be made or opened
  IsFolder,  // the output's name is a folder (Cause has no text)
  Write,     // a write, or the close, failed: data may be lost
  Rename,    // the finished file could not be put in place
};

struct OutputError {
  OutputStep Step = OutputStep::Create;
  Error Cause;
};

// The device that the last part of `name` names on Windows, in upper case:
// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case, with any
// extension and spaces before it ("aux.txt", "Com1 .log"). None for any other
// name. The same answer on every platform.
std::optional<std::string_view> WindowsDeviceName(std::string_view name);

// Why no output may be named `name`, checked before anything of that name is
// opened or looked at: on Windows, a device's name other than NUL (which
// takes an output written in place, as /dev/null does). None elsewhere.
std::optional<Error> RefusedOutputName(std::string_view name);

// Why no file named `name` may be read as a configuration, an image or a
// skin, checked before it is opened or looked at: on Windows, the same
// devices' names, whose opening or reading could wait without end. NUL,
// which reads as empty at once, is let through. None elsewhere.
std::optional<Error> RefusedInputName(std::string_view name);

// How long a temporary file of an output must have been left unmodified
// before RemoveAbandonedTemporaries takes it for abandoned: a writer that is
// alive holds its file, and one that has closed it renames it at once.
inline constexpr int AbandonedTemporaryAge = 60;

// Removes the temporary files that runs which were killed (SIGKILL, a crash,
// a power cut) left beside the outputs `names`: the names that Output gives
// them (".NAME.XXXXXXXXXXXX"), unmodified for AbandonedTemporaryAge seconds
// and held open by no process (see RemoveIfAbandoned). One read of each
// folder's entries. Gives the names removed; what cannot be listed or
// removed is left as it is, unsaid.
std::vector<std::string> RemoveAbandonedTemporaries(std::span<const std::string> names,
                                                    Links links = Links::Follow);

// One output, from its opening to its commit. Move-only. Destroyed or
// discarded before its commit, it closes its file and removes its temporary
// file: the output's name is left as it was.
class Output {
 public:
  // No output: nothing to write, commit or discard.
  Output() = default;
  // Opens the output `name`: a new temporary file beside the file it
  // replaces, with that file's permission bits, removed if the run is
  // interrupted; or, when `name` is a device or a FIFO (/dev/null, a pipe),
  // which a rename cannot replace, `name` itself, open for writing only.
  // A name RefusedOutputName refuses fails before anything is opened. A
  // file of that name that cannot be looked at (its permission bits
  // unknown) is a failure to create. On a failure (see error()) nothing was
  // touched.
  explicit Output(const std::string& name, Links links = Links::Follow,
                  Writes writes = Writes::InOrder);
  ~Output() { Discard(); }
  Output(Output&& other) noexcept { *this = std::move(other); }
  Output& operator=(Output&& other) noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The first step that failed, if any; the output then takes no more
  // writes and cannot be committed.
  const std::optional<OutputError>& error() const { return error_; }

  // The file to write: open for writing (and reading, but for a device or
  // a FIFO) until Close().
  File& file() { return file_; }
  const File& file() const { return file_; }
  // The name the output was opened for.
  const std::string& name() const { return name_; }
  // The file that the finished output replaces: the final target of a link
  // of the output's name (with Links::Follow), else the name itself.
  const std::string& finalName() const { return finalName_; }
  // The file written beside finalName(); empty when the output is written
  // in place, or once it is committed or discarded.
  const std::string& temporaryName() const { return temporaryName_; }
  // What had the output's name before, if anything (with Links::Replace,
  // nothing is looked up when the name is a link).
  const std::optional<FileInfo>& existing() const { return existing_; }

  // Writes all of `bytes` at the file's position; false on a failure.
  bool Write(std::string_view bytes);
  // Writes all `size` bytes at `offset`; false on a failure.
  bool WriteAt(const void* data, std::size_t size, std::int64_t offset);
  // Closes the file (a no-op once closed); false when data may be lost.
  bool Close();
  // Closes the file if still open and renames it into place; false when
  // either failed, the old file then being as it was.
  bool Commit();
  // Closes the file, if still open, and removes the temporary file.
  void Discard();

 private:
  // Keeps the first failure; always false.
  bool Fail(OutputStep step, Error cause);
  bool CreateTemporary(const std::string& beside, unsigned permissions);

  File file_;
  std::string name_;
  std::string finalName_;
  std::string temporaryName_;
  std::optional<FileInfo> existing_;
  std::optional<OutputError> error_;
};

// Outputs that go into place together, as the files of an extract: all are
// written and closed first, then renamed one by one. Whatever is not
// committed when the set is discarded or destroyed is removed.
class OutputSet {
 public:
  // Opens one more output (see Output). The reference stays valid as long
  // as the set.
  Output& Open(const std::string& name, Links links = Links::Follow,
               Writes writes = Writes::InOrder);
  // The same, for an output that goes into place before those opened
  // already.
  Output& OpenFirst(const std::string& name, Links links = Links::Follow,
                    Writes writes = Writes::InOrder);
  // Leaves `output`, one of the set's, out: it is discarded, and Commit
  // passes over it.
  void Drop(Output& output);

  // Closes every output still open, then renames each into place in the
  // order they were opened (OpenFirst's first). False at the first failure: a failed write or
  // close renames none; a failed rename leaves those before it in place.
  bool Commit();
  // The output that failed in Commit(), if any, with its error.
  const Output* failed() const { return failed_; }
  // How many outputs are in place.
  std::size_t committed() const { return committed_; }

  // Discards every output not in place.
  void Discard();

 private:
  std::deque<Output> outputs_;
  const Output* failed_ = nullptr;
  std::size_t committed_ = 0;
};

}  // namespace platform
