// A sandbox guest for end-to-end tests: the real agent binary, run as root in fresh mount, UTS, network
// and process namespaces that look like a small guest machine. Nothing the agent does there reaches this
// machine's /etc, host name, mounts or network.
//
// What the guest is (the script tests/sandbox/guest builds it from a folder):
//   - /etc, /opt, /mnt, /run (so also /var/run), /tmp, /root and /var/lib are the guest's own, empty but
//     for a small seeded /etc (made-up accounts root, daemon and nobody with locked passwords; hostname and
//     hosts naming "sandbox"; what the shell, mount and chpasswd need). No /etc/os-release: write one.
//   - The agent is /opt/dorvane/dorvane, so its token file and disk script are /opt/dorvane/log.log and
//     /opt/dorvane/diskpart.sh, or the same names in /var/lib/dorvane where MakeReadOnly took that
//     folder from it.
//   - /dev/cdrom, /dev/cdrom1 and /dev/cdrom2 are missing until SetMedium or SetEmptyDrive fills them.
//     A medium is a small ext2 image holding one file "syscfg"; the agent's own mount command mounts it.
//   - Recording stand-ins come first on PATH, then the guest's own programs that UseGuestProgram names. Some only record and end with status 0 (eject, nmcli,
//     systemctl, service, chkconfig, ifconfig, ifdown, ifup, netplan, initctl, rc-update, rc-service,
//     update-rc.d, openrc, reboot); eject without -t also unmounts /mnt/cdrom, as a drive would. Some
//     record and then run the real program inside the guest (mount, umount, mkdir, chmod, rm, chpasswd
//     against the guest's /etc/shadow, hostname on the guest's own host name). sudo records and then runs
//     the rest of its arguments, so "sudo netplan apply" shows as two calls. Calls made by a real
//     program on its own (mount run by another program) are recorded as well.
//   - The host name starts as "sandbox"; the network has lo and the links given to AddLink, nothing else.
//   - The agent is the one built with the tests, or the build that DORVANE_SANDBOX_AGENT names (say the
//     arm64 agent), started through the program DORVANE_SANDBOX_EMULATOR names when that is set (say
//     qemu-aarch64-static). The programs the agent starts are this machine's own either way.
//
// Typical use:
//
//   SKIP_WITHOUT_SANDBOX();
//   SandboxGuest guest;
//   guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"12\"\n");
//   guest.AddLink("eth0", "02:00:00:00:00:01");
//   guest.SetMedium(EncodeBase64(R"({"Token":"t-1","Mac":"02:00:00:00:00:01",...})"));
//   guest.StartServing();
//   ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied));
//   EXPECT_EQ(guest.StopServing(), 0);
//   EXPECT_EQ(guest.ReadFile("/etc/network/interfaces"), "...");
//   EXPECT_EQ(guest.HostName(), "web01");
//
// Timing: the agent really sleeps. A new record is applied about 7 s after the start (2 s, the mount,
// 5 s); a pass that applied one then rests 20 s. Wait for a call or a file, never for a fixed time;
// kApplied is long enough for a pass to apply a record.
//
// Every method that cannot do its work fails the current test with ADD_FAILURE and carries on with an
// empty result. The destructor ends the guest and everything in it and removes the folder; if the test
// process itself dies, the guest dies with it and the kernel takes its mounts and loop devices down.
#ifndef DORVANE_TESTS_SANDBOX_SANDBOX_H_
#define DORVANE_TESTS_SANDBOX_SANDBOX_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Skips the current test where sandbox guests cannot run, saying why.
#define SKIP_WITHOUT_SANDBOX() \
  if (std::string why = ::dorvane::SandboxGuest::Unavailable(); !why.empty()) GTEST_SKIP() << why

namespace dorvane {

// How long a test waits for a pass to apply a record: about 7 s after the start, with a margin for
// slow, busy machines.
inline constexpr std::chrono::seconds kApplied(40);

// One program start seen by a stand-in.
struct GuestCall {
  std::vector<std::string> argv;  // the program's name, then its arguments
  std::string input;              // what it was given on standard input (NUL bytes dropped); empty for none

  // The name and the arguments joined by blanks, e.g. "mount /dev/cdrom /mnt/cdrom".
  std::string Text() const;
};

// What a run of the agent with arguments left behind.
struct GuestRun {
  int status = -1;  // the exit status; 128 + the signal when a signal ended it; -1 when it did not end
  std::string output;  // standard output
  std::string errors;  // standard error
};

// The parent of process `pid` as seen from here; 0 when it is gone.
pid_t ParentOf(pid_t pid);
// The processes whose parent is `parent`, with their names as the kernel keeps them (15 characters at
// most).
std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent);

// The hash field of root's line in a shadow file's text; empty when there is none.
std::string RootPasswordHash(const std::optional<std::string>& shadow);
// True when `hash` is a real password hash (not a locked "*") of `password`.
bool PasswordHashMatches(const std::string& hash, const std::string& password);

class SandboxGuest {
 public:
  // Empty when sandbox guests can run here; otherwise why not (not root, no namespaces, no mke2fs).
  static std::string Unavailable();

  SandboxGuest();
  ~SandboxGuest();
  SandboxGuest(const SandboxGuest&) = delete;
  SandboxGuest& operator=(const SandboxGuest&) = delete;

  // Guest files. `path` is the guest's absolute path. Under /etc, /opt, /mnt, /run, /tmp, /root and
  // /var/lib it is the guest's own file; elsewhere (say /usr/sbin/initctl) the file is laid over an
  // existing directory of this machine, seen only in the guest, and must be written before the guest
  // starts. Parent directories are made as needed.
  void WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
  void WriteEtc(const std::string& name, const std::string& content) { WriteFile("/etc/" + name, content); }
  void MakeDirectory(const std::string& path);
  // A symbolic link at the guest's `path` leading to `target`, laid over as WriteFile lays files.
  void MakeLink(const std::string& target, const std::string& path);
  std::optional<std::string> ReadFile(const std::string& path) const;  // nothing when it cannot be read
  std::optional<unsigned> FileMode(const std::string& path) const;      // permission bits, without following links
  // Every regular file and symbolic link under the guest directory `path`, as path -> content (a
  // link's content is "-> " and its target) with the mode in front: "0644 text". For checks that
  // nothing changed.
  std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& path) const;
  // The folder on this machine that holds the guest's file `path`, for what the methods do not cover.
  std::string HostPath(const std::string& path) const;

  // The drive "cdrom", "cdrom1" or "cdrom2" gets a medium whose file syscfg holds `syscfg`. May be
  // called while the agent runs: the new medium is seen from the next open of the device on.
  void SetMedium(const std::string& syscfg, const std::string& drive = "cdrom");
  // The drive exists but holds no medium: opening it fails.
  void SetEmptyDrive(const std::string& drive = "cdrom");
  // The drive is gone: the device path does not exist.
  void RemoveDrive(const std::string& drive = "cdrom");

  // A link in the guest's network, made when the guest starts, in the order of the calls. `mac` is in
  // colon form; empty keeps the kernel's random address.
  void AddLink(const std::string& name, const std::string& mac);
  // The host name the guest starts with.
  void SetInitialHostName(const std::string& name);
  // Writes the file `name` beside the call log, in the folder the guest sees as /dev/sandbox: the word
  // that a script in the guest waits for.
  void WriteHarnessFile(const std::string& name, const std::string& content = "");
  // A stand-in for `name` that records, prints `output` and ends with `status`; replaces the default
  // behaviour of a built-in stand-in (for sudo: no longer runs its arguments; for mount and the other
  // real ones: no longer runs the real program).
  void AddStandIn(const std::string& name, int status = 0, const std::string& output = "");
  // No stand-in for `name`: the guest's own program, if this machine has one, runs unrecorded.
  void RemoveStandIn(const std::string& name);
  // A stand-in for `name` that records, then runs the guest's own program, as mount's does.
  void RecordThenRun(const std::string& name);
  // The guest has no program `name` at all: no stand-in, and this machine's own programs of that name
  // on the guest's search path are hidden from it. Must be called before the guest starts.
  void RemoveProgram(const std::string& name);
  // The guest sees the folder `path` (under one of its own) read-only, as an image-mode guest sees /opt
  // and /usr; the test still writes it. Must be called before the guest starts.
  void MakeReadOnly(const std::string& path);
  // The guest's own `name` is this machine's `program` (say /bin/busybox as mount), found before this
  // machine's other programs on the search path: a stand-in that runs the real program runs this one.
  void UseGuestProgram(const std::string& name, const std::string& program);

  // Process 1's name in the guest: "init" (System V init's) unless this names another, such as "sh"
  // for an image being built in a container, where no init system runs.
  void SetInitName(const std::string& name);
  // The guest has no /proc mounted when the agent starts, as a chroot of an image being built.
  void UnmountProc();
  // The agent is started with `name` as its first argument instead of its absolute path.
  void StartAgentAs(const std::string& name);

  // Starts the agent in serving mode (no argument) in the background and returns once it runs.
  void StartServing();
  bool IsServing();
  // Sends `signal` to the serving agent, waits up to `timeout` for the guest to end and gives the
  // agent's exit status (128 + the signal when a signal ended it, -1 when it did not end in time,
  // after which the guest is killed).
  int StopServing(int signal = 15, std::chrono::seconds timeout = std::chrono::seconds(10));
  // The serving agent's process id as seen from here (for /proc and signals); 0 when it does not run.
  pid_t AgentProcess();
  // The agent's standard output and error in serving mode so far, together.
  std::string ServingOutput() const;

  // Runs the agent with `args` in a guest of its own to its end. That guest is started afresh from this
  // folder, so it shares the files, the log and the media with a serving guest, if one runs.
  GuestRun Run(const std::vector<std::string>& args, std::chrono::seconds timeout = std::chrono::seconds(30));
  // Runs any program inside the serving guest, beside the agent; its calls are not recorded.
  GuestRun Exec(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(30));

  // Polls `done` every 100 ms until it is true (true) or `timeout` has passed (false). Also ends early
  // (false) when the guest has ended.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout);
  // Waits for a recorded call whose Text() is `text`, counting from the start of the log.
  bool WaitForCall(const std::string& text, std::chrono::seconds timeout);

  std::vector<GuestCall> Calls() const;
  std::vector<std::string> CallTexts() const;  // Text() of each call
  // The environments the stand-ins were started with, one "NAME=value" line each, calls one after the
  // other.
  std::string CallEnvironments() const;
  // The guest's host name: asked in the guest while it serves, else the one it had when it last ended.
  std::string HostName();

  const std::string& Folder() const { return dir_; }

 private:
  std::string Harness(const std::string& name) const { return dir_ + "/harness/" + name; }
  // Puts the stand-in script in place as `name`, for AddStandIn and RecordThenRun.
  bool CopyStandIn(const std::string& name) const;
  void Kill();
  pid_t GuestInit();  // the guest's first process, seen from here; 0 when unknown

  std::string dir_;
  pid_t serving_ = 0;  // the process that holds the serving guest's namespaces
  int servingStatus_ = -1;
  bool servingEnded_ = false;
  pid_t reaper_ = 0;  // removes the folder should this process die without the destructor
  int reaperPipe_ = -1;
};

}  // namespace dorvane

#endif  // DORVANE_TESTS_SANDBOX_SANDBOX_H_
