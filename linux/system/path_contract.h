// One table of paths that every System must resolve as the kernel does in a process whose root
// (chroot) and working directory are the guest's root: links and ".." that try to lead out, absolute
// and relative paths, links to nothing and links that go round. Each System's test plants the same
// tree, asks its System, and compares with what the kernel says in that root.
#ifndef DORVANE_LINUX_SYSTEM_PATH_CONTRACT_H_
#define DORVANE_LINUX_SYSTEM_PATH_CONTRACT_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/system/system.h"

namespace dorvane {

struct PathCase {
  const char* path;
  PathStatus status;  // what Stat says, the kernel's answer
};

// The table, every row in the tree PlantPathTree makes.
const std::vector<PathCase>& PathCases();

// Makes the table's tree in an empty folder of this machine: files whose texts tell them apart, a
// folder, and links to files, to folders, to nothing, round in a loop and out of the root.
void PlantPathTree(const std::string& hostRoot);

// What a System makes of a path: its status and, when it reads as a file, its text.
struct PathAnswer {
  PathStatus status = PathStatus::kMissing;
  std::optional<std::string> content;
  bool operator==(const PathAnswer&) const = default;
};
void PrintTo(const PathAnswer& answer, std::ostream* os);

PathAnswer AskSystem(System& system, const std::string& path);

// The answers for every row of the table, asked in a child process whose root and working directory
// are `hostRoot` (in a user namespace of its own when not run as root). With `useRealSystem` the
// answers are the real System's; without, the kernel's own (stat(2) and read(2)). Throws when no
// such process could be made.
std::vector<PathAnswer> AnswersInRoot(const std::string& hostRoot, bool useRealSystem);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_PATH_CONTRACT_H_
