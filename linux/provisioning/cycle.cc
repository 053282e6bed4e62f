#include "linux/provisioning/cycle.h"

#include <cstdio>
#include <functional>

#include "linux/identity/distribution.h"
#include "linux/identity/hostname.h"
#include "linux/identity/password.h"
#include "linux/network/set_ip.h"
#include "linux/provisioning/syscfg.h"
#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr unsigned kStateFileMode = 0644;
constexpr unsigned kStateFolderMode = 0755;
constexpr unsigned kDiskScriptMode = 0700;  // owner only, from the first byte: it may hold secrets
constexpr size_t kMaxSyscfg = 1 << 20;      // a real record is a few hundred bytes; so is its token
constexpr const char* kPasswordAccount = "root";
constexpr const char* kEjectProgram = "eject";

constexpr int kStartPause = 2;
constexpr int kNoMediumPause = 10;
constexpr int kRetryPause = 5;  // device gone, mount settling, file missing, unreadable or undecodable
constexpr int kRestPause = 20;

std::string ChooseDevice() {
  // A drive whose status cannot be had is passed over like a missing one.
  if (IsPathExits(kDevices[0])) return kDevices[0];
  if (IsPathExits(kDevices[1])) return kDevices[1];
  return kDevices[2];  // probed even when missing: the probe then fails and the scan waits
}

struct FoundRecord {
  Syscfg record;
  std::string device;  // the drive it came from
};

// Writes a state file through `write`, beside the executable or, where that fails for whatever reason,
// into kStateFolder, made when missing. Gives the path that took it; nothing when neither did.
std::optional<std::string> StoreState(const std::string& dir, const char* name,
                                      const std::function<bool(const std::string&)>& write) {
  if (write(dir + name)) return dir + name;
  std::string folder = kStateFolder;
  folder.pop_back();
  // Owned by the process, root, with exactly this mode: what lies in it is run as root.
  if (Sys().Stat(folder) == PathStatus::kMissing) Sys().MakeDirectory(folder, kStateFolderMode);
  std::string fallback = kStateFolder + std::string(name);
  if (write(fallback)) return fallback;
  return std::nullopt;
}

// Known when a token file holds exactly the record's token, beside the executable or in kStateFolder,
// or when it is the token this process applied last and could store nowhere.
bool IsKnown(const std::string& token, const std::string& dir, const PassMemory& memory) {
  for (const std::string& path : {dir + kTokenFile, kStateFolder + std::string(kTokenFile)}) {
    std::string stored;
    // Unreadable, a FIFO or absurdly large: this one does not know the record.
    if (Sys().ReadRegularFile(path, kMaxSyscfg, &stored) && stored == token) return true;
  }
  return memory.unstoredToken == token;
}

// Scans until a new record is in the drive. A path whose status cannot be had counts as missing
// throughout (IsPathExits), so the scan waits and looks again.
FoundRecord ScanForNewRecord(const std::string& dir, const PassMemory& memory) {
  for (;;) {
    std::string device = ChooseDevice();
    if (!Sys().ProbeDevice(device)) {
      Sys().Sleep(kNoMediumPause);
      continue;
    }
    if (!IsPathExits(device)) {
      Sys().Sleep(kRetryPause);
      continue;
    }
    if (!IsPathExits(kSyscfgPath)) {
      RunShell("umount " + device + ">/dev/null");
      if (!IsPathExits(kMountPoint)) RunShell("mkdir /mnt/cdrom >/dev/null");
      RunShell("mount " + device + " /mnt/cdrom 2>/dev/null");
      Sys().Sleep(kRetryPause);
      // A mount that finds a type only among the file systems the kernel has loaded (BusyBox's) never
      // finds ISO 9660 at boot; named, the kernel loads it.
      if (!IsPathExits(kSyscfgPath)) RunShell("mount -t iso9660 -o ro " + device + " /mnt/cdrom 2>/dev/null");
    }
    if (!IsPathExits(kSyscfgPath)) {
      Sys().Sleep(kRetryPause);
      continue;
    }
    std::string bytes;
    // Only a regular file of a sane size: a FIFO, a device or a huge file is a medium not to be read.
    if (!Sys().ReadRegularFile(kSyscfgPath, kMaxSyscfg, &bytes)) {
      Sys().Sleep(kRetryPause);
      continue;
    }
    std::optional<Syscfg> record = ParseSyscfg(bytes);
    if (!record) {
      Sys().Sleep(kRetryPause);
      continue;
    }
    if (IsKnown(record->Token, dir, memory)) {
      Eject(device);
      // A drive that keeps the medium would have it found, mounted and ejected again at once, for ever.
      Sys().Sleep(kNoMediumPause);
      continue;
    }
    return {*record, device};  // unreadable token files or other tokens: the record is new
  }
}

void RunDiskScript(const Syscfg& record, const std::string& dir) {
  std::optional<std::string> written = StoreState(dir, kDiskScriptFile, [&](const std::string& script) {
    // An earlier script may have been readable by others: closed before the new text goes in.
    Sys().Chmod(script, kDiskScriptMode);  // missing: created owner-only below
    return WriteWholeFile(script, record.DiskPartStr, kDiskScriptMode);
  });
  // Written nowhere: the command still runs on whatever the file beside the executable holds.
  std::string script = written.value_or(dir + kDiskScriptFile);
  // Owner-only: a script that root runs must not be writable by anyone else.
  std::string word = ShellWord(script);
  RunShell("chmod 700 " + word + " && " + word + " ");
}

void ApplyRecord(const Syscfg& record, const std::string& dir) {
  IpInfo ipInfo = BuildIpInfo(record);
  DistributionIdentity identity = OsAndVer();
  for (ApplyStep step : StepsFor(record)) {
    switch (step) {
      case ApplyStep::kNetwork:
        SetIp(ipInfo, identity.osStr, identity.verStr);
        break;
      case ApplyStep::kPassword:
        SetPassword(kPasswordAccount, record.Passwd);
        break;
      case ApplyStep::kHostName:
        SetHostName(identity.osStr, record.HostName);
        break;
      case ApplyStep::kDisk:
        RunDiskScript(record, dir);
        break;
      case ApplyStep::kDiskCommand:
        RunShell(record.DiskPartCmd);
        break;
    }
  }
}

}  // namespace

bool IsPathExits(const std::string& path) {
  return Sys().Stat(path) == PathStatus::kExists;  // any failure, not only a missing path, is false
}

std::string GetCurrentAbPath() {
  std::string exe, error;
  if (!Sys().ExecutablePath(&exe, &error)) {
    std::fprintf(stderr, "%s %s\n", Sys().LocalTimestamp().c_str(), error.c_str());
    Sys().Exit(1);
  }
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? "" : exe.substr(0, slash);
  return Sys().ResolvePath(dir) + "/";
}

void Eject(const std::string& device) {
  if (Sys().FindProgram(kEjectProgram)) {
    RunShell("eject");
    RunShell("eject -t");
    return;
  }
  // As the program does: the medium leaves its mount point before the tray opens. Nothing mounted
  // there, a busy mount, a drive that refuses or is gone: all change nothing.
  Sys().Unmount(kMountPoint);
  Sys().EjectDrive(device);
}

void cloudInit(PassMemory& memory) {
  Sys().Sleep(kStartPause);
  std::string dir = GetCurrentAbPath();
  FoundRecord found = ScanForNewRecord(dir, memory);
  ApplyRecord(found.record, dir);
  // Last, so a pass cut short is redone.
  std::optional<std::string> stored = StoreState(dir, kTokenFile, [&](const std::string& tokenPath) {
    return WriteWholeFile(tokenPath, found.record.Token, kStateFileMode);
  });
  // Stored nowhere: remembered, so the record is applied once per start of the agent, not at every pass.
  memory.unstoredToken = stored ? std::nullopt : std::optional<std::string>(found.record.Token);
  Eject(found.device);
  Sys().Sleep(kRestPause);
}

void cloudInit() {
  PassMemory fresh;
  cloudInit(fresh);
}

}  // namespace dorvane
