#include "linux/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>

#include "linux/system/paths.h"
#include "linux/system/unique_fd.h"

namespace dorvane {
namespace {

class FdFile : public WritableFile {
 public:
  FdFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  bool Write(std::string_view data, std::string* error) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_.get(), data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // nothing written at all would loop for ever
        SetSystemError(error, "write", path_, n < 0 ? errno : EIO);
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  UniqueFd fd_;
  std::string path_;  // as the guest names it, for errors
};

// Fails once more than `limit` bytes arrived: a file that grows while it is read costs at most the limit
// and one byte. SIZE_MAX is no limit.
bool ReadAll(int fd, size_t limit, std::string* out) {
  char buf[65536];
  for (;;) {
    size_t room = limit - out->size();  // room + 1 would overflow when there is no limit
    ssize_t n = ::read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > limit) return false;
  }
}

}  // namespace

std::string SystemReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

std::string SystemError(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + SystemReason(err);
}

void SetSystemError(std::string* error, const std::string& op, const std::string& path, int err) {
  if (error) *error = SystemError(op, path, err);
}

PathStatus StatHostPath(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) return PathStatus::kExists;
  return errno == ENOENT ? PathStatus::kMissing : PathStatus::kOtherError;
}

PathNode HostNode(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    return errno == ENOENT ? PathNode::Of(PathNode::kMissing) : PathNode::Failed(errno);
  }
  if (S_ISDIR(st.st_mode)) return PathNode::Of(PathNode::kDirectory);
  if (!S_ISLNK(st.st_mode)) return PathNode::Of(PathNode::kFile);
  char buf[PATH_MAX];
  ssize_t n = ::readlink(host.c_str(), buf, sizeof buf);
  if (n < 0) return PathNode::Failed(errno);
  return PathNode::Link(std::string(buf, static_cast<size_t>(n)));
}

bool IsRegularHostFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ReadWholeRegularHostFile(const std::string& host, std::string* content, unsigned* mode) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // Not waiting, should the file have been swapped for a FIFO since.
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno;
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  std::string data;
  if (!ReadAll(fd.get(), SIZE_MAX, &data)) return errno != 0 ? errno : EIO;
  *content = std::move(data);
  *mode = st.st_mode & 07777;
  return 0;
}

bool ReadHostFile(const std::string& host, const std::string& path, std::string* content, std::string* error) {
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    SetSystemError(error, "open", path, errno);
    return false;
  }
  std::string data;
  if (!ReadAll(fd.get(), SIZE_MAX, &data)) {
    SetSystemError(error, "read", path, errno);
    return false;
  }
  *content = std::move(data);
  return true;
}

bool ReadRegularHostFile(const std::string& host, size_t limit, std::string* content) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer that may never come.
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uintmax_t>(st.st_size) > limit) {
    return false;
  }
  std::string data;
  if (!ReadAll(fd.get(), limit, &data)) return false;
  *content = std::move(data);
  return true;
}

std::unique_ptr<WritableFile> OpenHostFileForWrite(const std::string& host, const std::string& path, OpenMode how,
                                                   unsigned mode, std::string* error) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (how == OpenMode::kTruncate) flags |= O_TRUNC;
  if (how == OpenMode::kExclusive) flags |= O_EXCL;
  UniqueFd fd(::open(host.c_str(), flags, static_cast<mode_t>(mode)));
  if (!fd) {
    SetSystemError(error, "open", path, errno);
    return nullptr;
  }
  return std::make_unique<FdFile>(std::move(fd), path);
}

namespace {

constexpr const char* kSecurityLabel = "security.selinux";

// The security label of the regular file `host` (never of a link in its place); nothing when it has
// none or its file system keeps none.
std::optional<std::string> LabelOf(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Asked for its size first: a label with many categories outgrows any fixed buffer.
  ssize_t size = ::lgetxattr(host.c_str(), kSecurityLabel, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string label(static_cast<size_t>(size), '\0');
  size = ::lgetxattr(host.c_str(), kSecurityLabel, label.data(), label.size());
  if (size <= 0) return std::nullopt;  // changed in between: as if it had none
  label.resize(static_cast<size_t>(size));
  return label;
}

// Writes `content` to a new file beside `host`, gives it `mode` (and, when `owner` is given, that file's
// owner) and the security label of the file it replaces, and renames it over `host`, so no reader ever
// sees half of it.
bool RenameNewFileOver(const std::string& host, const std::string& path, std::string_view content, unsigned mode,
                       const struct stat* owner, std::string* error) {
  // One new-file name per file: a write cut short by a kill leaves at most this one, and the next
  // write of the same file removes it and starts afresh. Mode 0600 from the start, whatever the umask.
  // The name is almost always free, so it is only removed when the exclusive create finds it taken.
  std::string temp = ParentOf(host) + "/.dorvane." + host.substr(host.rfind('/') + 1);
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd fd(::open(temp.c_str(), kCreate, 0600));
  if (!fd && errno == EEXIST) {
    ::unlink(temp.c_str());
    fd.Reset(::open(temp.c_str(), kCreate, 0600));
  }
  if (!fd) {
    SetSystemError(error, "create", path, errno);
    return false;
  }
  int raw = fd.get();
  FdFile file(std::move(fd), path);
  bool ok = file.Write(content, nullptr);
  int err = errno;
  if (ok) {
    // The owner first: a change of owner clears the set-user and set-group bits the mode may carry.
    ok = (owner == nullptr || ::fchown(raw, owner->st_uid, owner->st_gid) == 0) &&
         ::fchmod(raw, static_cast<mode_t>(mode)) == 0;
    err = errno;
  }
  // Left alone, the new file would carry its folder's label, and confined programs that manage the old
  // one (the host-name daemon with /etc/hostname) could be denied it. Relabelled last, when this process
  // needs nothing of it but the sync; a label the system refuses costs only the label, and the file
  // still goes in.
  if (ok) {
    if (std::optional<std::string> label = LabelOf(host)) {
      ::fsetxattr(raw, kSecurityLabel, label->data(), label->size(), 0);
    }
  }
  if (ok) {
    ok = ::fsync(raw) == 0;
    err = errno;
  }
  if (ok) {
    ok = ::rename(temp.c_str(), host.c_str()) == 0;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    SetSystemError(error, "write", path, err);
    return false;
  }
  // Make the rename itself durable.
  UniqueFd dir(::open(ParentOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return true;
}

}  // namespace

bool ReplaceHostFile(const std::string& host, const std::string& path, std::string_view content,
                     std::string* error) {
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) return RenameNewFileOver(host, path, content, st.st_mode & 07777, &st, error);
  return RenameNewFileOver(host, path, content, 0644, nullptr, error);
}

bool InstallHostFile(const std::string& host, const std::string& path, std::string_view content, unsigned mode,
                     std::string* error) {
  return RenameNewFileOver(host, path, content, mode, nullptr, error);
}

bool RemoveHostPath(const std::string& host, const std::string& path, std::string* error) {
  if (::unlink(host.c_str()) == 0) return true;
  int err = errno;
  // Like rm without -r: an empty directory goes too.
  if (err == EISDIR || err == EPERM) {
    if (::rmdir(host.c_str()) == 0) return true;
  }
  SetSystemError(error, "remove", path, err);
  return false;
}

bool ChmodHostPath(const std::string& host, const std::string& path, unsigned mode, std::string* error) {
  if (::chmod(host.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  SetSystemError(error, "chmod", path, errno);
  return false;
}

bool SymlinkHostPath(const std::string& target, const std::string& host, const std::string& path,
                     std::string* error) {
  if (::symlink(target.c_str(), host.c_str()) == 0) return true;
  SetSystemError(error, "symlink", path, errno);
  return false;
}

bool ProbeHostDevice(const std::string& host) {
  return static_cast<bool>(UniqueFd(::open(host.c_str(), O_RDONLY | O_CLOEXEC)));
}

bool MakeHostDirectory(const std::string& host, const std::string& path, unsigned mode, std::string* error) {
  if (::mkdir(host.c_str(), static_cast<mode_t>(mode)) != 0) {
    SetSystemError(error, "mkdir", path, errno);
    return false;
  }
  // The umask only ever narrows the mode, so the folder is never wider than asked for in between.
  return ChmodHostPath(host, path, mode, error);
}

bool ListHostDirectory(const std::string& host, std::vector<std::string>* names) {
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> found;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") found.emplace_back(name);
  }
  bool complete = errno == 0;
  ::closedir(dir);
  if (!complete) return false;
  std::sort(found.begin(), found.end());
  *names = std::move(found);
  return true;
}

}  // namespace dorvane
