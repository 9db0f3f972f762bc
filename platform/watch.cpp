#include "platform/watch.h"

#include <algorithm>
#include <chrono>

namespace platform {
namespace {

// Only A to Z are folded; the bytes of a UTF-8 sequence stay as they are, so accented capitals
// differ from their small letters.
char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two names of entries in one folder name the same entry.
bool SameEntryName(const std::string& a, const std::string& b) {
  if (!FoldsNameCase) {
    return a == b;
  }
  // The sizes come first: std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

}  // namespace

// In "skins/a.png" the separator is at 5, giving "skins" and "a.png". In "C:\a.png" it is at 2
// behind a colon, so the folder is "C:\". A path that ends in a separator gives an empty name,
// which Watch skips.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const std::size_t end = path.find_last_of(FolderPartEnds);
  if (end == std::string::npos) {
    return {".", path};
  }
  // The root ("/"), a drive's root ("C:\") and a drive's folder ("C:")
  // keep their last byte; another folder loses its separator.
  const bool keepEnd = end == 0 || path[end] == ':' || (end == 2 && path[1] == ':');
  return {path.substr(0, keepEnd ? end + 1 : end), path.substr(end + 1)};
}

void ChangeWatcher::Watch(const std::vector<std::string>& files) {
  files_ = files;
  stamps_.clear();
  names_.clear();
  std::vector<std::string> folders;
  for (const std::string& file : files_) {
    stamps_.push_back(StampOf(file));
    // A link's own folder sees the link replaced; its target's, the target.
    for (const std::string& name : {file, FinalTarget(file)}) {
      std::pair<std::string, std::string> entry = FolderAndName(name);
      if (entry.second.empty() || std::find(names_.begin(), names_.end(), entry) != names_.end()) {
        continue;
      }
      if (std::find(folders.begin(), folders.end(), entry.first) == folders.end()) {
        folders.push_back(entry.first);
      }
      names_.push_back(std::move(entry));
    }
  }
  if (method_ == Method::Polling) {
    pollingReason_ = "polling was asked for";
    return;
  }
  if (notification_ && folders == folders_ && DropPendingChanges()) {
    NameEntries();
    return;
  }
  // Notification that failed once it served is not tried again: it would
  // most likely fail again, at each change.
  if (!notificationLost_.empty()) {
    pollingReason_ = notificationLost_;
    return;
  }
  if (StartNotification(folders)) {
    NameEntries();
  }
}

bool ChangeWatcher::DropPendingChanges() {
  std::vector<FolderChange> changes;
  WaitOutcome outcome;
  while ((outcome = notification_->Wait(0, changes)) == WaitOutcome::Changes) {
    for (const FolderChange& change : changes) {
      if (change.FolderGone) {
        return false;
      }
    }
    changes.clear();
  }
  if (outcome == WaitOutcome::Failed) {
    LoseNotification();
    return false;
  }
  return true;
}

void ChangeWatcher::LoseNotification() {
  notificationLost_ = "cannot read the changes of the folders: " + notification_->Failure().Text;
  pollingReason_ = notificationLost_;
  notification_.reset();
  folders_.clear();
}

bool ChangeWatcher::StartNotification(const std::vector<std::string>& folders) {
  // Dropped first, so that a failure below leaves none and Wait polls all the files, not just
  // those in the folder that failed.
  notification_.reset();
  folders_.clear();
  numbers_.clear();
  FolderWatch watch;
  for (const std::string& folder : folders) {
    const Result<std::size_t> number = watch.Add(folder);
    if (!number) {
      numbers_.clear();
      pollingReason_ = "cannot watch the folder " + folder + ": " + number.error().Text;
      return false;
    }
    // Kept by position in `folders`: two spellings of one folder may get the same number.
    numbers_.push_back(*number);
  }
  notification_ = std::move(watch);
  folders_ = folders;
  pollingReason_.clear();
  return true;
}

void ChangeWatcher::NameEntries() {
  entries_.clear();
  for (const auto& [folder, name] : names_) {
    // The search finds its folder: Watch put every folder of names_ into the list that folders_
    // now equals.
    const std::size_t at = std::find(folders_.begin(), folders_.end(), folder) - folders_.begin();
    entries_.push_back({numbers_[at], name});
  }
}

// Goes through all the files without stopping at the first difference, so that several changes
// between two polls are reported once.
bool ChangeWatcher::StampsChanged() {
  bool changed = false;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const FileStamp now = StampOf(files_[i]);
    if (!(now == stamps_[i])) {
      stamps_[i] = now;
      changed = true;
    }
  }
  return changed;
}

bool ChangeWatcher::Concerns(const FolderChange& change) const {
  return std::any_of(entries_.begin(), entries_.end(), [&change](const Entry& entry) {
    // A notice without a name may be about any entry of its folder, so it counts for each one
    // watched there.
    return entry.Folder == change.Folder &&
           (change.Name.empty() || SameEntryName(entry.Name, change.Name));
  });
}

WaitOutcome ChangeWatcher::Wait(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> deadline =
      milliseconds < 0 ? std::nullopt
                       : std::optional(Clock::now() + std::chrono::milliseconds(milliseconds));
  const auto left = [&deadline]() -> int {
    if (!deadline) {
      return -1;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(rest.count(), 0));
  };
  while (true) {
    const int rest = left();
    if (!notification_) {
      if (WaitForStopRequest(rest < 0 ? PollMilliseconds : std::min(rest, PollMilliseconds))) {
        return WaitOutcome::StopRequested;
      }
      if (StampsChanged()) {
        return WaitOutcome::Changes;
      }
    } else {
      std::vector<FolderChange> changes;
      const WaitOutcome outcome = notification_->Wait(rest, changes);
      if (outcome == WaitOutcome::StopRequested) {
        return outcome;
      }
      if (outcome == WaitOutcome::Failed) {
        LoseNotification();
        return outcome;
      }
      bool concerned = false;
      for (const FolderChange& change : changes) {
        if (change.FolderGone) {
          // Watched again at the next Watch, or polled if it cannot be.
          folders_.clear();
        }
        concerned = concerned || change.FolderGone || Concerns(change);
      }
      if (concerned) {
        return WaitOutcome::Changes;
      }
    }
    if (deadline && Clock::now() >= *deadline) {
      return WaitOutcome::TimedOut;
    }
  }
}

}  // namespace platform
