/*
 * Plays a guest's system for tests: file operations work on real files below a temporary root,
 * while programs, requests and sleeps are only recorded. A guest path is first resolved inside the
 * root, giving the host path to act on, the guest path it stands for and an error number. An
 * operation that changes files then asks whether unwritableFolders refuses it, and only after that
 * touches the host, so a refusal leaves the disk as it was. The set-up methods skip that question
 * and throw on failure, so a test can fill a folder that the agent will find read-only.
 */
#include "tests/support/fake_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "linux/system/files.h"
#include "linux/system/paths.h"
#include "tests/support/test_support.h"

namespace dorvane {

// GoogleTest picks this up by its name to show a Command in a failed expectation. The brackets
// keep the borders of arguments visible: bash with "-c" and "echo a" prints as bash [-c] [echo a],
// and an empty argument as [].
void PrintTo(const Command& command, std::ostream* os) {
  *os << command.program;
  for (const std::string& arg : command.args) *os << " [" << arg << "]";
  // Input that is present but empty still prints, as <<< [], since a Command without input
  // compares unequal to it.
  if (command.input) *os << " <<< [" << *command.input << "]";
}

// Equal only to a recorded bash call without input; the same text run through sh does not match.
Command Shell(const std::string& text) { return {"bash", {"-c", text}, std::nullopt}; }

Command Program(const std::string& program, std::vector<std::string> args, std::optional<std::string> input) {
  return {program, std::move(args), std::move(input)};
}

// In brackets, which no program's name on a search path holds.
Command Request(const std::string& what, std::vector<std::string> args) {
  // A request for "umount" is recorded as "(umount)", so it never equals Program("umount", ...)
  // with the same arguments.
  return {"(" + what + ")", std::move(args), std::nullopt};
}

// Only the folder of the default executablePath is made, not the executable; a test that needs the
// file there writes it.
FakeSystem::FakeSystem(const std::string& parent) : root_(parent) { MakeDir("/opt/dorvane"); }

FakeSystem::~FakeSystem() = default;

PathNode FakeSystem::Node(const std::string& path) const { return HostNode(root_.Path(path)); }

FakeSystem::Resolved FakeSystem::Resolve(const std::string& path, Follow follow) const {
  // Links are followed here and not by the host's kernel, which would take an absolute target such
  // as /etc/x to this machine's own /etc/x instead of the one below the root.
  RootedPath rooted = ResolveInRoot(path, follow, [this](const std::string& part) { return Node(part); });
  // An empty path names nothing, not the root: the system refuses it as it stands.
  return {rooted.path.empty() ? "" : root_.Path(rooted.path), rooted.path, rooted.error};
}

// True does not mean that the path exists. A caller that needs it to exist tests `error` itself,
// as FileText and Stat do.
bool FakeSystem::Resolved::Reachable() const { return error == 0 || error == ENOENT || error == ENOTDIR; }

// For set-up and inspection: a path that cannot be resolved ends the test with an exception, while
// a missing one passes so that the caller can create it.
std::string FakeSystem::HostOrThrow(const std::string& path, Follow follow) const {
  Resolved resolved = Resolve(path, follow);
  if (!resolved.Reachable()) throw std::runtime_error(SystemError("resolve", path, resolved.error));
  return resolved.host;
}

// `host` is written only on success.
bool FakeSystem::Reach(const std::string& path, Follow follow, const char* op, std::string* error,
                       std::string* host) const {
  Resolved resolved = Resolve(path, follow);
  if (!resolved.Reachable()) {
    SetSystemError(error, op, path, resolved.error);
    return false;
  }
  *host = std::move(resolved.host);
  return true;
}

// The resolved path is compared, so a link in a writable folder that leads into an unwritable one
// is refused too. The map runs in sorted order, so of two nested folders the outer one's error is
// returned.
int FakeSystem::Refusal(const std::string& path, Follow follow) const {
  std::string guest = Resolve(path, follow).guest;
  for (const auto& [folder, err] : unwritableFolders) {
    // The added slash keeps "/mnt" from matching "/mnt2" while "/mnt" itself and "/mnt/a" match.
    // An entry "/" is taken as it stands, because "//" would begin no resolved path.
    if (guest == folder || guest.starts_with(folder.ends_with("/") ? folder : folder + "/")) return err;
  }
  return 0;
}

bool FakeSystem::Refused(const std::string& path, Follow follow, bool needsRoom, const char* op,
                         std::string* error) const {
  int err = Refusal(path, follow);
  // With a folder set to ENOSPC, Chmod and Remove below it go on to the host, while MakeDirectory
  // and Symlink fail; with EROFS all four fail.
  if (err == 0 || (err == ENOSPC && !needsRoom)) return false;
  SetSystemError(error, op, path, err);
  return true;
}

namespace {

// A file on a full file system: opened, and not one byte more.
class FullFile : public WritableFile {
 public:
  FullFile(std::unique_ptr<WritableFile> file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  bool Write(std::string_view data, std::string* error) override {
    // Writing nothing needs no room, so it succeeds even here.
    if (data.empty()) return true;
    SetSystemError(error, "write", path_, ENOSPC);
    return false;
  }

 private:
  // Never written to; held so that the opened file lives as long as this wrapper.
  std::unique_ptr<WritableFile> file_;
  std::string path_;
};

}  // namespace

std::string FakeSystem::HostPath(const std::string& path) const {
  // Resolve gives an empty host path for an empty guest path, so the root has to be answered
  // before it.
  if (path.empty()) return root_.path();
  Resolved resolved = Resolve(path, Follow::kAllButLast);
  if (resolved.Reachable()) return resolved.host;
  // A link loop on the way: the path as written, ".." kept from climbing out.
  std::vector<std::string> parts;
  for (const std::string& part : PathParts(path)) {
    // For example "/a/../../b" gives "/b": the first ".." drops "a", the second finds nothing left
    // to drop and is ignored.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  return root_.Path(JoinParts(parts));
}

void FakeSystem::WriteFile(const std::string& path, const std::string& content) {
  MakeDir(ParentOf(path));
  std::string host = HostOrThrow(path, Follow::kAll);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + host);
}

void FakeSystem::MakeDir(const std::string& path) {
  // One level at a time, so that each new directory is placed by the resolved path of its parent.
  std::string prefix;
  for (const std::string& part : PathParts(path)) {
    prefix += "/" + part;
    std::string host = HostOrThrow(prefix, Follow::kAll);
    // EEXIST is the usual answer for the upper levels. The umask still trims the mode: 0777
    // becomes 0755 under a umask of 022.
    if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) {
      throw std::runtime_error(SystemError("mkdir", prefix, errno));
    }
  }
}

// A link is removed itself and its target stays; deleting a path that is missing does nothing.
void FakeSystem::Delete(const std::string& path) { std::filesystem::remove_all(HostOrThrow(path, Follow::kAllButLast)); }

void FakeSystem::MakeSymlink(const std::string& target, const std::string& link) {
  MakeDir(ParentOf(link));
  // The target is stored as written, as a guest path. It leads to the right place only through
  // Resolve, not when a host tool follows the link.
  std::filesystem::create_symlink(target, HostOrThrow(link, Follow::kAllButLast));
}

std::optional<std::string> FakeSystem::FileText(const std::string& path) const {
  Resolved resolved = Resolve(path, Follow::kAll);
  if (resolved.error != 0) return std::nullopt;
  std::ifstream in(resolved.host, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so it comes back as an empty string
  // and not as nothing.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

void FakeSystem::MakeFifo(const std::string& path) {
  MakeDir(ParentOf(path));
  if (::mkfifo(HostOrThrow(path, Follow::kAllButLast).c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
  }
}

void FakeSystem::SetMode(const std::string& path, unsigned mode) {
  std::filesystem::permissions(HostOrThrow(path, Follow::kAll), static_cast<std::filesystem::perms>(mode));
}

void FakeSystem::SetOwner(const std::string& path, unsigned uid, unsigned gid) {
  // Giving a file to another user needs root on the host; without it this throws.
  if (::lchown(HostOrThrow(path, Follow::kAllButLast).c_str(), uid, gid) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

std::optional<FakeSystem::Owner> FakeSystem::OwnerOf(const std::string& path) const {
  Resolved resolved = Resolve(path, Follow::kAllButLast);
  struct stat st;
  if (resolved.error != 0 || ::lstat(resolved.host.c_str(), &st) != 0) return std::nullopt;
  return Owner{st.st_uid, st.st_gid};
}

std::optional<std::string> FakeSystem::LinkTarget(const std::string& path) const {
  Resolved resolved = Resolve(path, Follow::kAllButLast);
  std::error_code error;
  if (resolved.error != 0 || !std::filesystem::is_symlink(resolved.host, error)) return std::nullopt;
  return std::filesystem::read_symlink(resolved.host, error).string();
}

bool FakeSystem::IsFolder(const std::string& path) const {
  Resolved resolved = Resolve(path, Follow::kAll);
  std::error_code error;
  return resolved.error == 0 && std::filesystem::is_directory(resolved.host, error);
}

std::vector<std::string> FakeSystem::Names(const std::string& folder) const {
  if (!IsFolder(folder)) return {};
  return EntryNames(Resolve(folder, Follow::kAll).host);
}

std::map<std::string, std::string> FakeSystem::Tree() const {
  std::map<std::string, std::string> tree;
  const std::filesystem::path root = root_.path();
  // The iterator does not descend into linked folders, so a link cannot lead the listing out of
  // the root or round in a loop.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = "/" + entry.path().lexically_relative(root).string();
    // Links have to be tested first: the other two tests follow them, and by the host's root
    // rather than the guest's.
    if (entry.is_symlink()) {
      tree[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      tree[path] = FileText(path).value_or("(unreadable)");
    } else {
      tree[path] = entry.is_directory() ? "(folder)" : "(other)";
    }
  }
  return tree;
}

// A dangling link counts as existing here, whereas Stat, which follows it, reports kMissing.
bool FakeSystem::Exists(const std::string& path) const { return Resolve(path, Follow::kAllButLast).error == 0; }

unsigned FakeSystem::Mode(const std::string& path) const {
  Resolved resolved = Resolve(path, Follow::kAllButLast);
  struct stat st;
  if (resolved.error != 0 || ::lstat(resolved.host.c_str(), &st) != 0) return 0;
  // The mask keeps the set-user-ID, set-group-ID and sticky bits too. A file of mode 0 gives the
  // same answer as a missing one; Exists tells them apart.
  return st.st_mode & 07777;
}

std::vector<std::string> FakeSystem::ShellTexts() const {
  std::vector<std::string> texts;
  for (const Command& c : commands) {
    bool shell = c.program == "bash" || c.program == "sh";
    // Only the exact form of two arguments counts, so a shell started on a script file, or with
    // more arguments after the text, is left out.
    if (shell && c.args.size() == 2 && c.args[0] == "-c") texts.push_back(c.args[1]);
  }
  return texts;
}

PathStatus FakeSystem::Stat(const std::string& path) {
  int error = Resolve(path, Follow::kAll).error;
  // A path that runs through a regular file, such as /etc/passwd/x, fails with ENOTDIR and so
  // gives kOtherError, not kMissing.
  return error == 0 ? PathStatus::kExists : error == ENOENT ? PathStatus::kMissing : PathStatus::kOtherError;
}

bool FakeSystem::ReadFile(const std::string& path, std::string* content, std::string* error) {
  // Matched against the path as the agent wrote it, before links are resolved, so another spelling
  // or a link to the same file is still readable. File modes could not play this for tests run as
  // root, which passes over them.
  if (unreadableFiles.count(path)) {
    if (error) *error = "open " + path + ": Permission denied";
    return false;
  }
  std::string host;
  if (!Reach(path, Follow::kAll, "open", error, &host)) return false;
  return ReadHostFile(host, path, content, error);
}

bool FakeSystem::ReadRegularFile(const std::string& path, size_t limit, std::string* content) {
  if (unreadableFiles.count(path)) return false;
  std::string host;
  if (!Reach(path, Follow::kAll, "open", nullptr, &host)) return false;
  return ReadRegularHostFile(host, limit, content);
}

std::unique_ptr<WritableFile> FakeSystem::OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                                       std::string* error) {
  // An exclusive open refuses a link in the file's place, wherever it leads.
  Follow follow = how == OpenMode::kExclusive ? Follow::kAllButLast : Follow::kAll;
  std::string host;
  if (!Reach(path, follow, "open", error, &host)) return nullptr;
  // Passing false for needsRoom lets a full file system through, while a read-only one stops here,
  // before the open could create or truncate the file.
  if (Refused(path, follow, false, "open", error)) return nullptr;
  std::unique_ptr<WritableFile> file = OpenHostFileForWrite(host, path, how, mode, error);
  // The real open has already happened, so the file is there and perhaps truncated; from now on
  // each write of at least one byte fails. The wrapping comes before onOpen, so a test's watcher
  // sees those failures.
  if (file && Refusal(path, follow) == ENOSPC) file = std::make_unique<FullFile>(std::move(file), path);
  if (file && onOpen) return onOpen(path, std::move(file));
  return file;
}

bool FakeSystem::ReplaceFile(const std::string& path, std::string_view content, std::string* error) {
  // As on the machine: the file a link leads to when it resolves, otherwise the path as it stands.
  Resolved resolved = Resolve(path, Follow::kAll);
  std::string host = resolved.host;
  // A dangling link, or one that loops in the last place, comes this way: `host` then names the
  // link itself, which is what gets replaced. A loop among the parent folders still fails.
  if (resolved.error != 0 && !Reach(path, Follow::kAllButLast, "create", error, &host)) return false;
  if (Refused(path, Follow::kAll, true, "create", error)) return false;
  return ReplaceHostFile(host, path, content, error);
}

bool FakeSystem::InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) {
  // Whatever stands at the path, a link included, is replaced rather than followed.
  std::string host;
  if (!Reach(path, Follow::kAllButLast, "create", error, &host)) return false;
  if (Refused(path, Follow::kAllButLast, true, "create", error)) return false;
  return InstallHostFile(host, path, content, mode, error);
}

bool FakeSystem::Remove(const std::string& path, std::string* error) {
  std::string host;
  if (!Reach(path, Follow::kAllButLast, "remove", error, &host)) return false;
  if (Refused(path, Follow::kAllButLast, false, "remove", error)) return false;
  return RemoveHostPath(host, path, error);
}

bool FakeSystem::Chmod(const std::string& path, unsigned mode, std::string* error) {
  std::string host;
  if (!Reach(path, Follow::kAll, "chmod", error, &host)) return false;
  if (Refused(path, Follow::kAll, false, "chmod", error)) return false;
  return ChmodHostPath(host, path, mode, error);
}

bool FakeSystem::Symlink(const std::string& target, const std::string& link, std::string* error) {
  std::string host;
  if (!Reach(link, Follow::kAllButLast, "symlink", error, &host)) return false;
  // Only the place of the link is checked for refusal; the target is passed on as written and need
  // not exist.
  if (Refused(link, Follow::kAllButLast, true, "symlink", error)) return false;
  return SymlinkHostPath(target, host, link, error);
}

bool FakeSystem::MakeDirectory(const std::string& path, unsigned mode, std::string* error) {
  std::string host;
  if (!Reach(path, Follow::kAllButLast, "mkdir", error, &host)) return false;
  if (Refused(path, Follow::kAllButLast, true, "mkdir", error)) return false;
  return MakeHostDirectory(host, path, mode, error);
}

bool FakeSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  Resolved resolved = Resolve(path, Follow::kAll);
  return resolved.error == 0 && ListHostDirectory(resolved.host, names);
}

bool FakeSystem::ProbeDevice(const std::string& path) {
  // Asked first, so a drive listed here fails the probe even when its device path exists.
  if (drivesWithoutMedium.count(path)) return false;
  Resolved resolved = Resolve(path, Follow::kAll);
  return resolved.error == 0 && ProbeHostDevice(resolved.host);
}

std::string FakeSystem::ResolvePath(const std::string& path) {
  Resolved resolved = Resolve(path, Follow::kAll);
  // The guest's path is returned, never the host's, so the agent does not see the temporary root.
  return resolved.error == 0 ? resolved.guest : "";
}

bool FakeSystem::ExecutablePath(std::string* path, std::string* error) {
  // The scripted path is handed out without a look at whether a file is there. Unlike in the file
  // operations, `error` must not be null.
  if (!executablePath) {
    *error = "readlink /proc/self/exe: no such file or directory";
    return false;
  }
  *path = *executablePath;
  return true;
}

std::optional<std::string> FakeSystem::FindProgram(const std::string& name) {
  // The sets alone decide; no file has to exist in /usr/bin below the root.
  if (programsOnPath.count(name) || basePrograms.count(name)) return "/usr/bin/" + name;
  return std::nullopt;
}

ProgramResult FakeSystem::Keep(const RecordedAct& act) {
  if (act.kind == RecordedAct::kSleep) {
    sleeps.push_back(act.seconds);
    if (onSleep) onSleep(act.seconds);
    return {};
  }
  Command command = act.kind == RecordedAct::kRun ? Command{act.call.program, act.call.args, act.call.input}
                                                  : Request(act.call.program, act.call.args);
  // Recorded before the hook runs, so onRun finds its own command last in the list, and the record
  // stays if the hook throws. The hook is given the local copy, which stays valid if it changes
  // the list.
  commands.push_back(command);
  if (onRun) return onRun(command);
  return Exited(0);
}

void FakeSystem::Stop(std::optional<int> exitStatus) {
  // The test is for presence, not value: a status of 0 still throws ExitCalled, and only an absent
  // status means that the sleep budget ran out.
  if (exitStatus) throw ExitCalled{*exitStatus};
  throw SleepBudgetExhausted{};
}

}  // namespace dorvane
