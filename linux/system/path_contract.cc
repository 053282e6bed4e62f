/*
 * Builds a fixture tree with files, folders and symbolic links, then collects what path lookups in
 * it yield, as a status plus optional text. AnswersInRoot forks a child that moves its root into
 * the tree, asks either the kernel or the real System about each table row, and sends the encoded
 * answers back through a pipe for the parent to decode. Answers carry no path, so the order of the
 * table is what ties an answer to its row. The tree has to be planted before anything is asked.
 */
#include "linux/system/path_contract.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "linux/system/real_system.h"
#include "linux/system/unique_fd.h"

namespace dorvane {
namespace {

using P = PathStatus;

PathAnswer AskKernel(const std::string& path) {
  PathAnswer answer;
  struct stat st;
  // stat follows links, so a link to nothing fails with ENOENT and counts as missing, while a loop
  // (ELOOP) or a file used as a folder (ENOTDIR) lands in the other error.
  if (::stat(path.c_str(), &st) == 0) {
    answer.status = P::kExists;
  } else {
    answer.status = errno == ENOENT ? P::kMissing : P::kOtherError;
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return answer;
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  // A folder opens read-only but its first read fails, so n is -1 and content stays unset. An
  // empty file ends with n at 0 and gets an empty text, which is a different answer.
  if (n == 0) answer.content = text;
  return answer;
}

void WriteAll(int fd, const std::string& data) {
  std::string_view left = data;
  while (!left.empty()) {
    ssize_t n = ::write(fd, left.data(), left.size());
    // Runs in the forked child, where the exit status is the way to report failure: the parent
    // throws on any status but 0.
    if (n <= 0) ::_exit(3);
    left.remove_prefix(static_cast<size_t>(n));
  }
}

// One answer per line: the status's number, then "-" or the length of the text and the text.
std::string Encode(const PathAnswer& answer) {
  std::string line = std::to_string(static_cast<int>(answer.status));
  if (!answer.content) return line + " -\n";
  return line + " " + std::to_string(answer.content->size()) + " " + *answer.content + "\n";
}

// Relies on the length, not on line ends, because texts hold newlines themselves. For "top\n" the
// record is the status, " 4 ", the four bytes and a closing newline; the next record starts at
// next + 1 + 4 + 1.
std::vector<PathAnswer> Decode(const std::string& data) {
  std::vector<PathAnswer> answers;
  size_t at = 0;
  while (at < data.size()) {
    size_t space = data.find(' ', at);
    if (space == std::string::npos) throw std::runtime_error("garbled answers");
    PathAnswer answer;
    answer.status = static_cast<PathStatus>(std::stoi(data.substr(at, space - at)));
    at = space + 1;
    // A length starts with a digit, so a dash here can only mean that there is no content.
    if (data.compare(at, 2, "-\n") == 0) {
      at += 2;
    } else {
      size_t next = data.find(' ', at);
      size_t length = std::stoul(data.substr(at, next - at));
      answer.content = data.substr(next + 1, length);
      at = next + 1 + length + 1;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace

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
  };
  return cases;
}

void PlantPathTree(const std::string& hostRoot) {
  namespace fs = std::filesystem;
  fs::path root(hostRoot);
  fs::create_directories(root / "dir");
  fs::create_directories(root / "etc");
  auto write = [&](const char* path, const char* text) { std::ofstream(root / path, std::ios::binary) << text; };
  write("file", "top\n");
  write("dir/file", "in dir\n");
  // Each file has its own text, so an answer also shows which file was reached: "guest" proves
  // that a climbing path ended inside this root.
  write("etc/hostname", "guest\n");
  // The target is stored as text and not checked, so links to nothing and loops can be made.
  // Absolute targets such as "/dir/file" point into the tree only once hostRoot is the process's
  // root.
  auto link = [&](const char* target, const char* path) { fs::create_symlink(target, root / path); };
  link("/dir/file", "to-file");
  link("dir/file", "to-file-relative");
  link("dir", "to-dir");
  link("..", "dir/up");
  link("/nowhere", "dangling");
  link("nowhere", "dangling-relative");
  link("dangling", "to-dangling");
  link("loop-b", "loop-a");
  link("loop-a", "loop-b");
  link("self", "self");
  link("../../../../etc/hostname", "escape");
  link("/etc/hostname", "escape-absolute");
  link("../../../..", "escape-dir");
}

void PrintTo(const PathAnswer& answer, std::ostream* os) {
  // Indexed by the status's number, so the order here must follow that of PathStatus.
  static const char* const kNames[] = {"exists", "missing", "other error"};
  *os << kNames[static_cast<int>(answer.status)] << ", ";
  if (answer.content) {
    *os << "reads \"" << *answer.content << "\"";
  } else {
    *os << "does not read";
  }
}

PathAnswer AskSystem(System& system, const std::string& path) {
  PathAnswer answer;
  answer.status = system.Stat(path);
  std::string text;
  if (system.ReadFile(path, &text, nullptr)) answer.content = text;
  return answer;
}

// Changing the root affects a whole process, hence the fork: the caller keeps its own root and
// working directory.
std::vector<PathAnswer> AnswersInRoot(const std::string& hostRoot, bool useRealSystem) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  UniqueFd read(fds[0]), write(fds[1]);
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    read.Reset();
    // A new user namespace gives an unprivileged process the capability that chroot asks for.
    if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0) ::_exit(2);
    // chroot leaves the working directory where it was, so without the chdir relative paths would
    // still start outside the new root.
    if (::chroot(hostRoot.c_str()) != 0 || ::chdir("/") != 0) ::_exit(2);
    std::string answers;
    for (const PathCase& c : PathCases()) {
      if (useRealSystem) {
        RealSystem real;
        answers += Encode(AskSystem(real, c.path));
      } else {
        answers += Encode(AskKernel(c.path));
      }
    }
    WriteAll(write.get(), answers);
    ::_exit(0);
  }
  // The pipe reports its end only when every write end is closed; with this copy open the loop
  // below would never finish.
  write.Reset();
  std::string data;
  char buf[4096];
  ssize_t n;
  // Reading comes before waiting, since a child blocked on a full pipe could not exit.
  while ((n = ::read(read.get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) data.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Checked before decoding, so output cut short by a failed child is never taken for answers.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("no process rooted in " + hostRoot + " answered (as root, or with user namespaces)");
  }
  return Decode(data);
}

}  // namespace dorvane
