/*
 * Checks path handling against the kernel's own: it plants a small tree of files and links, and
 * holds a table of paths and a table of writes with the answers expected for them. The kernel's
 * side is asked in a forked child whose root is the planted tree; the child sends its answers
 * through a pipe as text, and the parent decodes them in table order. Any System can be asked the
 * same questions from within the calling process. The tree has to be planted before a question is
 * asked, and a child that fails ends in an exception, not in an answer.
 */
#include "tests/support/path_contract.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "linux/system/paths.h"
#include "linux/system/real_system.h"
#include "linux/system/unique_fd.h"

namespace dorvane {
namespace {

using P = PathStatus;

// Asks three separate questions by system call, so a path may exist and resolve and still have no
// content. Paths are taken from the calling process's root, which is why AnswersInRoot runs this
// in the rooted child.
PathAnswer AskKernel(const std::string& path) {
  PathAnswer answer;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    answer.status = P::kExists;
  } else {
    // Just ENOENT counts as missing. "/missing/.." fails with ENOENT, but "/file/.." with ENOTDIR
    // and "/loop-a" with ELOOP, and those two are other errors.
    answer.status = errno == ENOENT ? P::kMissing : P::kOtherError;
  }
  char resolved[PATH_MAX];
  // When realpath fails, `resolved` stays empty, which PrintTo shows as "does not resolve".
  if (::realpath(path.c_str(), resolved) != nullptr) answer.resolved = resolved;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return answer;
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  // Zero is the end of the file. A folder opens for reading, but its read fails with -1, so its
  // content stays unset, while an empty file gets an empty text.
  if (n == 0) answer.content = text;
  return answer;
}

// Runs in the child of InRoot. A pipe may take less than was offered, so the rest is offered
// again.
void WriteAll(int fd, const std::string& data) {
  std::string_view left = data;
  while (!left.empty()) {
    ssize_t n = ::write(fd, left.data(), left.size());
    // `_exit` skips the exit handlers and stream buffers the child copied from the test process;
    // InRoot sees the non-zero status and throws.
    if (n <= 0) ::_exit(3);
    left.remove_prefix(static_cast<size_t>(n));
  }
}

// A text and its length before it, so that any bytes pass.
void EncodeText(const std::string& text, std::string* out) { *out += std::to_string(text.size()) + " " + text; }

// Reads one text written by EncodeText at `*at` and moves `*at` just past it. For "5 /file+4
// top\n" from 0: the space is at 1, the length is 5, the text is "/file", and `*at` becomes 1 + 1
// + 5 = 7, the place of the "+".
std::string DecodeText(const std::string& data, size_t* at) {
  size_t space = data.find(' ', *at);
  if (space == std::string::npos) throw std::runtime_error("garbled answers");
  size_t length = std::stoul(data.substr(*at, space - *at));
  std::string text = data.substr(space + 1, length);
  *at = space + 1 + length;
  return text;
}

// Each answer: the status's number, where it resolves to, then "-" or its text.
std::string Encode(const PathAnswer& answer) {
  // For "/file", which resolves to itself and holds "top\n", the status number is followed by " 5
  // /file+4 top\n"; for "/dir", a folder, by " 4 /dir-".
  std::string out = std::to_string(static_cast<int>(answer.status)) + " ";
  EncodeText(answer.resolved, &out);
  if (!answer.content) return out + "-";
  out += "+";
  EncodeText(*answer.content, &out);
  return out;
}

// The answers stand back to back without a separator, since each part tells where it ends. Decode
// must read the fields in just the order Encode writes them.
std::vector<PathAnswer> Decode(const std::string& data) {
  std::vector<PathAnswer> answers;
  size_t at = 0;
  while (at < data.size()) {
    size_t space = data.find(' ', at);
    if (space == std::string::npos) throw std::runtime_error("garbled answers");
    PathAnswer answer;
    answer.status = static_cast<PathStatus>(std::stoi(data.substr(at, space - at)));
    at = space + 1;
    answer.resolved = DecodeText(data, &at);
    // The marker keeps an empty file, "+0 ", apart from a path that could not be read, "-".
    if (data.compare(at, 1, "+") == 0) {
      ++at;
      answer.content = DecodeText(data, &at);
    } else {
      ++at;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// Runs `work` in a child process whose root and working directory are `hostRoot` and gives back what
// it returned.
std::string InRoot(const std::string& hostRoot, const std::function<std::string()>& work) {
  // The work needs a process of its own because chroot changes the root of the whole process, and
  // the test has to keep its own root.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  UniqueFd read(fds[0]), write(fds[1]);
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The child gives up its copy of the reading end, so that the parent holds the last one.
    read.Reset();
    // chroot takes a privilege that an ordinary user lacks; a new user namespace grants it within
    // itself. The kernel refuses this to a process with several threads, but a forked child has
    // just one.
    if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0) ::_exit(2);
    // chroot leaves the working directory where it was. Without the chdir, relative cases such as
    // "file" would start outside the new root.
    if (::chroot(hostRoot.c_str()) != 0 || ::chdir("/") != 0) ::_exit(2);
    // The pipe was opened before the chroot and still works after it, so the answers can leave the
    // root.
    WriteAll(write.get(), work());
    ::_exit(0);
  }
  // The parent must close its own writing end first; while it is open, the read below would never
  // see the end of the data.
  write.Reset();
  std::string data;
  char buf[4096];
  ssize_t n;
  // Reads to the end before waiting for the child. The other way round, answers larger than the
  // pipe holds would block the child in its write and the parent in waitpid.
  while ((n = ::read(read.get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) data.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Status 2 means that the root could not be set up, 3 that the answers could not be written.
  // Whatever had arrived by then is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("no process rooted in " + hostRoot + " answered (as root, or with user namespaces)");
  }
  return data;
}

// Gives the same wording as a failed comparison prints, for use in the lines of a described tree.
std::string Describe(const PathAnswer& answer) {
  std::ostringstream text;
  PrintTo(answer, &text);
  return text.str();
}

// The tree is no deeper than this; a System that takes links for folders would otherwise walk for ever.
constexpr int kTreeDepth = 4;

// Every path under `folder`, with its answer; folders that are no links are walked into.
void DescribeFolder(System& system, const std::string& folder, int depth, std::string* out) {
  std::vector<std::string> names;
  // The root is depth 0, so folders down to depth 4 are listed, and one at depth 5 gets a line in
  // the text instead of an exception.
  if (depth > kTreeDepth) {
    *out += folder + ": deeper than the tree\n";
    return;
  }
  // Plain files come here as well, since they too resolve to themselves; their listing fails and
  // the walk ends there.
  if (!system.ListDirectory(folder, &names)) return;
  for (const std::string& name : names) {
    // The root is left out of the joined path, as "//dir" would never equal the resolved "/dir"
    // and the folder would not be walked into.
    std::string path = (folder == "/" ? "" : folder) + "/" + name;
    PathAnswer answer = AskSystem(system, path);
    *out += path + ": " + Describe(answer) + "\n";
    // A link resolves to another path than its own, or to nothing, so it gets its line but is not
    // entered. This keeps "/dir/up", which leads back to the root, from repeating the tree.
    if (answer.resolved == path) DescribeFolder(system, path, depth + 1, out);
  }
}

// A failure is told by its message, so the write table compares the exact error text as well as
// the failure.
std::string Outcome(bool done, const std::string& error) { return done ? "done" : error; }

// Names keep the order the System gives them, so "/dir" must answer "lists file up"; an empty
// folder gives just "lists".
std::string Listing(System& system, const std::string& path) {
  std::vector<std::string> names;
  if (!system.ListDirectory(path, &names)) return "fails";
  std::string text = "lists";
  for (const std::string& name : names) text += " " + name;
  return text;
}

}  // namespace

// Paths are meant as seen from the root of the tree PlantPathTree makes, and a change to either
// needs a look at the other. AnswersInRoot answers in this order, so a case and its answer share
// an index.
const std::vector<PathCase>& PathCases() {
  static const std::vector<PathCase> cases = {
      {"/", P::kExists},
      {"/file", P::kExists},
      {"file", P::kExists},  // relative: from the root, the working directory
      {"/dir/./file", P::kExists},
      {"dir/../file", P::kExists},
      {"/dir/", P::kExists},
      {"/missing", P::kMissing},
      {"", P::kMissing},
      {"/missing/..", P::kMissing},
      {"/file/..", P::kOtherError},  // not a directory
      {"/file/", P::kOtherError},
      {"/dir/file/x", P::kOtherError},
      // Links to a file, absolute and relative, and through a link to a folder.
      {"/to-file", P::kExists},
      {"/to-file-relative", P::kExists},
      {"/to-dir/file", P::kExists},
      {"/to-dir/../file", P::kExists},  // ".." from where the link led, not from the link
      {"/dir/up/file", P::kExists},
      {"/to-file/..", P::kOtherError},
      // Links to nothing: missing, and so is all that goes through them.
      {"/dangling", P::kMissing},
      {"/dangling-relative", P::kMissing},
      {"/dangling/../..", P::kMissing},
      {"/to-dangling", P::kMissing},
      {"/dangling/", P::kMissing},
      // Links that go round.
      {"/loop-a", P::kOtherError},
      {"/loop-a/x", P::kOtherError},
      {"/self", P::kOtherError},
      // Ways out of the root lead to the root's own files.
      {"/../../etc/hostname", P::kExists},
      {"../etc/hostname", P::kExists},
      {"/escape", P::kExists},
      {"/escape-absolute", P::kExists},
      {"/escape-dir/etc/hostname", P::kExists},
      {"escape-dir/../file", P::kExists},
      // As many links in a row as the kernel follows, and one more.
      {"/chain/40", P::kExists},
      {"/chain/41", P::kOtherError},
      {"/chain/40/", P::kOtherError},  // a file through them all
  };
  return cases;
}

// Makes the tree from outside, under `hostRoot`. Absolute targets such as "/dir/file" are stored
// as plain text and lead into the tree only for one who takes `hostRoot` as the root. Links that
// already exist make this throw, so it needs a fresh folder.
void PlantPathTree(const std::string& hostRoot) {
  namespace fs = std::filesystem;
  fs::path root(hostRoot);
  fs::create_directories(root / "dir");
  fs::create_directories(root / "etc");
  // Paths must have no leading slash: `root / "/file"` would drop the root and name this machine's
  // own "/file".
  auto write = [&](const char* path, const char* text) { std::ofstream(root / path, std::ios::binary) << text; };
  // The three files hold different texts, so the content read tells which of them a path really
  // led to.
  write("file", "top\n");
  write("dir/file", "in dir\n");
  write("etc/hostname", "guest\n");
  auto link = [&](const char* target, const char* path) { fs::create_symlink(target, root / path); };
  link("/dir/file", "to-file");
  link("dir/file", "to-file-relative");
  link("dir", "to-dir");
  // Leads from "/dir" to the root, so "/dir/up/file" is the top file and not "/dir/file".
  link("..", "dir/up");
  link("/nowhere", "dangling");
  link("nowhere", "dangling-relative");
  link("dangling", "to-dangling");
  link("loop-b", "loop-a");
  link("loop-a", "loop-b");
  link("self", "self");
  // More ".." than there are folders above: at the root, ".." stays at the root, so this ends at
  // the tree's own "/etc/hostname".
  link("../../../../etc/hostname", "escape");
  link("/etc/hostname", "escape-absolute");
  link("../../../..", "escape-dir");
  // chain/1 leads to the file, each further one to the one before it.
  fs::create_directories(root / "chain");
  link("../file", "chain/1");
  // Runs one past the limit so that the link which is one too many exists; were it absent, the
  // path would be missing and not another error.
  for (int i = 2; i <= kMaxLinks + 1; ++i) {
    fs::create_symlink(std::to_string(i - 1), root / "chain" / std::to_string(i));
  }
}

void PrintTo(const PathAnswer& answer, std::ostream* os) {
  // Indexed by the status's number, so the names must stand in the order of the PathStatus values.
  static const char* const kNames[] = {"exists", "missing", "other error"};
  *os << kNames[static_cast<int>(answer.status)] << ", ";
  if (answer.resolved.empty()) {
    *os << "does not resolve, ";
  } else {
    *os << "resolves to " << answer.resolved << ", ";
  }
  if (answer.content) {
    *os << "reads \"" << *answer.content << "\"";
  } else {
    *os << "does not read";
  }
}

// Puts the same three questions as AskKernel, in the same form, so that the two answers can be
// compared directly.
PathAnswer AskSystem(System& system, const std::string& path) {
  PathAnswer answer;
  answer.status = system.Stat(path);
  answer.resolved = system.ResolvePath(path);
  std::string text;
  if (system.ReadFile(path, &text, nullptr)) answer.content = text;
  return answer;
}

// One child answers the whole table, since asking changes nothing in the tree. The flag chooses
// between RealSystem and bare system calls, both run inside the root.
std::vector<PathAnswer> AnswersInRoot(const std::string& hostRoot, bool useRealSystem) {
  return Decode(InRoot(hostRoot, [useRealSystem] {
    std::string answers;
    for (const PathCase& c : PathCases()) {
      if (useRealSystem) {
        RealSystem real;
        answers += Encode(AskSystem(real, c.path));
      } else {
        answers += Encode(AskKernel(c.path));
      }
    }
    return answers;
  }));
}

const std::vector<WriteCase>& WriteCases() {
  using S = System;
  // Each helper turns its arguments into a function that WriteCase keeps. The pointers it captures
  // are to string literals, which last as long as the static table.
  auto replace = [](const char* path) {
    return [path](S& s) {
      std::string error;
      return Outcome(s.ReplaceFile(path, "new\n", &error), error);
    };
  };
  auto install = [](const char* path) {
    return [path](S& s) {
      std::string error;
      // The text differs from the one `replace` writes, so the described tree shows which
      // operation made a file.
      return Outcome(s.InstallFile(path, "installed\n", 0600, &error), error);
    };
  };
  auto symlink = [](const char* target, const char* path) {
    return [target, path](S& s) {
      std::string error;
      return Outcome(s.Symlink(target, path, &error), error);
    };
  };
  auto mkdir = [](const char* path) {
    return [path](S& s) {
      std::string error;
      return Outcome(s.MakeDirectory(path, 0755, &error), error);
    };
  };
  auto remove = [](const char* path) {
    return [path](S& s) {
      std::string error;
      return Outcome(s.Remove(path, &error), error);
    };
  };
  auto list = [](const char* path) { return [path](S& s) { return Listing(s, path); }; };
  // Each case expects a freshly planted tree, as one write can change the answer for other paths:
  // once "/loop-a" is replaced by a file, "/loop-b" leads to that file and exists.
  static const std::vector<WriteCase> cases = {
      // A replaced file keeps its links: the file a link leads to is replaced, a link to nothing or
      // round in a loop is replaced as it stands.
      {"replace a file", replace("/file"), "done"},
      {"replace a new file", replace("/dir/new"), "done"},
      {"replace through a link", replace("/to-file"), "done"},
      {"replace through a relative link", replace("/to-file-relative"), "done"},
      {"replace a link to nothing", replace("/dangling"), "done"},
      {"replace a link in a loop", replace("/loop-a"), "done"},
      {"replace out of the root", replace("/escape-dir/etc/hostname"), "done"},
      {"replace in a missing folder", replace("/missing/x"), "create /missing/x: no such file or directory"},
      {"replace under a file", replace("/file/x"), "create /file/x: not a directory"},
      {"replace a folder", replace("/dir"), "write /dir: is a directory"},
      {"replace past a loop", replace("/loop-a/x"), "create /loop-a/x: too many levels of symbolic links"},
      // An installed file takes the place of whatever stood there, a link included.
      {"install over a file", install("/file"), "done"},
      {"install over a link", install("/to-file"), "done"},
      {"install over a link to nothing", install("/dangling"), "done"},
      {"install through a linked folder", install("/to-dir/new"), "done"},
      {"install in a missing folder", install("/missing/x"), "create /missing/x: no such file or directory"},
      {"install over a folder", install("/dir"), "write /dir: is a directory"},
      // A link is made only where nothing stands.
      {"link a new name", symlink("/dir/file", "/new-link"), "done"},
      {"link relative to its folder", symlink("../file", "/dir/rel"), "done"},
      {"link through a linked folder", symlink("file", "/to-dir/link"), "done"},
      {"link over a link to nothing", symlink("x", "/dangling"), "symlink /dangling: file exists"},
      {"link over a file", symlink("x", "/file"), "symlink /file: file exists"},
      {"link in a missing folder", symlink("x", "/missing/link"), "symlink /missing/link: no such file or directory"},
      // A folder is made only where nothing stands, a link to nothing included.
      {"make a folder", mkdir("/new-dir"), "done"},
      {"make a folder through a linked folder", mkdir("/to-dir/new"), "done"},
      {"make a folder over a folder", mkdir("/dir"), "mkdir /dir: file exists"},
      {"make a folder over a link to nothing", mkdir("/dangling"), "mkdir /dangling: file exists"},
      {"make a folder in a missing folder", mkdir("/missing/new"), "mkdir /missing/new: no such file or directory"},
      {"make a folder under a file", mkdir("/file/new"), "mkdir /file/new: not a directory"},
      // Removing takes a link itself, never what it leads to; a folder with something in it stays.
      {"remove a file", remove("/file"), "done"},
      {"remove a link", remove("/to-file"), "done"},
      {"remove a link to nothing", remove("/dangling"), "done"},
      {"remove a link in a loop", remove("/loop-a"), "done"},
      {"remove through a linked folder", remove("/to-dir/file"), "done"},
      {"remove what is missing", remove("/missing"), "remove /missing: no such file or directory"},
      {"remove a full folder", remove("/dir"), "remove /dir: is a directory"},
      // A listing follows links to folders.
      {"list a folder", list("/dir"), "lists file up"},
      {"list a linked folder", list("/to-dir"), "lists file up"},
      {"list out of the root", list("/escape-dir/etc"), "lists hostname"},
      {"list a file", list("/file"), "fails"},
      {"list a link to nothing", list("/dangling"), "fails"},
      {"list what is missing", list("/missing"), "fails"},
  };
  return cases;
}

void PrintTo(const WriteAnswer& answer, std::ostream* os) {
  *os << "said \"" << answer.outcome << "\", left:\n" << answer.tree;
}

// Describes the tree after the write and through the same System. The tree shows what "done"
// cannot, such as a link replaced where its target should have been.
WriteAnswer AnswerWrite(System& system, const WriteCase& c) {
  WriteAnswer answer;
  answer.outcome = c.run(system);
  DescribeFolder(system, "/", 0, &answer.tree);
  return answer;
}

std::vector<WriteAnswer> KernelWriteAnswers(const std::string& parent) {
  std::vector<WriteAnswer> answers;
  int i = 0;
  for (const WriteCase& c : WriteCases()) {
    // Cases get the roots "0", "1" and so on under `parent`, which must exist already, as
    // create_directory makes a single level.
    std::string root = parent + "/" + std::to_string(i++);
    std::filesystem::create_directory(root);
    PlantPathTree(root);
    // Here a child is needed for each case, because each has a root of its own.
    std::string data = InRoot(root, [&c] {
      RealSystem real;
      WriteAnswer answer = AnswerWrite(real, c);
      std::string out;
      EncodeText(answer.outcome, &out);
      EncodeText(answer.tree, &out);
      return out;
    });
    size_t at = 0;
    WriteAnswer answer;
    // The two texts are read back in the order the child wrote them; their lengths let the tree's
    // many lines pass unchanged.
    answer.outcome = DecodeText(data, &at);
    answer.tree = DecodeText(data, &at);
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace dorvane
