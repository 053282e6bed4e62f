// The file operations every System shares. Each takes the host path its caller has already resolved, in
// its own way, and the guest's name for it, which is what error texts show.
#ifndef DORVANE_LINUX_SYSTEM_FILES_H_
#define DORVANE_LINUX_SYSTEM_FILES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/system/paths.h"
#include "linux/system/system.h"

namespace dorvane {

// The system's text for `err`, in lower case: "no such file or directory".
std::string SystemReason(int err);
// "op path: reason".
std::string SystemError(const std::string& op, const std::string& path, int err);
// Fills `error`, when given, with SystemError.
void SetSystemError(std::string* error, const std::string& op, const std::string& path, int err);

PathStatus StatHostPath(const std::string& host);
// What `host` is, as lstat tells it, with a link's text: the one look at a node that every System's
// resolver of guest paths is built on.
PathNode HostNode(const std::string& host);
// True when `host`, links followed, is a regular file.
bool IsRegularHostFile(const std::string& host);
// The whole text and permission bits of the regular file `host`, links followed: 0, or the system's
// error number, EISDIR for a folder and EINVAL for anything else that is no regular file (which is never
// opened, so a device or a FIFO is not touched).
int ReadWholeRegularHostFile(const std::string& host, std::string* content, unsigned* mode);
bool ReadHostFile(const std::string& host, const std::string& path, std::string* content, std::string* error);
// A regular file of at most `limit` bytes; the open never waits, so anything else fails at once.
bool ReadRegularHostFile(const std::string& host, size_t limit, std::string* content);
std::unique_ptr<WritableFile> OpenHostFileForWrite(const std::string& host, const std::string& path, OpenMode how,
                                                   unsigned mode, std::string* error);
// `host` names the file itself, never a link to it: the new file is renamed over whatever stands there.
// The new file has one name per file, so what a write cut short left is replaced by the next write.
bool ReplaceHostFile(const std::string& host, const std::string& path, std::string_view content,
                     std::string* error);
// `host` is replaced whatever stands there, a link included; the new file has exactly `mode`.
bool InstallHostFile(const std::string& host, const std::string& path, std::string_view content, unsigned mode,
                     std::string* error);
bool RemoveHostPath(const std::string& host, const std::string& path, std::string* error);
bool ChmodHostPath(const std::string& host, const std::string& path, unsigned mode, std::string* error);
bool SymlinkHostPath(const std::string& target, const std::string& host, const std::string& path,
                     std::string* error);
bool ProbeHostDevice(const std::string& host);
bool MakeHostDirectory(const std::string& host, const std::string& path, unsigned mode, std::string* error);
bool ListHostDirectory(const std::string& host, std::vector<std::string>* names);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_FILES_H_
