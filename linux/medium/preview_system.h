// A System for a guest that exists only in memory. The guest's files come from a built-in tree or,
// read-only, from a folder on this machine (such as a mounted image); every write stays in memory;
// programs are recorded, never started; sleeps advance a virtual clock. Nothing on the machine changes.
#ifndef DORVANE_LINUX_MEDIUM_PREVIEW_SYSTEM_H_
#define DORVANE_LINUX_MEDIUM_PREVIEW_SYSTEM_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "linux/medium/guest.h"
#include "linux/system/paths.h"
#include "linux/system/system.h"

namespace dorvane {

// One thing the agent did, in order.
struct GuestEvent {
  enum Kind { kRun, kSleep, kWrite, kRemove, kChmod, kSymlink, kMakeDirectory, kRequest };
  Kind kind;
  ProgramCall call;   // kRun; kRequest: "sethostname", "umount" or "eject" with its name, path or drive
  int seconds = 0;    // kSleep
  std::string path;   // the file of kWrite, kRemove, kChmod, kSymlink, kMakeDirectory, as the agent named it
  std::string target; // kSymlink: the link's text; kWrite: the file written, when a link led elsewhere
  unsigned mode = 0;  // kChmod, kMakeDirectory; kWrite: the mode a new file is created with
};

// Thrown by Sleep once the virtual clock passes the budget, and by Exit: the pass has left its path.
struct PreviewStopped {
  std::string why;
};

class PreviewSystem : public System {
 public:
  // Files from `tree`; or, when `hostRoot` is not empty, read-only from that folder (programs are then
  // looked up in its usual program folders).
  PreviewSystem(GuestTree tree, std::string hostRoot);

  // Set-up: a file that the guest has for this preview only (the medium's record).
  void Place(const std::string& path, std::string content);
  // A path the guest must not have, whatever the tree says (the token file).
  void Hide(const std::string& path);

  std::vector<GuestEvent> events;
  std::vector<Interface> interfaces;
  std::string executablePath;  // where the agent runs from
  int64_t clock = 0;
  int64_t sleepBudget = 3600;
  int enumerations = 0;
  // The umask the agent runs under on the guest, 022 as every init system it registers with gives it:
  // a file it creates gets the mode it asks for less these bits.
  unsigned umask = 022;
  // Folders of the guest (resolved paths) on a file system that is read-only while the agent runs, as an
  // image-mode guest's /opt and /usr are: every write below them fails.
  std::set<std::string> readOnly;

  // A regular file of at most `limit` bytes: the size decides, since the preview holds no other kind.
  bool ReadRegularFile(const std::string& path, size_t limit, std::string* content) override;

  // The guest's file as it stood before the preview; nothing when it had none (or it was unreadable).
  std::optional<std::string> Original(const std::string& path);
  // The file as the preview left it; nothing when missing.
  std::optional<std::string> Current(const std::string& path);
  std::optional<unsigned> CurrentMode(const std::string& path);
  // The text of the link the preview made at `path`; nothing when it made none there.
  std::optional<std::string> CurrentLink(const std::string& path);
  // Paths written, linked, removed or changed in mode, in the order first touched.
  const std::vector<std::string>& Touched() const { return touched_; }

  PathStatus Stat(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* content, std::string* error) override;
  std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                             std::string* error) override;
  bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) override;
  bool InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) override;
  bool Remove(const std::string& path, std::string* error) override;
  bool Chmod(const std::string& path, unsigned mode, std::string* error) override;
  bool Symlink(const std::string& target, const std::string& link, std::string* error) override;
  bool MakeDirectory(const std::string& path, unsigned mode, std::string* error) override;
  bool ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  bool ProbeDevice(const std::string& path) override;
  std::string ResolvePath(const std::string& path) override;
  bool ExecutablePath(std::string* path, std::string* error) override;
  std::string StartedAs() override { return executablePath; }
  int ParentProcessId() override { return 1; }
  std::optional<std::string> FindProgram(const std::string& name) override;
  std::string LocalTimestamp() override { return "2026/01/01 00:00:00"; }
  ProgramResult RunProgram(const ProgramCall& call) override;
  bool SetRunningHostName(const std::string& name, std::string* error) override;
  bool Unmount(const std::string& path, std::string* error) override;
  void EjectDrive(const std::string& device) override;
  void Sleep(int seconds) override;
  bool ListInterfaces(std::vector<Interface>* list) override;
  void BlockTerminationSignals() override {}
  int WaitForTerminationSignal() override;
  [[noreturn]] void Exit(int status) override;

 private:
  struct Entry {
    std::optional<std::string> content;  // nothing: removed, unless it is a link
    unsigned mode = 0644;
    std::optional<std::string> link;  // a symbolic link with this text
    bool Present() const { return content || link; }
  };
  // The guest's own file: nothing when missing; `status` tells a missing one from an unreadable one.
  std::optional<GuestFile> Base(const std::string& path, PathStatus* status);
  bool IsDirectory(const std::string& path);
  // Makes every folder above `path` one of the guest's.
  void AddParents(const std::string& path);
  Entry* Overlay(const std::string& path);
  // What the guest has at a resolved path, as lstat would tell: the preview's own files first, then the
  // guest's.
  PathNode Node(const std::string& path);
  // The guest's path with the guest's symbolic links and ".." resolved inside the guest's root.
  RootedPath Resolve(const std::string& path, Follow follow = Follow::kAll);
  // Where a resolved path of the guest's lies on this machine, when the guest is a folder.
  std::string HostFile(const std::string& path);
  // `given` resolved with `follow` for an operation on its last part: false, with "op given: reason" in
  // `error`, where the kernel would stop on the way (a missing folder, a file, a loop of links); else true
  // with where the operation acts, and whether something stands there (`place->error` 0) or not (ENOENT).
  bool Reach(const std::string& given, Follow follow, const char* op, std::string* error, RootedPath* place);
  // True, with "op given: read-only file system" in `error`, when the resolved `path` lies in a folder of
  // readOnly.
  bool ReadOnly(const std::string& path, const char* op, const std::string& given, std::string* error) const;
  void Touch(const std::string& path);
  void Request(const std::string& what, const std::string& arg);
  void PutFile(const std::string& given, const std::string& path, std::string_view content, unsigned mode);
  friend class PreviewFile;

  GuestTree tree_;
  std::string hostRoot_;
  std::map<std::string, Entry> overlay_;
  std::set<std::string> hidden_;
  std::vector<std::string> touched_;
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_PREVIEW_SYSTEM_H_
