#include "kit/studio/folder.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/StringPrintf.h"
#include "kit/dock.h"
#include "kit/escape.h"
#include "kit/example.h"
#include "kit/files.h"
#include "kit/plans.h"
#include "kit/skin_file.h"
#include "kit/studio/config_edit.h"
#include "kit/text.h"

namespace kit {
namespace {

using skin::SkinElementCount;
using skin::StringPrintf;

constexpr std::array<std::string_view, SkinElementCount> Roles = {
    "the dock's left end",
    "the dock's background, repeated along its length behind the icons",
    "the dock's right end",
    "the gap between the two groups of icons",
    "the mark on a checked item of a menu",
    "the button that closes a stack or a menu",
    "the icon of an open folder",
    "the mark under the icon of a running program",
    "a stack while it is closed",
    "a stack while it is open",
    "the icon of a folder",
    "the icon of the control panel",
    "the icon of the computer",
    "the recycler, empty",
    "the recycler, with something in it",
};

// The whole file at `path`, up to `limit` bytes; false with the words why
// when it cannot be read or holds more.
bool ReadFileText(const std::string& path, std::int64_t limit, std::string* text,
                  std::string* error) {
  platform::Result<platform::File> file = platform::Open(path, platform::OpenMode::Read);
  if (!file) {
    *error = "cannot open " + Quoted(path) + ": " + file.error().Text;
    return false;
  }
  text->clear();
  unsigned char buffer[1 << 16];
  while (true) {
    const platform::Result<std::size_t> got = platform::Read(*file, buffer);
    if (!got) {
      *error = "cannot read " + Quoted(path) + ": " + got.error().Text;
      return false;
    }
    if (*got == 0) {
      return true;
    }
    if (static_cast<std::int64_t>(text->size() + *got) > limit) {
      *error = Quoted(path) + " holds more than " + std::to_string(limit) + " bytes";
      return false;
    }
    text->append(reinterpret_cast<const char*>(buffer), *got);
  }
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

bool EndsWithTxt(std::string_view name) {
  return name.size() > 4 && LowerCase(name.substr(name.size() - 4)) == ".txt";
}

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return StringPrintf("%ux%u", width, height);
}

std::string TimeText() {
  const platform::TimeOfDay time = platform::LocalTimeOfDay();
  return StringPrintf("%02d:%02d:%02d", time.Hour, time.Minute, time.Second);
}

void WriteDockImage(std::string& json, const DockImage& image) {
  json += StringPrintf("{\"element\": %zu, \"width\": %llu, \"height\": %llu}", image.Element,
                       static_cast<unsigned long long>(image.Width),
                       static_cast<unsigned long long>(image.Height));
}

std::string DockJson(const skin::SkinReport& report) {
  const DockLayout dock = LayOutDock(report);
  std::string json =
      StringPrintf("{\"height\": %u, \"middle\": %zu, \"left\": ", dock.Height, dock.Middle);
  WriteDockImage(json, dock.LeftBorder);
  json += ", \"right\": ";
  WriteDockImage(json, dock.RightBorder);
  json += ", \"items\": [";
  for (std::size_t i = 0; i < dock.Items.size(); ++i) {
    const DockItem& item = dock.Items[i];
    json += i > 0 ? ", {\"image\": " : "{\"image\": ";
    WriteDockImage(json, item.Image);
    json += item.Icon ? ", \"icon\": true" : ", \"icon\": false";
    if (item.Indicator) {
      json += ", \"indicator\": ";
      WriteDockImage(json, *item.Indicator);
    }
    json += "}";
  }
  json += "], \"tray\": [";
  for (std::size_t i = 0; i < dock.Tray.size(); ++i) {
    if (i > 0) {
      json += ", ";
    }
    WriteDockImage(json, dock.Tray[i]);
  }
  return json + "]}";
}

std::string FindingJson(const StudioFinding& finding) {
  return std::string("{\"level\": ") + JsonString(LevelName(finding.Level)) +
         ", \"text\": " + JsonString(finding.Line) + "}";
}

}  // namespace

std::string_view ElementRole(std::size_t element) {
  return Roles[element];
}

std::string StoredImageName(skin::SkinElement element) {
  return LowerCase(skin::ElementName(element)) + ".png";
}

StudioFolder::StudioFolder(std::string folder) : folder_(std::move(folder)) {
  const std::vector<std::string> folders = ExampleFolders();
  const platform::Result<ExampleFiles> example = FindExample(folders);
  if (!example) {
    return;
  }
  const platform::Result<std::array<ExampleImage, skin::SkinElementCount>> images =
      ExampleImages(example->Folder);
  if (!images) {
    return;
  }
  for (std::size_t element = 0; element < skin::SkinElementCount; ++element) {
    if (const ExampleImage& image = (*images)[element]; image.Width > 0) {
      exampleSizes_[element] = SizeText(image.Width, image.Height);
    }
  }
}

std::string StudioFolder::InFolder(std::string_view name) const {
  return folder_ + "/" + std::string(name);
}

skin::CompileOptions StudioFolder::Options() const {
  skin::CompileOptions options;
  options.ImageFolder = folder_;
  options.ConfigByteLimit = ConfigByteLimit;
  return options;
}

platform::Status StudioFolder::Locate() {
  platform::Result<std::vector<std::string>> names = ListRegularFiles(folder_);
  if (!names) {
    return names.error();
  }
  std::vector<std::string> configurations;
  imagesInFolder_.clear();
  for (const std::string& name : *names) {
    if (name == "skin.txt") {
      configurations = {name};
      break;
    }
    if (EndsWithTxt(name)) {
      configurations.push_back(name);
    }
  }
  for (const std::string& name : *names) {
    if (name.size() > 4 && LowerCase(name.substr(name.size() - 4)) == ".png") {
      imagesInFolder_.push_back(name);
    }
  }
  if (configurations.size() > 1) {
    std::sort(configurations.begin(), configurations.end());
    std::string listed;
    for (const std::string& name : configurations) {
      listed += (listed.empty() ? "" : ", ") + DisplayBytes(name);
    }
    return Failure(DisplayBytes(folder_) + " holds several configurations (" + listed +
                   "); keep one, or call the one to edit skin.txt");
  }
  configName_ = configurations.empty() ? "" : configurations[0];
  skinName_ = configName_.empty() ? "" : skin::ReplaceExtension(configName_, skin::SkinExtension);
  return {};
}

std::vector<std::string> StudioFolder::WatchedFiles() const {
  if (!HasConfiguration()) {
    return {};
  }
  std::vector<std::string> files = {ConfigPath()};
  skin::ConfigReader reader;
  if (reader.Open(ConfigPath(), ConfigByteLimit)) {
    while (reader.Next()) {
      const skin::ConfigLine& line = reader.Line();
      if (line.Kind == skin::ConfigLine::LineKind::Image && !line.Value.empty()) {
        files.push_back(skin::ImagePath(std::string(line.Value), Options()));
      }
    }
  }
  return files;
}

std::vector<platform::FileStamp> StudioFolder::Stamps() const {
  std::vector<platform::FileStamp> stamps;
  for (const std::string& file : WatchedFiles()) {
    stamps.push_back(platform::StampOf(file));
  }
  return stamps;
}

void StudioFolder::ReadSkinState() {
  skinReadable_ = false;
  ranges_ = {};
  sizes_ = {};
  dockJson_.clear();
  if (!HasConfiguration() || !platform::NameExists(SkinPath())) {
    return;
  }
  FileSource source;
  if (!source.Open(SkinPath())) {
    return;
  }
  const skin::SkinReport report = skin::ReadSkin(source);
  if (report.ReadFailed || !report.HasHeader) {
    return;
  }
  skinReadable_ = true;
  for (std::size_t element = 0; element < SkinElementCount; ++element) {
    if (IsDrawable(report, element)) {
      ranges_[element] = report.Images[element].Data;
      sizes_[element] = {report.Images[element].Png.Width, report.Images[element].Png.Height};
    }
  }
  dockJson_ = DockJson(report);
}

void StudioFolder::GatherFindings(bool failed) {
  for (auto& findings : findings_) {
    findings.clear();
  }
  otherFindings_.clear();
  files_ = {};
  description_.clear();
  // Each image line's element, by its number, to put findings at their slot.
  std::vector<std::pair<long long, std::size_t>> lineElements;
  skin::ConfigReader reader;
  if (reader.Open(ConfigPath(), ConfigByteLimit)) {
    while (reader.Next()) {
      const skin::ConfigLine& line = reader.Line();
      if (line.Kind == skin::ConfigLine::LineKind::Image) {
        const std::size_t element = skin::ElementIndex(line.Element);
        lineElements.emplace_back(reader.Number(), element);
        if (files_[element].empty()) {
          files_[element] = std::string(line.Value);
        }
      } else if (line.Kind == skin::ConfigLine::LineKind::Description) {
        description_ = std::string(line.Value);
      }
    }
  }
  const std::vector<LintFinding> found = failed ? WatchPageFindings(ConfigPath(), Options())
                                                : LintConfiguration(ConfigPath(), Options());
  for (const LintFinding& finding : found) {
    const StudioFinding shown{finding.Kind, LintLine(configName_, finding)};
    const auto at = std::find_if(lineElements.begin(), lineElements.end(),
                                 [&](const auto& entry) { return entry.first == finding.Line; });
    if (finding.Line > 0 && at != lineElements.end()) {
      findings_[at->second].push_back(shown);
    } else {
      otherFindings_.push_back(shown);
    }
  }
}

std::string StudioFolder::Rebuild() {
  ++version_;
  if (!HasConfiguration()) {
    ReadSkinState();
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  builtStamps_ = Stamps();
  // The staged build, as compile and watch build: the skin goes into place
  // whole, or the old one stays.
  skin::SkinBuild build;
  skin::CompileResult<> compiled = build.Compile(ConfigPath(), SkinPath(), Options());
  if (compiled) {
    if (const platform::Result<void, skin::CommitFailure> committed = build.Commit();
        !committed && committed.error().Skin) {
      compiled = *committed.error().Skin;
    }
  }
  std::optional<skin::CompileFailure> failure;
  if (!compiled) {
    failure = compiled.error();
  }
  built_ = !failure;
  failure_ = failure ? "the skin was not rebuilt; " + DisplayBytes(skinName_) +
                           (platform::NameExists(SkinPath()) ? " is kept" : " is not made yet") +
                           ". Liverypress says \"" + PrintedBytes(failure->Message) + "\""
                     : "";
  GatherFindings(failure.has_value());
  ReadSkinState();
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string ms = StringPrintf(" (%lld ms)", static_cast<long long>(taken.count()));
  if (failure) {
    return TimeText() + " failed, " + DisplayBytes(skinName_) +
           " kept: " + DisplayBytes(configName_) + ": error: Liverypress says \"" +
           PrintedBytes(failure->Message) + "\"" + ms;
  }
  return TimeText() + " built " + DisplayBytes(skinName_) + ms;
}

bool StudioFolder::RebuildIfChanged(std::string* said) {
  if (!HasConfiguration() || Stamps() == builtStamps_) {
    return false;
  }
  *said = Rebuild();
  return true;
}

std::optional<std::string> StudioFolder::ReadConfigurationText(std::string* text) const {
  std::string error;
  if (!ReadFileText(ConfigPath(), ConfigByteLimit, text, &error)) {
    return error;
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::WriteConfiguration(platform::OutputSet& set,
                                                            const std::string& text) {
  platform::Output& output = set.Open(ConfigPath(), platform::Links::Replace);
  if (output.error() || !output.Write(text)) {
    return OutputErrorText(output);
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::BeginUpload(Upload& upload) {
  if (!HasConfiguration()) {
    return std::string("begin a skin first: the folder has no configuration");
  }
  upload.Image =
      &upload.Set.Open(InFolder(StoredImageName(upload.Element)), platform::Links::Replace);
  if (upload.Image->error()) {
    return OutputErrorText(*upload.Image);
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::FinishUpload(Upload& upload) {
  const std::size_t element = skin::ElementIndex(upload.Element);
  const std::string stored = StoredImageName(upload.Element);
  if (upload.WriteFailed) {
    upload.Set.Discard();
    return OutputErrorText(*upload.Image);
  }
  const skin::PngCheckResult check = upload.Check.Finish();
  if (!check.Sound()) {
    upload.Set.Discard();
    // Worded as lint words the image it would be.
    const std::string text = !check.IsPng
                                 ? "the image " + QuotedShowingEdgeSpaces(stored) +
                                       " is not a PNG; the dock draws with alpha, so use PNG images"
                                 : "the image " + QuotedShowingEdgeSpaces(stored) +
                                       " is a damaged PNG: " + check.Problems[0];
    refusedUploads_[element] = StudioFinding{
        LintLevel::Error, LintLine(configName_, LintFinding{0, LintLevel::Error, text})};
    ++version_;
    return "refused, nothing was changed: " + text;
  }
  std::string config;
  if (std::optional<std::string> error = ReadConfigurationText(&config)) {
    upload.Set.Discard();
    return error;
  }
  const std::string edited = WithSetting(config, ConfigSetting{upload.Element}, stored);
  if (edited != config) {
    if (std::optional<std::string> error = WriteConfiguration(upload.Set, edited)) {
      upload.Set.Discard();
      return error;
    }
  }
  if (!upload.Set.Commit()) {
    return OutputErrorText(*upload.Set.failed());
  }
  refusedUploads_[element].reset();
  return std::nullopt;
}

std::optional<std::string> StudioFolder::SetDescription(std::string_view text) {
  if (!HasConfiguration()) {
    return std::string("begin a skin first: the folder has no configuration");
  }
  const ConfigSetting setting{};
  if (std::optional<std::string> refused = RefusedSettingValue(setting, text)) {
    return "the description cannot be set: " + *refused;
  }
  std::string config;
  if (std::optional<std::string> error = ReadConfigurationText(&config)) {
    return error;
  }
  const std::string edited = WithSetting(config, setting, text);
  if (edited == config) {
    return std::nullopt;
  }
  platform::OutputSet set;
  if (std::optional<std::string> error = WriteConfiguration(set, edited)) {
    return error;
  }
  if (!set.Commit()) {
    return OutputErrorText(*set.failed());
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::BeginFromExample() {
  if (HasConfiguration()) {
    return DisplayBytes(configName_) + " is there already";
  }
  const std::vector<std::string> folders = ExampleFolders();
  const platform::Result<ExampleFiles> example = FindExample(folders);
  if (!example) {
    return example.error().Text;
  }
  const std::vector<std::string>& names = example->Names;
  for (const std::string& name : names) {
    if (platform::NameExists(InFolder(name))) {
      return DisplayBytes(name) + " is in the folder already; begin in an empty folder";
    }
  }
  platform::OutputSet set;
  if (const platform::Status copied = CopyExampleInto(*example, folder_, set); !copied) {
    return copied.error().Text;
  }
  if (!set.Commit()) {
    return OutputErrorText(*set.failed());
  }
  if (const platform::Status located = Locate(); !located) {
    return located.error().Text;
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::BeginFromImages() {
  if (HasConfiguration()) {
    return DisplayBytes(configName_) + " is there already";
  }
  platform::Result<std::vector<std::string>> names = ListRegularFiles(folder_);
  if (!names) {
    return names.error().Text;
  }
  const InitPlan plan = PlanInit(std::move(*names), "A new skin");
  if (!plan.Matched) {
    return "no file in the folder is named after an element (LeftBorder.png, left.png, "
           "Recycler-Full.png)";
  }
  platform::OutputSet set;
  platform::Output& output = set.Open(InFolder("skin.txt"), platform::Links::Replace);
  if (output.error() || !output.Write(plan.ConfigText) || !set.Commit()) {
    return OutputErrorText(set.failed() ? *set.failed() : output);
  }
  if (const platform::Status located = Locate(); !located) {
    return located.error().Text;
  }
  return std::nullopt;
}

std::optional<std::string> StudioFolder::ElementImage(std::size_t element) const {
  if (!skinReadable_ || !ranges_[element]) {
    return std::nullopt;
  }
  FileSource source;
  if (!source.Open(SkinPath())) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(ranges_[element]->Size), '\0');
  if (!source.ReadAt(ranges_[element]->Offset,
                     std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

std::string StudioFolder::StateJson() const {
  std::string json = StringPrintf("{\"version\": %llu", static_cast<unsigned long long>(version_));
  json += ", \"folder\": " + JsonString(folder_);
  json += std::string(", \"configured\": ") + (HasConfiguration() ? "true" : "false");
  json += ", \"configuration\": " + JsonString(configName_);
  json += ", \"skin\": " + JsonString(skinName_);
  json += std::string(", \"built\": ") + (built_ ? "true" : "false");
  json += std::string(", \"skinReady\": ") + (skinReadable_ ? "true" : "false");
  json += ", \"failure\": " + JsonString(failure_);
  json += ", \"description\": " + JsonString(description_);
  json += std::string(", \"imagesInFolder\": ") + (imagesInFolder_.empty() ? "false" : "true");
  json += ", \"dock\": " + (dockJson_.empty() ? std::string("null") : dockJson_);
  json += ", \"other\": [";
  for (std::size_t i = 0; i < otherFindings_.size(); ++i) {
    json += (i > 0 ? ", " : "") + FindingJson(otherFindings_[i]);
  }
  json += "], \"elements\": [";
  for (std::size_t element = 0; element < SkinElementCount; ++element) {
    json += element > 0 ? ", {" : "{";
    json += "\"name\": " + JsonString(skin::SkinElementNames[element]);
    json += ", \"role\": " + JsonString(Roles[element]);
    json += ", \"exampleSize\": " + JsonString(exampleSizes_[element]);
    json += ", \"file\": " + JsonString(files_[element]);
    json +=
        ", \"size\": " +
        JsonString(ranges_[element] ? SizeText(sizes_[element].first, sizes_[element].second) : "");
    json += ", \"findings\": [";
    bool first = true;
    if (refusedUploads_[element]) {
      json += FindingJson(*refusedUploads_[element]);
      first = false;
    }
    for (const StudioFinding& finding : findings_[element]) {
      json += (first ? "" : ", ") + FindingJson(finding);
      first = false;
    }
    json += "]}";
  }
  return json + "]}";
}

}  // namespace kit
