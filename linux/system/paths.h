// Plain helpers on the paths the agent names; none of them touches the file system.
#ifndef DORVANE_LINUX_SYSTEM_PATHS_H_
#define DORVANE_LINUX_SYSTEM_PATHS_H_

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane {

// As many symbolic links as the kernel follows in one path before it gives up with ELOOP.
inline constexpr int kMaxLinks = 40;

// The folder that holds `path`, as dirname(1) names it: "." for a name without a "/", "/" for a name
// at the top.
std::string ParentOf(const std::string& path);

// The parts of a path between slashes, empty ones left out.
std::deque<std::string> PathParts(std::string_view path);

// "/" and the parts joined by "/" after it.
std::string JoinParts(const std::vector<std::string>& parts);

// What one path stands for, as lstat tells it.
struct PathNode {
  enum Kind { kMissing, kDirectory, kLink, kFile, kFailed };
  Kind kind = kMissing;
  std::string target;  // kLink: the link's text
  int error = 0;       // kFailed: the system's error number

  static PathNode Of(Kind kind) { return {kind, "", 0}; }
  static PathNode Link(std::string target) { return {kLink, std::move(target), 0}; }
  static PathNode Failed(int error) { return {kFailed, "", error}; }
};

// Which symbolic links a resolution follows.
enum class Follow {
  kAll,         // every one, the last part's included (stat, open)
  kAllButLast,  // all but one in the last part's place (lstat, unlink, symlink, rename onto)
};

// A path resolved inside a root.
struct RootedPath {
  // Links and ".." resolved as far as the path exists, from the root; what could not be resolved
  // follows as written, since the system stops at its first part and never reaches the rest.
  std::string path;
  int error = 0;                             // 0: the path is there; else the kernel's reason it is not
  PathNode::Kind kind = PathNode::kMissing;  // what the path is, when it is there
};

// Resolves `path` the way the kernel walks it in a process whose root (chroot) and working directory
// are one folder: a relative path starts at the root, ".." at the root stays there, a link's absolute
// target starts again at the root, a part before a "/" must be a directory, and more than kMaxLinks
// links fail with ELOOP. `lookup` tells what each path on the way is; it gets only paths already
// resolved, absolute and without "." or "..", and only their last part is left to look at.
RootedPath ResolveInRoot(std::string_view path, Follow follow, const std::function<PathNode(const std::string&)>& lookup);

// The search path a guest's services usually get.
inline constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The paths a program's name stands for, in the order of `searchPath`; an empty entry is the working
// directory. A name with a "/" is its own one path.
std::vector<std::string> SearchCandidates(const std::string& program, std::string_view searchPath);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_PATHS_H_
