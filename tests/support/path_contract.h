// The tables of paths and file operations that every System must answer as the kernel does in a process
// whose root (chroot) and working directory are the guest's root: links and ".." that try to lead out,
// absolute and relative paths, links to nothing, links that go round and chains of links as long as the
// kernel follows and one longer; and every operation of the seam that makes, replaces, removes or lists,
// on each kind of thing that can stand in its place. Each System's test plants the same tree, asks its
// System, and compares with what the kernel says in that root.
#ifndef DORVANE_TESTS_SUPPORT_PATH_CONTRACT_H_
#define DORVANE_TESTS_SUPPORT_PATH_CONTRACT_H_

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

// What a System makes of a path: its status, where it resolves to and, when it reads as a file, its text.
struct PathAnswer {
  PathStatus status = PathStatus::kMissing;
  std::string resolved;  // every link resolved, as ResolvePath (realpath) gives it; empty when that fails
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

// One operation of the seam that changes or lists files, on the table's tree.
struct WriteCase {
  const char* name;
  // What the operation says: "done", the error it gives, or the names it lists ("lists a b") or "fails".
  std::function<std::string(System&)> run;
  const char* outcome;  // what it says on the machine
};
const std::vector<WriteCase>& WriteCases();

// What an operation said, and the tree after it: every path under the root, walked through folders but
// not through links, with its answer.
struct WriteAnswer {
  std::string outcome;
  std::string tree;
  bool operator==(const WriteAnswer&) const = default;
};
void PrintTo(const WriteAnswer& answer, std::ostream* os);

WriteAnswer AnswerWrite(System& system, const WriteCase& c);

// The kernel's answers to every operation of the table: each run by the real System in a process rooted
// in a fresh tree of its own, planted in a new folder inside `parent`. Throws as AnswersInRoot does.
std::vector<WriteAnswer> KernelWriteAnswers(const std::string& parent);

}  // namespace dorvane

#endif  // DORVANE_TESTS_SUPPORT_PATH_CONTRACT_H_
