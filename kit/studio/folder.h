// The folder that the studio edits: one skin's configuration, its images
// and the skin. Everything the studio writes goes into it through Output,
// under names the studio makes itself; the skin is rebuilt as compile
// builds it, so it is byte for byte Liverypress's from that configuration.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/PngCheck.h"
#include "format/SkinFormat.h"
#include "kit/rules.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace kit {

// The most bytes of one image the studio takes.
inline constexpr std::int64_t StudioImageLimit = std::int64_t{64} << 20;
// The most bytes of a description the studio takes in one edit.
inline constexpr std::int64_t StudioDescriptionLimit = std::int64_t{1} << 20;

// The file that tells a second studio that one serves the folder already.
inline constexpr std::string_view StudioLockName = ".liverykit-studio";

// What each element is in the dock, in one line.
std::string_view ElementRole(std::size_t element);

// The name the studio stores an element's image under: its name in lower
// case with ".png" ("middleborder.png").
std::string StoredImageName(skin::SkinElement element);

// A finding shown on the page, worded as lint words it.
struct StudioFinding {
  LintLevel Level = LintLevel::Error;
  std::string Line;  // "skin.txt:5: error: ..."
};

class StudioFolder {
 public:
  explicit StudioFolder(std::string folder);

  // Finds the configuration: skin.txt, else the one .txt file in the
  // folder. None yet is no error (the page offers to begin); several,
  // none called skin.txt, is.
  platform::Status Locate();
  bool HasConfiguration() const { return !configName_.empty(); }
  const std::string& Folder() const { return folder_; }
  std::string ConfigPath() const { return InFolder(configName_); }
  std::string SkinPath() const { return InFolder(skinName_); }
  const std::string& SkinName() const { return skinName_; }

  // Compiles the configuration into the skin; a failure keeps the old skin
  // and is shown. Each call makes a new state. The line it says on standard
  // error is given back.
  std::string Rebuild();
  // Rebuilds only when the configuration or an image it names changed
  // since the last rebuild (as the change notification saw them): the
  // studio's own edits are rebuilt already. True when it rebuilt.
  bool RebuildIfChanged(std::string* said);
  // The files a rebuild reads, for the change notification.
  std::vector<std::string> WatchedFiles() const;

  // An upload of `element`'s image: the bytes go into `image` (an output
  // of `imageSet`, named by StoredImageName) as they come, and are checked
  // as a PNG on the way.
  struct Upload {
    skin::SkinElement Element = skin::SkinElement::LeftBorder;
    platform::OutputSet Set;
    platform::Output* Image = nullptr;
    skin::PngChecker Check;
    std::int64_t Size = 0;
    bool WriteFailed = false;
  };
  // Opens the output of `element`'s upload; the error's words when it cannot.
  std::optional<std::string> BeginUpload(Upload& upload);
  // Ends the upload: a sound PNG is put in place and named by the
  // configuration, and the skin rebuilt; otherwise nothing on disk changes
  // and the refusal stays at the element's slot. The error's words, if any.
  std::optional<std::string> FinishUpload(Upload& upload);

  // Sets the description; the error's words, if any.
  std::optional<std::string> SetDescription(std::string_view text);

  // Begins a skin in a folder that has no configuration: from the bundled
  // example (its configuration and images copied in), or from the images in
  // the folder as init guesses. The error's words, if any.
  std::optional<std::string> BeginFromExample();
  std::optional<std::string> BeginFromImages();

  // The page's state, as one line of JSON.
  std::string StateJson() const;
  std::uint64_t Version() const { return version_; }

  // The skin's bytes of `element`, when the skin holds it as a PNG.
  std::optional<std::string> ElementImage(std::size_t element) const;

 private:
  std::string InFolder(std::string_view name) const;
  skin::CompileOptions Options() const;
  // Writes `text` as the configuration; the error's words, if any.
  std::optional<std::string> WriteConfiguration(platform::OutputSet& set, const std::string& text);
  std::optional<std::string> ReadConfigurationText(std::string* text) const;
  std::vector<platform::FileStamp> Stamps() const;
  void ReadSkinState();
  void GatherFindings(bool failed);

  std::string folder_;
  std::string configName_;  // in the folder; empty for none yet
  std::string skinName_;
  std::uint64_t version_ = 0;
  bool built_ = false;       // the last rebuild succeeded
  std::string failure_;      // why it did not
  std::string description_;  // as the configuration sets it
  std::array<std::string, skin::SkinElementCount> files_;
  std::array<std::vector<StudioFinding>, skin::SkinElementCount> findings_;
  std::array<std::optional<StudioFinding>, skin::SkinElementCount> refusedUploads_;
  std::vector<StudioFinding> otherFindings_;
  std::vector<platform::FileStamp> builtStamps_;
  // The skin as it stands: each element's bytes' place, and its size.
  bool skinReadable_ = false;
  std::array<std::optional<skin::ByteRange>, skin::SkinElementCount> ranges_;
  std::array<std::pair<std::uint32_t, std::uint32_t>, skin::SkinElementCount> sizes_{};
  std::string dockJson_;
  std::array<std::string, skin::SkinElementCount> exampleSizes_;
  std::vector<std::string> imagesInFolder_;  // for "begin from your images"
};

}  // namespace kit
