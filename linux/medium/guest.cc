/*
 * Describes fresh Linux guests in memory, each as a set of files with content and mode,
 * directories and program names. A constexpr table holds one row of flags and strings for each
 * image; a lookup by name picks a row, and Build turns it into a GuestTree. Build writes the
 * common parts first, then what the file layout decides, then the signs of the init system and the
 * network stack, which it gets through RowOf, FindNetworkWay and DressFor instead of spelling them
 * out here. A later step may write a path again and replace what an earlier one put there, so the
 * order of the steps matters. Nothing is kept between calls.
 */
#include "linux/medium/guest.h"

#include <string_view>

#include "linux/network/stack.h"
#include "linux/service/init_rows.h"

namespace dorvane {
namespace {

// Where the image keeps its files: the Debian or the Red Hat layout, or one of its own that only the
// flags below the layout fill. A layout is no network family: Kali keeps Debian's files and is served
// by the way it runs.
enum class FileLayout { kDebian, kRedHat, kOwn };

// A file the image ships beside its stack's signs.
struct ImageFile {
  // A row that lists fewer than three stackFiles leaves the other entries with this null path, and
  // Build skips them.
  const char* path = nullptr;  // nullptr: no file
  // Must not be null, since Build makes a std::string of it; the default gives an empty file.
  const char* content = "";
  // Octal permission bits. The two wicked ifcfg files override it with 0600.
  unsigned mode = 0644;
};

// What images that run systemd-networkd hold while it runs, and dhcpcd's configuration as it ships.
constexpr ImageFile kNetworkdState = {"/run/systemd/netif/state", "OPER_STATE=routable\n"};
// Shared by arch-dhcpcd and void, which run the same network stack under different init systems,
// systemd and runit. An edit here changes both guests.
constexpr ImageFile kDhcpcdConf = {
    "/etc/dhcpcd.conf",
    "# A sample configuration for dhcpcd.\n# See dhcpcd.conf(5) for details.\n\nhostname\nduid\npersistent\n"
    "option rapid_commit\noption domain_name_servers, domain_name, domain_search, host_name\n"
    "option classless_static_routes\noption interface_mtu\nrequire dhcp_server_identifier\nslaac private\n"};

// What /etc/hostname holds as the image ships: the name, nothing (Debian's cloud images), or there is
// no such file (Fedora Cloud).
enum class NameFile { kNamed, kEmpty, kMissing };

// What tells one fresh cloud image from another, as far as the agent looks.
// Rows name only what differs from the defaults: a flag that is left out is off, except the programs
// and the name file that every full install has.
struct Distro {
  // Compared whole, with no prefix match: "debian" finds nothing, while "debian:12" and
  // "debian:12-genericcloud" are separate rows.
  const char* name = nullptr;  // as given on the command line
  // Picks the branch of Build that writes the network files, and with it how flags such as
  // ifupdown are read.
  FileLayout layout = FileLayout::kOwn;
  // centos:6 is the row without it, so that guest is told by its centosRelease alone.
  const char* osRelease = nullptr;      // nullptr: the release has no /etc/os-release
  // Set for the centos rows alone; rocky, almalinux, rhel and ol go by their os-release.
  const char* centosRelease = nullptr;  // nullptr: none
  // Needed in every row, also where nameFile is kEmpty or kMissing, because Build puts it into
  // /etc/hosts without a null check.
  const char* hostName = nullptr;
  // Read in the Red Hat branch, where it adds the init script together with service, chkconfig and
  // ifconfig.
  bool legacyNetwork = false;  // the network init script of the network-scripts package
  // Its meaning depends on the layout: on Debian the interfaces file, the networking script, ifup,
  // ifdown and ifquery; on Red Hat only the programs ifup and ifdown; in a layout of its own
  // BusyBox's variant, which comes without ifquery.
  bool ifupdown = false;
  bool netplan = false;
  // In the Red Hat layout this adds nmcli and the folder for connection profiles. Kali, with
  // Debian's layout, is given its NetworkManager signs through stack and stackFolder.
  bool networkManager = false;
  // Adds systemctl and the directory that shows systemd running, whatever the layout. In the Red
  // Hat layout it also decides where the host name is kept: in /etc/hostname with systemd, in
  // /etc/sysconfig/network without.
  bool systemd = false;
  bool runit = false;  // process 1 is runit; a link in its folder enables a service
  // Without it a Red Hat guest still has the network-scripts folder, but with no interface file in
  // it, as on rocky:9.
  bool dhcpIfcfg = false;  // an ifcfg-eth0 for DHCP, as the image ships it
  // The network stack a guest outside the two families runs (FindNetworkWay), dressed with that way's
  // signs; and what else tells such guests apart.
  const char* stack = nullptr;
  // What the image holds besides the stack's signs.
  ImageFile stackFiles[3] = {};
  // Created as a directory, with nothing put in it by this field.
  const char* stackFolder = nullptr;
  // Unset entries are null and skipped. These come on top of the programs that DressFor gives for
  // the stack.
  const char* stackPrograms[2] = {};
  bool sudo = true;
  // What cloud images leave out that a full install has.
  bool bash = true;             // Alpine's shell is BusyBox sh
  bool hostnameProgram = true;  // Arch's cloud image has none
  bool eject = true;            // Debian's cloud images have none
  // The Red Hat layout looks at this only when systemd is set, so centos:6 has no /etc/hostname
  // although its row keeps the default kNamed.
  NameFile nameFile = NameFile::kNamed;
};

// Designated initializers have to follow the order in which Distro declares its fields, or the
// table does not compile. A new row is found by BuiltInGuest and listed by BuiltInGuestNames with
// no further change. Names should stay distinct, since the lookup stops at the first match.
constexpr Distro kDistros[] = {
    {
        .name = "ubuntu:16.04",
        .layout = FileLayout::kDebian,
        .osRelease = "NAME=\"Ubuntu\"\nVERSION=\"16.04.7 LTS (Xenial Xerus)\"\nID=ubuntu\nID_LIKE=debian\n"
            "PRETTY_NAME=\"Ubuntu 16.04.7 LTS\"\nVERSION_ID=\"16.04\"\n",
        .hostName = "ubuntu",
        .ifupdown = true,
        .systemd = true,
    },
    {
        .name = "ubuntu:18.04",
        .layout = FileLayout::kDebian,
        .osRelease = "NAME=\"Ubuntu\"\nVERSION=\"18.04.6 LTS (Bionic Beaver)\"\nID=ubuntu\nID_LIKE=debian\n"
            "PRETTY_NAME=\"Ubuntu 18.04.6 LTS\"\nVERSION_ID=\"18.04\"\n",
        .hostName = "ubuntu",
        .netplan = true,
        .systemd = true,
    },
    {
        .name = "ubuntu:20.04",
        .layout = FileLayout::kDebian,
        .osRelease = "NAME=\"Ubuntu\"\nVERSION=\"20.04.6 LTS (Focal Fossa)\"\nID=ubuntu\nID_LIKE=debian\n"
            "PRETTY_NAME=\"Ubuntu 20.04.6 LTS\"\nVERSION_ID=\"20.04\"\n",
        .hostName = "ubuntu",
        .netplan = true,
        .systemd = true,
    },
    {
        .name = "ubuntu:22.04",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
            "VERSION=\"22.04.4 LTS (Jammy Jellyfish)\"\nID=ubuntu\nID_LIKE=debian\n",
        .hostName = "ubuntu",
        .netplan = true,
        .systemd = true,
    },
    {
        .name = "ubuntu:24.04",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n"
            "VERSION=\"24.04.1 LTS (Noble Numbat)\"\nID=ubuntu\nID_LIKE=debian\n",
        .hostName = "ubuntu",
        .netplan = true,
        .systemd = true,
    },
    {
        .name = "debian:10",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Debian GNU/Linux 10 (buster)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"10\"\n"
            "VERSION=\"10 (buster)\"\nID=debian\n",
        .hostName = "debian",
        .ifupdown = true,
        .systemd = true,
    },
    {
        .name = "debian:11",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Debian GNU/Linux 11 (bullseye)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"11\"\n"
            "VERSION=\"11 (bullseye)\"\nID=debian\n",
        .hostName = "debian",
        .ifupdown = true,
        .systemd = true,
    },
    {
        .name = "debian:12",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "VERSION=\"12 (bookworm)\"\nID=debian\n",
        .hostName = "debian",
        .ifupdown = true,
        .systemd = true,
    },
    {
        .name = "centos:6",
        .layout = FileLayout::kRedHat,
        .centosRelease = "CentOS release 6.10 (Final)\n",
        .hostName = "localhost.localdomain",
        .legacyNetwork = true,
        .ifupdown = true,
        .dhcpIfcfg = true,
    },
    {
        .name = "centos:7",
        .layout = FileLayout::kRedHat,
        .osRelease =
            "NAME=\"CentOS Linux\"\nVERSION=\"7 (Core)\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\nVERSION_ID=\"7\"\n"
            "PRETTY_NAME=\"CentOS Linux 7 (Core)\"\n",
        .centosRelease = "CentOS Linux release 7.9.2009 (Core)\n",
        .hostName = "localhost.localdomain",
        .legacyNetwork = true,
        .ifupdown = true,
        .networkManager = true,
        .systemd = true,
        .dhcpIfcfg = true,
    },
    {
        .name = "centos:8",
        .layout = FileLayout::kRedHat,
        .osRelease = "NAME=\"CentOS Linux\"\nVERSION=\"8\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\nVERSION_ID=\"8\"\n"
            "PRETTY_NAME=\"CentOS Linux 8\"\n",
        .centosRelease = "CentOS Linux release 8.5.2111\n",
        .hostName = "localhost.localdomain",
        .ifupdown = true,
        .networkManager = true,
        .systemd = true,
        .dhcpIfcfg = true,
    },
    {
        .name = "centos:10",
        .layout = FileLayout::kRedHat,
        .osRelease = "NAME=\"CentOS Stream\"\nVERSION=\"10 (Coughlan)\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\n"
            "VERSION_ID=\"10\"\nPRETTY_NAME=\"CentOS Stream 10 (Coughlan)\"\n",
        .centosRelease = "CentOS Stream release 10 (Coughlan)\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
    },
    {
        .name = "rocky:8",
        .layout = FileLayout::kRedHat,
        .osRelease =
            "NAME=\"Rocky Linux\"\nVERSION=\"8.10 (Green Obsidian)\"\nID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n"
            "VERSION_ID=\"8.10\"\nPRETTY_NAME=\"Rocky Linux 8.10 (Green Obsidian)\"\n",
        .hostName = "localhost.localdomain",
        .ifupdown = true,
        .networkManager = true,
        .systemd = true,
        .dhcpIfcfg = true,
    },
    {
        .name = "rocky:9",
        .layout = FileLayout::kRedHat,
        .osRelease = "NAME=\"Rocky Linux\"\nVERSION=\"9.4 (Blue Onyx)\"\nID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n"
            "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"Rocky Linux 9.4 (Blue Onyx)\"\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
    },
    {
        .name = "almalinux:9",
        .layout = FileLayout::kRedHat,
        .osRelease =
            "NAME=\"AlmaLinux\"\nVERSION=\"9.4 (Seafoam Ocelot)\"\nID=\"almalinux\"\nID_LIKE=\"rhel centos fedora\"\n"
            "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"AlmaLinux 9.4 (Seafoam Ocelot)\"\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
    },
    {
        .name = "rhel:9",
        .layout = FileLayout::kRedHat,
        .osRelease = "NAME=\"Red Hat Enterprise Linux\"\nVERSION=\"9.4 (Plow)\"\nID=\"rhel\"\nID_LIKE=\"fedora\"\n"
            "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"Red Hat Enterprise Linux 9.4 (Plow)\"\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
    },
    {
        .name = "ol:9",
        .layout = FileLayout::kRedHat,
        .osRelease =
            "NAME=\"Oracle Linux Server\"\nVERSION=\"9.4\"\nID=\"ol\"\nID_LIKE=\"fedora\"\nVERSION_ID=\"9.4\"\n"
            "PRETTY_NAME=\"Oracle Linux Server 9.4\"\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
    },
    {
        .name = "fedora:41",
        .layout = FileLayout::kRedHat,
        .osRelease = "NAME=\"Fedora Linux\"\nVERSION=\"41 (Cloud Edition)\"\nID=fedora\nVERSION_ID=41\n"
            "PRETTY_NAME=\"Fedora Linux 41 (Cloud Edition)\"\n",
        .hostName = "localhost",
        .networkManager = true,
        .systemd = true,
        .nameFile = NameFile::kMissing,
    },
    // Debian's generic cloud images: netplan over systemd-networkd, no ifupdown, no eject, and an empty
    // /etc/hostname.
    {
        .name = "debian:12-genericcloud",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "VERSION=\"12 (bookworm)\"\nID=debian\n",
        .hostName = "localhost",
        .netplan = true,
        .systemd = true,
        .stack = "systemd-networkd",
        .stackFiles = {kNetworkdState},
        .eject = false,
        .nameFile = NameFile::kEmpty,
    },
    {
        .name = "debian:13-genericcloud",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"13\"\n"
            "VERSION=\"13 (trixie)\"\nID=debian\n",
        .hostName = "localhost",
        .netplan = true,
        .systemd = true,
        .stack = "systemd-networkd",
        .stackFiles = {kNetworkdState},
        .eject = false,
        .nameFile = NameFile::kEmpty,
    },
    // Guests that neither family serves: the network step takes the stack each runs.
    {
        .name = "debian:testing",
        .layout = FileLayout::kDebian,
        .osRelease =
            "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\nVERSION_CODENAME=trixie\n"
            "ID=debian\n",
        .hostName = "debian",
        .ifupdown = true,
        .systemd = true,
    },
    {
        .name = "kali",
        .layout = FileLayout::kDebian,
        .osRelease = "PRETTY_NAME=\"Kali GNU/Linux Rolling\"\nNAME=\"Kali GNU/Linux\"\nVERSION_ID=\"2024.4\"\n"
            "VERSION=\"2024.4\"\nVERSION_CODENAME=kali-rolling\nID=kali\nID_LIKE=debian\n",
        .hostName = "kali",
        .ifupdown = true,
        .networkManager = true,
        .systemd = true,
        .stack = "NetworkManager",
        .stackFolder = "/etc/NetworkManager/system-connections",
    },
    {
        .name = "amazon:2",
        .layout = FileLayout::kRedHat,
        .osRelease =
            "NAME=\"Amazon Linux\"\nVERSION=\"2\"\nID=\"amzn\"\nID_LIKE=\"centos rhel fedora\"\nVERSION_ID=\"2\"\n"
            "PRETTY_NAME=\"Amazon Linux 2\"\n",
        .hostName = "localhost.localdomain",
        .legacyNetwork = true,
        .ifupdown = true,
        .systemd = true,
        .dhcpIfcfg = true,
    },
    {
        .name = "amazon:2023",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"Amazon Linux\"\nVERSION=\"2023\"\nID=\"amzn\"\nID_LIKE=\"fedora\"\nVERSION_ID=\"2023\"\n"
            "PLATFORM_ID=\"platform:al2023\"\nPRETTY_NAME=\"Amazon Linux 2023\"\n",
        .hostName = "localhost.localdomain",
        .systemd = true,
        .stack = "systemd-networkd",
        .stackFiles = {kNetworkdState},
    },
    {
        .name = "opensuse-leap:15",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"openSUSE Leap\"\nVERSION=\"15.6\"\nID=\"opensuse-leap\"\nID_LIKE=\"suse opensuse\"\n"
            "VERSION_ID=\"15.6\"\nPRETTY_NAME=\"openSUSE Leap 15.6\"\n",
        .hostName = "localhost",
        .systemd = true,
        .stack = "wicked",
        .stackFiles = {{"/etc/sysconfig/network/config",
                        "## Type:        string\n## Default:     \"\"\nNETCONFIG_DNS_STATIC_SERVERS=\"\"\n"
                        "NETCONFIG_DNS_FORWARDER=\"resolver\"\n"},
                       {"/etc/sysconfig/network/ifcfg-eth0", "BOOTPROTO='dhcp'\nSTARTMODE='auto'\n", 0600},
                       {"/etc/sysconfig/network/ifcfg-lo", "IPADDR=127.0.0.1/8\nSTARTMODE=nfsroot\nBOOTPROTO=static\n",
                        0600}},
        .stackPrograms = {"ifup", "ifdown"},
    },
    {
        .name = "arch",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n",
        .hostName = "archlinux",
        .systemd = true,
        .stack = "systemd-networkd",
        .stackFiles = {kNetworkdState},
        .sudo = false,
        .hostnameProgram = false,
    },
    {
        .name = "gentoo",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=Gentoo\nID=gentoo\nPRETTY_NAME=\"Gentoo Linux\"\nANSI_COLOR=\"1;32\"\nVERSION_ID=2.17\n",
        .hostName = "localhost",
        .stack = "netifrc",
        .stackFiles = {{"/etc/conf.d/net", "# This blank configuration will automatically use DHCP\n"}},
        .sudo = false,
    },
    {
        .name = "arch-dhcpcd",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n",
        .hostName = "archlinux",
        .systemd = true,
        .stack = "dhcpcd",
        .stackFiles = {kDhcpcdConf},
        .sudo = false,
        .hostnameProgram = false,
    },
    {
        .name = "void",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"Void\"\nID=\"void\"\nDISTRIB_ID=\"void\"\nPRETTY_NAME=\"Void Linux\"\n",
        .hostName = "void",
        .runit = true,
        .stack = "dhcpcd",
        .stackFiles = {kDhcpcdConf},
    },
    {
        .name = "alpine",
        .layout = FileLayout::kOwn,
        .osRelease = "NAME=\"Alpine Linux\"\nID=alpine\nVERSION_ID=3.21.0\nPRETTY_NAME=\"Alpine Linux v3.21\"\n",
        .hostName = "alpine",
        .ifupdown = true,
        .stack = "ifupdown",
        .sudo = false,
        .bash = false,
    },
};

// Programs every guest has, and those the agent starts that come with each kind of guest.
constexpr const char* kBasePrograms[] = {"sh", "mount", "umount", "mkdir", "chmod", "rm", "chpasswd"};

// Goes from the general to the particular: base programs and release files, the layout's network
// files, runit's signs, the stack's signs, the image's own files, and systemd's signs last. For
// debian:12-genericcloud that means the netplan file from the Debian branch, then what DressFor
// gives for systemd-networkd, then the state file with its content.
GuestTree Build(const Distro& d) {
  GuestTree tree;
  // Adding a path a second time replaces both its content and its mode, which lets later steps
  // override earlier ones.
  auto add = [&](const std::string& path, const std::string& content, unsigned mode = 0644) {
    tree.files[path] = {content, mode};
  };
  for (const char* program : kBasePrograms) tree.programs.insert(program);
  tree.directories.insert("/var/lib");  // where the agent keeps its state when its own folder is read-only
  if (d.sudo) tree.programs.insert("sudo");
  if (d.bash) tree.programs.insert("bash");
  if (d.hostnameProgram) tree.programs.insert("hostname");
  if (d.eject) tree.programs.insert("eject");
  // A lambda because the layouts call it under different conditions. kMissing matches neither test
  // and writes nothing, which differs from kEmpty, where the file exists with no content.
  auto addNameFile = [&] {
    if (d.nameFile == NameFile::kNamed) add("/etc/hostname", std::string(d.hostName) + "\n");
    if (d.nameFile == NameFile::kEmpty) add("/etc/hostname", "");
  };
  // The null check has to come first: add takes a std::string, and one cannot be made from a null
  // pointer.
  if (d.osRelease) add("/etc/os-release", d.osRelease);
  if (d.centosRelease) add("/etc/centos-release", d.centosRelease);
  add("/etc/hosts", std::string("127.0.0.1   localhost\n127.0.1.1   ") + d.hostName + "\n");
  add("/etc/resolv.conf", "nameserver 10.0.2.3\n");
  if (d.layout == FileLayout::kDebian) {
    addNameFile();
    tree.programs.insert({"service", "ip"});
    // No row sets both ifupdown and netplan, so a Debian guest from the table has one of the two
    // configurations for eth0, both asking for DHCP.
    if (d.ifupdown) {
      add("/etc/network/interfaces",
          "source /etc/network/interfaces.d/*\n\nauto lo\niface lo inet loopback\n\nauto eth0\n"
          "iface eth0 inet dhcp\n");
      add("/etc/init.d/networking", "#!/bin/sh\n", 0755);
      tree.programs.insert({"ifup", "ifdown", "ifquery"});
    }
    if (d.netplan) {
      // Readable by its owner only, unlike the files that take add's default of 0644.
      add("/etc/netplan/50-cloud-init.yaml",
          "network:\n    ethernets:\n        eth0:\n            dhcp4: true\n    version: 2\n", 0600);
      tree.programs.insert("netplan");
    }
  } else if (d.layout == FileLayout::kRedHat) {
    // Before systemd, Red Hat systems kept the host name in /etc/sysconfig/network, so a guest
    // without systemd gets no /etc/hostname and has its name written there by the next step.
    if (d.systemd) addNameFile();
    // The appended host name belongs to the second branch only, as + binds tighter than ?:.
    // centos:6 gets "NETWORKING=yes" and "HOSTNAME=localhost.localdomain", while a guest with
    // systemd gets just the comment line.
    add("/etc/sysconfig/network",
        d.systemd ? std::string("# Created by anaconda\n")
                  : std::string("NETWORKING=yes\nHOSTNAME=") + d.hostName + "\n");
    if (d.dhcpIfcfg) {
      add("/etc/sysconfig/network-scripts/ifcfg-eth0",
          "DEVICE=eth0\nBOOTPROTO=dhcp\nONBOOT=yes\nTYPE=Ethernet\nUSERCTL=no\n");
    }
    if (d.legacyNetwork) {
      // On Red Hat systems /etc/init.d is a link to /etc/rc.d/init.d. Here the script is entered
      // under both paths, so a lookup by either one finds it; keep the two entries alike.
      add("/etc/rc.d/init.d/network", "#! /bin/bash\n", 0755);
      add("/etc/init.d/network", "#! /bin/bash\n", 0755);
      tree.programs.insert({"ifup", "ifdown", "service", "chkconfig", "ifconfig"});
    }
    // Separate from legacyNetwork because centos:8 and rocky:8 have ifup and ifdown without the
    // init script.
    if (d.ifupdown) tree.programs.insert({"ifup", "ifdown"});
    if (d.networkManager) {
      tree.programs.insert("nmcli");
      tree.directories.insert("/etc/NetworkManager/system-connections");
    }
    // Made for every guest of this layout, also for those such as rocky:9 and fedora:41 that have
    // no ifcfg file to put in it.
    tree.directories.insert("/etc/sysconfig/network-scripts");
  } else {
    addNameFile();
    // Only alpine takes this path. Unlike Debian's, its interfaces file has no source line, so
    // there is no interfaces.d folder to read from.
    if (d.ifupdown) {  // busybox's, over OpenRC
      add("/etc/network/interfaces", "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet dhcp\n");
      add("/etc/init.d/networking", "#!/sbin/openrc-run\n", 0755);
      tree.programs.insert({"ifup", "ifdown"});
    }
  }
  // What the agent's init rows look for on a guest that runit runs: process 1's name, and the folder
  // where a link enables a service.
  const InitRow* init = d.runit ? &RowOf(InitSystem::kRunit) : nullptr;
  // Empty on a guest without runit, so it may only be used together with a check of init. The
  // first enabling folder of the row stands for all of them, and the row must have at least one.
  const std::string_view enabling = init ? init->enablingFolders.front() : std::string_view();
  if (init) {
    add("/proc/1/comm", std::string(init->processName) + "\n");
    // Drops the last character, so that a folder written with a closing slash is entered without
    // it, in the form the other directories here have. The prefix test further down uses the uncut
    // text.
    tree.directories.insert(std::string(enabling.substr(0, enabling.size() - 1)));
  }
  if (d.stack) {
    // The result is dereferenced at once, so a row's stack must be a name that FindNetworkWay
    // knows, spelled the same way.
    const NetworkWay& way = *FindNetworkWay(d.stack);
    WayDress dress = DressFor(way);
    // runit enables the stack's service by a link in its folder, where systemd's guests want its unit.
    for (const char* path : way.signs.anyOf) {
      // The check of init is essential: with enabling empty, starts_with is true for every path,
      // and a systemd guest would lose its files to the last entry of anyOf. On void, a path under
      // runit's folder replaces the whole list that DressFor gave, so no other file of the dress
      // is added; if several paths match, the last one stays.
      if (init && std::string_view(path).starts_with(enabling)) dress.files = {path};
    }
    tree.programs.insert(dress.programs.begin(), dress.programs.end());
    tree.directories.insert(dress.folders.begin(), dress.folders.end());
    // These go in empty and with mode 0644, and they replace a file already entered at the same
    // path. Where the content of a stack's file matters, it has to come from stackFiles, which are
    // added afterwards.
    for (const std::string& file : dress.files) add(file, "");
  }
  // Must run after the stack's dress: where both name the same path, the content and mode given in
  // the row win over the empty file. It does not depend on stack being set.
  for (const ImageFile& file : d.stackFiles) {
    if (file.path) add(file.path, file.content, file.mode);
  }
  if (d.stackFolder) tree.directories.insert(d.stackFolder);
  for (const char* program : d.stackPrograms) {
    if (program) tree.programs.insert(program);
  }
  // Independent of layout and stack. The rows without it are centos:6, gentoo, void and alpine.
  if (d.systemd) {
    tree.programs.insert("systemctl");
    tree.directories.insert(std::string(RowOf(InitSystem::kSystemd).runningPath));  // what tells the agent it runs
  }
  return tree;
}

}  // namespace

// Builds a new tree on each call, so a caller may change its copy without touching later ones. An
// unknown name, the empty one included, gives nullopt.
std::optional<GuestTree> BuiltInGuest(const std::string& name) {
  for (const Distro& d : kDistros) {
    if (name == d.name) return Build(d);
  }
  return std::nullopt;
}

// In table order, not sorted. Each name returned is one that BuiltInGuest accepts.
std::vector<std::string> BuiltInGuestNames() {
  std::vector<std::string> names;
  for (const Distro& d : kDistros) names.push_back(d.name);
  return names;
}

}  // namespace dorvane
