#include "linux/medium/preview.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "linux/medium/test_record.h"
#include "linux/provisioning/base64.h"
#include "linux/system/real_system.h"
#include "tests/support/fake_system.h"
#include "tests/support/path_contract.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

std::string Step(const GuestEvent& e) {
  switch (e.kind) {
    case GuestEvent::kSleep:
      return "sleep " + std::to_string(e.seconds);
    case GuestEvent::kRun: {
      if (e.call.program == "bash" && e.call.args.size() == 2) return "shell " + e.call.args[1];
      if (e.call.program == "sh" && e.call.args.size() == 2) return "sh " + e.call.args[1];
      std::string line = e.call.program;
      for (const std::string& arg : e.call.args) line += " " + arg;
      return line;
    }
    case GuestEvent::kWrite:
      return "write " + e.path;
    case GuestEvent::kRemove:
      return "remove " + e.path;
    case GuestEvent::kMakeDirectory:
      return "mkdir " + e.path;
    case GuestEvent::kRequest:
      return "(" + e.call.program + ") " + e.call.args.at(0);
    case GuestEvent::kSymlink:
      return "link " + e.path + " -> " + e.target;
    default:
      return "other " + e.path;
  }
}

// True when `wanted` appears in `steps` in this order, other steps allowed between.
::testing::AssertionResult InOrder(const std::vector<GuestEvent>& events, const std::vector<std::string>& wanted) {
  std::string all;
  size_t next = 0;
  for (const GuestEvent& e : events) {
    std::string step = Step(e);
    all += "\n  " + step;
    if (next < wanted.size() && step == wanted[next]) ++next;
  }
  if (next == wanted.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing \"" << wanted[next] << "\" (in order) among:" << all;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Preview RunPass(const PreviewGuest& guest) {
  std::string error;
  std::optional<Preview> preview = RunPreview(EncodeBase64(TestRecord()), guest, &error);
  EXPECT_TRUE(preview) << error;
  // value() throws when there is no preview, which fails this test alone instead of the whole binary.
  Preview result = std::move(preview.value());
  EXPECT_EQ(result.stopped, "");
  return result;
}

// A whole pass on Ubuntu 22.04: the netplan file replaces the image's, the password and the name are
// set, the token is stored last, the medium ejected, and the pass rests; its waits add up.
TEST(PreviewTest, Ubuntu2204) {
  Preview preview = RunPass({"ubuntu:22.04", "", {}});
  PreviewSystem& guest = *preview.guest;
  EXPECT_TRUE(InOrder(guest.events, {"sleep 2", "write /etc/netplan/50-cloud-init.yaml", "chpasswd",
                                     "sudo hostname db02", "write /opt/dorvane/log.log", "shell eject", "shell eject -t",
                                     "sleep 20"}));
  EXPECT_EQ(Step(guest.events.back()), "sleep 20");
  std::string netplan = guest.Current("/etc/netplan/50-cloud-init.yaml").value_or("");
  EXPECT_NE(netplan.find("eth0:"), std::string::npos) << netplan;
  EXPECT_NE(netplan.find("192.0.2.10/24"), std::string::npos) << netplan;
  EXPECT_NE(netplan.find("eth1:"), std::string::npos) << netplan;
  EXPECT_EQ(guest.Current("/opt/dorvane/log.log"), "tok-1");
  EXPECT_EQ(guest.Current("/etc/hostname"), "db02\n");
  EXPECT_EQ(guest.Original("/etc/hostname"), "ubuntu\n");

  std::string text = RenderPreview(preview, Style{});
  EXPECT_NE(text.find("(standard input: \"root:******\\n\")"), std::string::npos) << text;
  EXPECT_EQ(text.find(kTestPassword), std::string::npos) << text;
  EXPECT_NE(text.find("=== /etc/hostname: changed (mode 0644)\n--- a/etc/hostname\n+++ b/etc/hostname\n"
                      "@@ -1 +1 @@\n-ubuntu\n+db02\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("=== /opt/dorvane/log.log: new file (mode 0644)\n--- /dev/null\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(waits: " + std::to_string(guest.clock) + " s in all)"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "colours only when asked for";
  EXPECT_NE(RenderPreview(preview, Style{true}).find("\x1b[32m+db02\x1b[0m"), std::string::npos);
}

// The Red Hat side: ifcfg files named after the interfaces that carry the record's MACs, here given
// other names than the defaults.
TEST(PreviewTest, Centos7IfcfgFilesByInterfaceName) {
  Preview preview = RunPass({"centos:7", "", {*ParseNic("ens3=52:54:00:12:34:56"), *ParseNic("ens4=52-54-00-AB-CD-EF")}});
  PreviewSystem& guest = *preview.guest;
  std::string first = guest.Current("/etc/sysconfig/network-scripts/ifcfg-ens3").value_or("");
  EXPECT_NE(first.find("IPADDR=192.0.2.10\n"), std::string::npos) << first;
  EXPECT_NE(first.find("DEVICE=ens3\n"), std::string::npos) << first;
  std::string second = guest.Current("/etc/sysconfig/network-scripts/ifcfg-ens4").value_or("");
  EXPECT_NE(second.find("IPADDR=198.51.100.10\n"), std::string::npos) << second;
  // The image's DHCP file for eth0 goes.
  EXPECT_EQ(guest.Current("/etc/sysconfig/network-scripts/ifcfg-eth0"), std::nullopt);
  EXPECT_TRUE(InOrder(guest.events, {"remove /etc/sysconfig/network-scripts/ifcfg-eth0", "chpasswd",
                                     "sudo hostname db02", "write /opt/dorvane/log.log"}));
  EXPECT_NE(RenderPreview(preview, Style{}).find("=== /etc/sysconfig/network-scripts/ifcfg-eth0: removed\n"),
            std::string::npos);
}

// Each built-in guest takes a whole pass to its end and is identified as the distribution it plays.
TEST(PreviewTest, EveryBuiltInGuestRunsThrough) {
  for (const std::string& name : BuiltInGuestNames()) {
    SCOPED_TRACE(name);
    Preview preview = RunPass({name, "", {}});
    EXPECT_EQ(preview.guest->Current("/opt/dorvane/log.log"), "tok-1");
    EXPECT_TRUE(InOrder(preview.guest->events, {"chpasswd", "write /opt/dorvane/log.log", "sleep 20"}));
  }
}

// Guests that neither family serves get their addresses through the stack each runs; without sudo the
// running name is set by the program itself.
TEST(PreviewTest, GuestsOutsideTheFamiliesUseTheirStack) {
  const std::string networkd = "/etc/systemd/network/10-dorvane-";
  const std::string keyfiles = "/etc/NetworkManager/system-connections/dorvane-";
  struct Case {
    std::string guest;
    std::vector<std::string> steps;
  } cases[] = {
      {"amazon:2023", {"mkdir /etc/systemd/network", "write " + networkd + "eth0.network",
                       "write " + networkd + "eth1.network", "networkctl reload", "networkctl reconfigure eth0",
                       "networkctl reconfigure eth1", "chpasswd", "sudo hostname db02"}},
      {"arch", {"mkdir /etc/systemd/network", "write " + networkd + "eth0.network", "networkctl reload",
                "chpasswd", "(sethostname) db02"}},
      {"opensuse-leap:15", {"write /etc/sysconfig/network/ifcfg-eth0", "write /etc/sysconfig/network/ifcfg-eth1",
                            "write /etc/sysconfig/network/ifroute-eth0", "write /etc/sysconfig/network/config",
                            "netconfig update -f", "wicked ifreload eth0 eth1", "chpasswd", "sudo hostname db02"}},
      {"alpine", {"write /etc/network/interfaces", "write /etc/resolv.conf", "sh /etc/init.d/networking restart",
                  "chpasswd", "hostname db02"}},
      {"amazon:2", {"remove /etc/sysconfig/network-scripts/ifcfg-eth0",
                    "write /etc/sysconfig/network-scripts/ifcfg-eth0", "service network restart", "chpasswd"}},
      {"kali", {"write " + keyfiles + "eth0.nmconnection", "nmcli connection load " + keyfiles + "eth0.nmconnection",
                "nmcli --wait 30 connection up id dorvane-eth1", "chpasswd"}},
      {"debian:testing", {"write /etc/network/interfaces", "shell /etc/init.d/networking start", "chpasswd"}},
      {"gentoo", {"write /etc/conf.d/net", "link /etc/init.d/net.eth0 -> net.lo", "rc-service net.eth0 restart",
                  "rc-service net.eth1 restart", "chpasswd"}},
      {"void", {"write /etc/dhcpcd.conf", "dhcpcd -n eth0 eth1", "chpasswd", "sudo hostname db02"}},
      {"arch-dhcpcd", {"write /etc/dhcpcd.conf", "dhcpcd -n eth0 eth1", "chpasswd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest);
    Preview preview = RunPass({c.guest, "", {}});
    EXPECT_TRUE(InOrder(preview.guest->events, c.steps));
  }
  Preview wicked = RunPass({"opensuse-leap:15", "", {}});
  EXPECT_NE(RenderPreview(wicked, Style{}).find("-NETCONFIG_DNS_STATIC_SERVERS=\"\"\n"
                                                "+NETCONFIG_DNS_STATIC_SERVERS=\"203.0.113.53 203.0.113.54\"\n"),
            std::string::npos);
  Preview arch = RunPass({"arch", "", {}});
  EXPECT_NE(RenderPreview(arch, Style{}).find("  mkdir  0755 /etc/systemd/network\n"), std::string::npos);
}

// The built-in guests lack what their cloud images lack, and the steps name what stands in: Alpine's
// sh, the system call where Arch has no hostname, the drive request where Debian's cloud images have no
// eject; a guest whose /etc/hostname names nothing, or that has none, keeps the new name there.
TEST(PreviewTest, GuestsAsTheirImagesShip) {
  const std::vector<std::string> drive = {"write /opt/dorvane/log.log", "(umount) /mnt/cdrom", "(eject) /dev/cdrom",
                                          "sleep 20"};
  struct Case {
    std::string guest;
    std::vector<std::string> steps;
    std::vector<std::string> absent;  // steps that must not be taken
    std::optional<std::string> nameFileBefore;
    std::string shown;  // a line of the rendered steps
  } cases[] = {
      {"alpine", {"sh /etc/init.d/networking restart", "hostname db02", "sh eject", "sh eject -t"},
       {"shell eject", "sudo hostname db02"}, "alpine\n", "  shell (sh) eject -t\n"},
      {"arch", {"chpasswd", "(sethostname) db02", "shell eject"}, {"hostname db02", "sudo hostname db02"},
       "archlinux\n", "  set running host name (system call) db02\n"},
      {"fedora:41", {"chpasswd", "write /etc/hostname", "hostname db02", "shell eject"}, {}, std::nullopt,
       "=== /etc/hostname: new file (mode 0644)\n"},
      {"debian:12-genericcloud", Join({{"shell sudo netplan apply", "write /etc/hostname"}, drive}),
       {"shell eject", "shell eject -t"}, "", "  eject /dev/cdrom (drive request)\n"},
      {"debian:13-genericcloud", Join({{"write /etc/netplan/50-cloud-init.yaml", "write /etc/hostname"}, drive}),
       {"shell eject"}, "", "  unmount /mnt/cdrom (system call)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest);
    Preview preview = RunPass({c.guest, "", {}});
    PreviewSystem& guest = *preview.guest;
    EXPECT_TRUE(InOrder(guest.events, c.steps));
    for (const GuestEvent& e : guest.events) {
      for (const std::string& step : c.absent) EXPECT_NE(Step(e), step);
    }
    EXPECT_EQ(guest.Original("/etc/hostname"), c.nameFileBefore);
    EXPECT_EQ(guest.Current("/etc/hostname"), "db02\n");
    std::string text = RenderPreview(preview, Style{});
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
  }
}

// The preview says where the token is kept: beside the agent, in /var/lib/dorvane where the agent's
// folder is read-only (an image-mode guest's /opt), or only in memory where neither can be written.
TEST(PreviewTest, SaysWhereTheTokenIsKept) {
  struct Case {
    std::vector<std::string> readOnly;
    std::vector<std::string> steps;
    std::string line;
  } cases[] = {
      {{}, {"write /opt/dorvane/log.log", "shell eject"}, "Token kept: /opt/dorvane/log.log, beside the agent"},
      {{"/opt"},
       {"mkdir /var/lib/dorvane", "write /var/lib/dorvane/log.log", "shell eject"},
       "Token kept: /var/lib/dorvane/log.log, since the agent's folder cannot be written"},
      {{"/opt", "/var"},
       {"shell eject"},
       "Token kept: in the agent's memory only, until it is started again: neither its folder nor "
       "/var/lib/dorvane/ can be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.readOnly));
    Preview preview = RunPass({"ubuntu:22.04", "", {}, c.readOnly});
    EXPECT_TRUE(InOrder(preview.guest->events, c.steps));
    std::string rendered = RenderPreview(preview, Style{});
    size_t second = rendered.find('\n') + 1;
    EXPECT_EQ(rendered.substr(second, rendered.find('\n', second) - second), c.line);
  }
}

// The preview names the init system the agent would register itself with on each guest.
TEST(PreviewTest, SaysWhichInitSystem) {
  struct Case {
    std::string guest;
    std::string line;
  } cases[] = {
      {"void", "Init system: runit"},
      {"arch-dhcpcd", "Init system: systemd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest);
    std::string rendered = RenderPreview(RunPass({c.guest, "", {}}), Style{});
    EXPECT_NE(rendered.find("\n" + c.line + "\n\n"), std::string::npos) << rendered.substr(0, 300);
  }
}

// The preview says which way the network step takes on the guest, and the signs that chose it.
TEST(PreviewTest, SaysWhichNetworkWayAndWhy) {
  struct Case {
    std::string guest;
    std::string line;
  } cases[] = {
      {"centos:7", "Network way: the Red Hat family's own step, for \"centos\""},
      {"ubuntu:22.04", "Network way: the Debian family's own step, for \"ubuntu\" 22.04"},
      {"arch", "Network way: systemd-networkd, the first stack whose signs the guest shows: "
               "/run/systemd/netif/state there"},
      {"kali", "Network way: NetworkManager, the first stack whose signs the guest shows: nmcli on the search "
               "path, NetworkManager.service wanted by multi-user.target"},
      {"opensuse-leap:15", "Network way: wicked, the first stack whose signs the guest shows: wicked on the search "
                           "path, /etc/sysconfig/network a folder (shell scripts source its files as root)"},
      {"void", "Network way: dhcpcd, the first stack whose signs the guest shows: dhcpcd on the search path, "
               "/etc/runit/runsvdir/default/dhcpcd there"},
      {"arch-dhcpcd", "Network way: dhcpcd, the first stack whose signs the guest shows: dhcpcd on the search "
                      "path, dhcpcd.service wanted by multi-user.target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest);
    std::string rendered = RenderPreview(RunPass({c.guest, "", {}}), Style{});
    EXPECT_EQ(rendered.substr(0, rendered.find('\n')), c.line);
  }
  fs::path root = fs::temp_directory_path() / ("dorvane-preview-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "etc");
  std::ofstream(root / "etc/os-release") << "ID=slackware\n";
  std::string rendered = RenderPreview(RunPass({"", root.string(), {}}), Style{});
  EXPECT_EQ(rendered.substr(0, rendered.find('\n')),
            "Network way: none: the guest shows the signs of no network stack the agent knows");
  fs::remove_all(root);
}

// The built-in guest's folders as the agent sees them: what the tree holds, what the pass made and
// wrote, less what it removed.
TEST(PreviewTest, FoldersOfABuiltInGuest) {
  PreviewSystem guest(BuiltInGuest("amazon:2").value(), "");
  std::vector<std::string> names;
  ASSERT_TRUE(guest.ListDirectory("/etc/sysconfig", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"network", "network-scripts"}));
  EXPECT_FALSE(guest.ListDirectory("/etc/sysconfig/network", &names));  // a file
  EXPECT_FALSE(guest.ListDirectory("/etc/none", &names));
  EXPECT_TRUE(guest.MakeDirectory("/etc/sysconfig/new", 0755, nullptr));
  std::string error;
  EXPECT_FALSE(guest.MakeDirectory("/etc/sysconfig/new", 0755, &error));
  EXPECT_EQ(error, "mkdir /etc/sysconfig/new: file exists");
  EXPECT_FALSE(guest.MakeDirectory("/none/new", 0755, &error));
  EXPECT_EQ(error, "mkdir /none/new: no such file or directory");
  EXPECT_TRUE(guest.InstallFile("/etc/sysconfig/network-scripts/ifcfg-eth1", "x", 0644, nullptr));
  EXPECT_TRUE(guest.Remove("/etc/sysconfig/network-scripts/ifcfg-eth0", nullptr));
  ASSERT_TRUE(guest.ListDirectory("/etc/sysconfig/network-scripts", &names));
  EXPECT_EQ(names, std::vector<std::string>{"ifcfg-eth1"});
  ASSERT_TRUE(guest.ListDirectory("/etc/sysconfig", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"network", "network-scripts", "new"}));
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    ::lstat(entry.path().c_str(), &st);
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " ";
    if (entry.is_symlink()) {
      facts += "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      facts += HostFileText(entry.path().string()).value_or("");
    }
    files[entry.path().string()] = facts;
  }
  return files;
}

// A guest given as a folder is only read: its links are followed inside it, never out to this
// machine's files, and after the pass the folder is exactly as it was.
TEST(PreviewTest, RootFolderIsOnlyRead) {
  ScopedTempDir folder;
  const fs::path root = folder.path();
  auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  };
  write("etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  write("etc/hostname", "web01\n");
  write("etc/hosts", "127.0.0.1 localhost\n127.0.1.1 web01\n");
  write("etc/network/interfaces", "auto lo\niface lo inet loopback\n");
  write("run/guest-resolv.conf", "nameserver 192.0.2.99\n");
  fs::create_symlink("/run/guest-resolv.conf", root / "etc/resolv.conf");
  write("usr/sbin/ifup", "");
  fs::create_symlink("loop-b", root / "etc/loop-a");
  fs::create_symlink("loop-a", root / "etc/loop-b");
  auto before = Snapshot(root);

  Preview preview = RunPass({"", root.string(), {}});
  PreviewSystem& guest = *preview.guest;
  EXPECT_EQ(guest.Original("/etc/resolv.conf"), "nameserver 192.0.2.99\n");
  EXPECT_EQ(guest.Current("/etc/hostname"), "db02\n");
  std::string interfaces = guest.Current("/etc/network/interfaces").value_or("");
  EXPECT_NE(interfaces.find("address 192.0.2.10\n"), std::string::npos) << interfaces;
  EXPECT_EQ(guest.FindProgram("ifup"), "/usr/sbin/ifup");
  EXPECT_EQ(guest.FindProgram("netplan"), std::nullopt);
  EXPECT_EQ(guest.Stat("/etc/loop-a"), PathStatus::kOtherError);
  std::string small;
  EXPECT_TRUE(guest.ReadRegularFile("/etc/hostname", 5, &small));
  EXPECT_EQ(small, "db02\n");
  EXPECT_FALSE(guest.ReadRegularFile("/etc/hostname", 4, &small));
  EXPECT_FALSE(guest.ReadRegularFile("/etc", 100, &small));
  // The pass wrote the resolver file through the guest's link; a new file goes in place of the link
  // rather than through it, and only in memory.
  const std::string resolvers = "nameserver 203.0.113.53\nnameserver 203.0.113.54\n";
  EXPECT_EQ(guest.Current("/run/guest-resolv.conf"), resolvers);
  EXPECT_TRUE(guest.InstallFile("/etc/resolv.conf", "nameserver 192.0.2.98\n", 0600, nullptr));
  EXPECT_EQ(guest.Current("/etc/resolv.conf"), "nameserver 192.0.2.98\n");
  EXPECT_EQ(guest.CurrentMode("/etc/resolv.conf"), 0600u);
  EXPECT_EQ(guest.Current("/run/guest-resolv.conf"), resolvers);
  EXPECT_EQ(guest.Stat("/etc/network/../../etc/hostname"), PathStatus::kExists);
  EXPECT_EQ(guest.Original("/../../etc/hosts"), "127.0.0.1 localhost\n127.0.1.1 web01\n");

  // Folders are listed from the guest's own, and made in memory only.
  std::vector<std::string> names;
  ASSERT_TRUE(guest.ListDirectory("/etc/network", &names));
  EXPECT_EQ(names, std::vector<std::string>{"interfaces"});
  EXPECT_TRUE(guest.MakeDirectory("/etc/systemd", 0755, nullptr));
  ASSERT_TRUE(guest.ListDirectory("/etc", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"hostname", "hosts", "loop-a", "loop-b", "network", "os-release",
                                             "resolv.conf", "systemd"}));
  EXPECT_FALSE(guest.ListDirectory("/etc/hostname", &names));

  EXPECT_EQ(Snapshot(root), before);
}

// A guest folder holding files an earlier record had the agent write: the preview shows the removal of
// those this record does not configure, before the files it writes; the administrator's stay.
TEST(PreviewTest, ShowsTheRemovalOfAnEarlierRecordsFiles) {
  const std::string own = "# Written by dorvane; a later record replaces or removes this file.\n";
  struct Case {
    std::string way;
    std::vector<std::pair<std::string, std::string>> files;  // the guest's, besides its os-release
    std::vector<std::string> steps;
    std::string removed;  // shown so in the preview
    std::string kept;     // the administrator's
  } cases[] = {
      {"systemd-networkd",
       {{"run/systemd/netif/state", ""},
        {"etc/systemd/network/10-dorvane-ens9.network", "[Match]\nName=ens9\n"},
        {"etc/systemd/network/20-ens9.network", "[Match]\nName=ens9\n"}},
       {"remove /etc/systemd/network/10-dorvane-ens9.network", "write /etc/systemd/network/10-dorvane-eth0.network",
        "networkctl reload"},
       "/etc/systemd/network/10-dorvane-ens9.network", "/etc/systemd/network/20-ens9.network"},
      {"NetworkManager",
       {{"usr/bin/nmcli", ""},
        {"run/NetworkManager/running", ""},
        {"etc/NetworkManager/system-connections/dorvane-ens9.nmconnection", "[connection]\nid=dorvane-ens9\n"},
        {"etc/NetworkManager/system-connections/ens9.nmconnection", "[connection]\nid=ens9\n"}},
       {"remove /etc/NetworkManager/system-connections/dorvane-ens9.nmconnection",
        "write /etc/NetworkManager/system-connections/dorvane-eth0.nmconnection",
        "nmcli connection load /etc/NetworkManager/system-connections/dorvane-ens9.nmconnection",
        "nmcli connection load /etc/NetworkManager/system-connections/dorvane-eth0.nmconnection"},
       "/etc/NetworkManager/system-connections/dorvane-ens9.nmconnection",
       "/etc/NetworkManager/system-connections/ens9.nmconnection"},
      {"wicked",
       {{"usr/sbin/wicked", ""},
        {"etc/sysconfig/network/ifroute-ens9", own + "default 192.0.2.1 - ens9\n"},
        {"etc/sysconfig/network/ifcfg-ens9", "BOOTPROTO='dhcp'\n"}},
       {"remove /etc/sysconfig/network/ifroute-ens9", "write /etc/sysconfig/network/ifcfg-eth0",
        "wicked ifreload eth0 eth1"},
       "/etc/sysconfig/network/ifroute-ens9", "/etc/sysconfig/network/ifcfg-ens9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    fs::path root = fs::temp_directory_path() / ("dorvane-preview-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto write = [&](const std::string& path, const std::string& text) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path) << text;
    };
    write("etc/os-release", "ID=arch\n");
    for (const auto& [path, text] : c.files) write(path, text);

    Preview preview = RunPass({"", root.string(), {}});
    EXPECT_TRUE(InOrder(preview.guest->events, c.steps));
    EXPECT_EQ(preview.guest->Current(c.removed), std::nullopt);
    EXPECT_NE(preview.guest->Current(c.kept), std::nullopt);
    EXPECT_NE(RenderPreview(preview, Style{}).find("=== " + c.removed + ": removed\n"), std::string::npos)
        << RenderPreview(preview, Style{});
    fs::remove_all(root);
  }
}

// The preview resolves a guest folder's paths as the kernel would with that folder as its root.
TEST(PathContractTest, PreviewAnswersAsTheKernel) {
  ScopedTempDir scratch;
  PlantPathTree(scratch.path());
  std::vector<PathAnswer> kernel = AnswersInRoot(scratch.path(), false);
  ASSERT_EQ(kernel.size(), PathCases().size());
  PreviewSystem preview(GuestTree{}, scratch.path());
  for (size_t i = 0; i < kernel.size(); ++i) {
    SCOPED_TRACE(PathCases()[i].path);
    EXPECT_EQ(AskSystem(preview, PathCases()[i].path), kernel[i]);
  }
}

// The preview, given the tree as a guest folder, says what the machine says to every operation that
// changes or lists files and leaves the same tree in its memory, while the folder stays as it was.
TEST(PathContractTest, PreviewWritesAnswerAsTheKernel) {
  ScopedTempDir scratch;
  std::vector<WriteAnswer> kernel = KernelWriteAnswers(scratch.path());
  ASSERT_EQ(kernel.size(), WriteCases().size());
  ScopedTempDir guestFolder;
  PlantPathTree(guestFolder.path());
  const auto before = Snapshot(guestFolder.path());
  for (size_t i = 0; i < kernel.size(); ++i) {
    SCOPED_TRACE(WriteCases()[i].name);
    PreviewSystem preview(GuestTree{}, guestFolder.path());
    EXPECT_EQ(AnswerWrite(preview, WriteCases()[i]), kernel[i]);
  }
  EXPECT_EQ(Snapshot(guestFolder.path()), before);
}

// A link the agent makes is shown as a link, in the steps and among the files, not as a file's text.
TEST(PreviewTest, LinksAreShownAsLinks) {
  Preview preview{std::make_unique<PreviewSystem>(GuestTree{{}, {"/etc/init.d"}, {}}, ""), ""};
  ASSERT_TRUE(preview.guest->Symlink("net.lo", "/etc/init.d/net.eth0", nullptr));
  std::string text = RenderPreview(preview, Style{});
  EXPECT_NE(text.find("  link   /etc/init.d/net.eth0 -> net.lo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("=== /etc/init.d/net.eth0: link to net.lo\n"), std::string::npos) << text;
}

// A file the agent creates gets the mode it asks for less the guest's umask, 022 unless set otherwise;
// a file it installs gets exactly its mode.
TEST(PreviewSystemTest, NewFilesGetTheUmask) {
  PreviewSystem guest(GuestTree{{}, {"/etc"}, {}}, "");
  ASSERT_NE(guest.OpenForWrite("/etc/created", OpenMode::kTruncate, 0666, nullptr), nullptr);
  EXPECT_EQ(guest.CurrentMode("/etc/created"), 0644u);
  EXPECT_TRUE(guest.InstallFile("/etc/installed", "x", 0666, nullptr));
  EXPECT_EQ(guest.CurrentMode("/etc/installed"), 0666u);
  guest.umask = 077;
  ASSERT_NE(guest.OpenForWrite("/etc/private", OpenMode::kExclusive, 0666, nullptr), nullptr);
  EXPECT_EQ(guest.CurrentMode("/etc/private"), 0600u);
  EXPECT_EQ(guest.events.back().mode, 0600u);
}

}  // namespace
}  // namespace dorvane
