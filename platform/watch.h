// Changes to a few files, however they are saved: written in place, or
// written under another name and renamed over them. Their folders are
// watched through the system's notification (FolderWatch) where it has one;
// where not, the files' stamps are compared every PollMilliseconds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform {

class ChangeWatcher {
 public:
  static constexpr int PollMilliseconds = 500;
  enum class Method { Notification, Polling };

  // With Method::Polling, notification is never tried.
  explicit ChangeWatcher(Method method = Method::Notification) : method_(method) {}

  // Watches `files` from now on, in place of those watched before: a file
  // that does not exist yet is watched for its making. Changes that came
  // before this call are forgotten. Notification is started again when the
  // folders differ or one was lost.
  void Watch(const std::vector<std::string>& files);
  // Waits up to `milliseconds` (negative: without limit) for a change to a
  // watched file, or for a stop request (see CatchStopRequests). Failed
  // when the notification failed: the files are polled from then on, as
  // PollingReason says, and Wait can be called again.
  WaitOutcome Wait(int milliseconds);
  // Empty while notification serves; else why the files are polled.
  const std::string& PollingReason() const { return pollingReason_; }

 private:
  struct Entry {
    std::size_t Folder = 0;  // FolderWatch's number
    std::string Name;
  };
  // Forgets the changes that came before; false when a folder went meanwhile.
  bool DropPendingChanges();
  // Gives up notification after FolderWatch failed: the files are polled.
  void LoseNotification();
  bool StartNotification(const std::vector<std::string>& folders);
  // Gives each watched name its folder's number.
  void NameEntries();
  bool StampsChanged();
  bool Concerns(const FolderChange& change) const;

  Method method_;
  std::vector<std::string> files_;
  std::vector<FileStamp> stamps_;
  std::vector<std::string> folders_;                        // those notification was started for
  std::vector<std::size_t> numbers_;                        // FolderWatch's number of each
  std::vector<std::pair<std::string, std::string>> names_;  // each file's folder and name
  std::vector<Entry> entries_;
  std::optional<FolderWatch> notification_;
  std::string pollingReason_;
  std::string notificationLost_;  // why notification failed once it served, if it did
};

// The folder part of `path`, where its entry is watched: "." for a bare
// name, the root or a drive's folder ("/", "C:\", "C:") kept whole; and
// the name in that folder.
std::pair<std::string, std::string> FolderAndName(const std::string& path);

}  // namespace platform
