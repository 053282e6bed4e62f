// The floor under an applied pass: the kernel work that the agent's pass on a Debian 12 guest cannot do
// without, for a record with two interfaces, root's password and a host name, done by a program that
// does nothing else. It makes the pass's system calls in the pass's order and with the pass's pauses,
// straight from the C library: the same program starts through posix_spawnp with the same streams and
// signal settings (the password on the tool's standard input, through a pipe), the same status
// queries, reads, writes and link dumps, and each host-name file read once and replaced as a crash
// can never leave it half written (a new file written, given the old one's mode, synced, renamed over
// it, its folder synced). It prints the CPU time its own process spent in nanoseconds
// (CLOCK_PROCESS_CPUTIME_ID: every thread, the started programs not counted).
//
// bench/budget runs it in a sandbox guest prepared like the agent's and checks that the guest saw the
// same commands and got the same files, so the two figures stand side by side. The pauses count: after
// one, the caches are cold, and a file made seconds after a folder was removed costs the file system
// far more than one made later.
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kDrive = "/dev/cdrom";
constexpr const char* kMountPoint = "/mnt/cdrom";
constexpr const char* kRecord = "/mnt/cdrom/syscfg";
constexpr const char* kToken = "/opt/dorvane/log.log";
constexpr const char* kOsRelease = "/etc/os-release";
constexpr const char* kIfup = "/dev/sandbox/bin/ifup";  // the first hit on the guest's search path
constexpr const char* kInterfacesPath = "/etc/network/interfaces";
constexpr const char* kResolvConfPath = "/etc/resolv.conf";
constexpr const char* kHostnamePath = "/etc/hostname";
constexpr const char* kHostsPath = "/etc/hosts";
constexpr const char* kEtc = "/etc";
constexpr mode_t kInterfacesMode = 0644;
constexpr mode_t kResolvConfMode = 0666;
constexpr mode_t kTokenMode = 0644;
constexpr size_t kReadChunk = 65536;
constexpr unsigned kStartPause = 2;  // seconds, as the agent's before it looks at the drive
constexpr unsigned kMountPause = 5;  // and after it has mounted the medium

// What the pass writes for bench/budget's record.
constexpr const char* kInterfaces =
    "auto lo\niface lo inet loopback\nauto eth0\niface eth0 inet static\naddress 192.0.2.10\n"
    "netmask 255.255.255.0\ngateway 192.0.2.1\ndns-nameservers 192.0.2.53 198.51.100.53\nauto eth1\n"
    "iface eth1 inet static\naddress 198.51.100.10\nnetmask 255.255.0.0";
constexpr const char* kResolvConf = "nameserver 192.0.2.53\nnameserver 198.51.100.53\n";
constexpr const char* kTokenText = "budget-0001";
constexpr const char* kPasswordLine = "root:budget-secret-1\n";
constexpr const char* kNewHostName = "budget-host";
constexpr const char* kHostsText = "127.0.0.1\tlocalhost\n127.0.1.1\tbudget-host\n";
constexpr const char* kHostnameText = "budget-host\n";

// The pass's commands, each started as `bash -c TEXT`, before and after the files are written.
constexpr const char* kMountCommands[] = {"umount /dev/cdrom>/dev/null", "mkdir /mnt/cdrom >/dev/null",
                                          "mount /dev/cdrom /mnt/cdrom 2>/dev/null"};
constexpr const char* kNetworkCommands[] = {
    "ifconfig eth0 down;ifconfig eth0 up;ifconfig eth1 down;ifconfig eth1 up", "/etc/init.d/networking restart",
    "/etc/init.d/networking stop", "/etc/init.d/networking start"};
constexpr const char* kEjectCommands[] = {"eject", "eject -t"};

alignas(nlmsghdr) char buffer[kReadChunk];

// Starts `argv` as the agent starts a program: standard input from `input` (-1: the null device),
// output and error to the null device, no signal blocked and the default reaction to those the agent
// changes. Returns its process id, or -1.
pid_t Start(char* const argv[], int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, kNullDevice, O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, kNullDevice, O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, kNullDevice, O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

void Reap(pid_t pid) {
  int status;
  if (pid > 0) waitpid(pid, &status, 0);
}

void RunShell(const char* text) {
  char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"), const_cast<char*>(text), nullptr};
  Reap(Start(argv, -1));
}

// The password goes through a pipe, written once the tool runs.
void SetPassword() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  char* argv[] = {const_cast<char*>("chpasswd"), nullptr};
  pid_t pid = Start(argv, fds[0]);
  close(fds[0]);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  pollfd ready = {fds[1], POLLOUT, 0};
  poll(&ready, 1, -1);
  if (write(fds[1], kPasswordLine, std::strlen(kPasswordLine)) < 0) std::perror("chpasswd");
  close(fds[1]);
  Reap(pid);
}

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// The record is opened as the agent opens it: never waiting, its kind checked before it is read.
void ReadWhole(const char* path, bool record = false) {
  int fd = open(path, record ? O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (record && fstat(fd, &st) != 0) std::perror(path);
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

// Returns the open file: the pass keeps the interfaces file open until its commands have run.
int Write(const char* path, const char* text, mode_t mode) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd >= 0 && write(fd, text, std::strlen(text)) < 0) std::perror(path);
  return fd;
}

// What a crash-safe rewrite cannot do without: the old file's mode (its owner is already the
// process's), a new file beside it written and synced, renamed over it, and the folder synced so that
// the rename lasts.
void Replace(const char* path, const char* temp, const char* text) {
  struct stat st;
  if (lstat(path, &st) != 0) std::perror(path);
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, text, std::strlen(text)) < 0 || fchmod(fd, st.st_mode & 07777) != 0 || fsync(fd) != 0 ||
      rename(temp, path) != 0) {
    std::perror(path);
  }
  int dir = open(kEtc, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dir);
  close(dir);
  close(fd);
}

void SetHostName() {
  ReadWhole(kHostnamePath);
  ReadWhole(kHostsPath);
  Replace(kHostsPath, "/etc/.dorvane.hosts", kHostsText);
  Replace(kHostnamePath, "/etc/.dorvane.hostname", kHostnameText);
  char* argv[] = {const_cast<char*>("hostname"), const_cast<char*>(kNewHostName), nullptr};
  Reap(Start(argv, -1));
}

void DumpLinks() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  struct {
    nlmsghdr header;
    ifinfomsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  for (bool done = false; !done;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_TRUNC);
    if (n <= 0) break;
    int remaining = static_cast<int>(n);
    for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(m, remaining); m = NLMSG_NEXT(m, remaining)) {
      if (m->nlmsg_type == NLMSG_DONE || m->nlmsg_type == NLMSG_ERROR) done = true;
    }
  }
  close(fd);
}

void Pass() {
  sleep(kStartPause);
  char exe[4096];
  if (readlink("/proc/self/exe", exe, sizeof exe) < 0) std::perror("readlink");
  Exists(kDrive);
  close(open(kDrive, O_RDONLY | O_CLOEXEC));
  Exists(kDrive);
  if (!Exists(kRecord)) {
    RunShell(kMountCommands[0]);
    if (!Exists(kMountPoint)) RunShell(kMountCommands[1]);
    RunShell(kMountCommands[2]);
    sleep(kMountPause);
  }
  Exists(kRecord);
  ReadWhole(kRecord, true);
  ReadWhole(kToken);
  Exists(kOsRelease);
  ReadWhole(kOsRelease);
  DumpLinks();
  DumpLinks();
  if (Exists(kIfup)) access(kIfup, X_OK);
  int interfaces = Write(kInterfacesPath, kInterfaces, kInterfacesMode);
  close(Write(kResolvConfPath, kResolvConf, kResolvConfMode));
  for (const char* command : kNetworkCommands) RunShell(command);
  close(interfaces);
  SetPassword();
  SetHostName();
  close(Write(kToken, kTokenText, kTokenMode));
  for (const char* command : kEjectCommands) RunShell(command);
}

long long CpuNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  long long before = CpuNanoseconds();
  Pass();
  long long after = CpuNanoseconds();
  std::printf("%lld\n", after - before);
  return 0;
}
