#include "linux/medium/guest.h"

#include <string_view>

#include "linux/network/stack.h"

namespace dorvane {
namespace {

// Where the image keeps its files: the Debian or the Red Hat layout, or one of its own that only the
// flags below the family fill.
enum class Family { kDebian, kRedHat, kOther };

// What tells one fresh cloud image from another, as far as the agent looks.
struct Distro {
  const char* name;        // as given on the command line
  Family family;
  const char* osRelease;   // nullptr: the release has no /etc/os-release
  const char* centosRelease;  // nullptr: none
  const char* hostName;
  bool legacyNetwork;  // the network init script of the network-scripts package
  bool ifupdown;
  bool netplan;
  bool networkManager;
  bool systemd;
  bool dhcpIfcfg;  // an ifcfg-eth0 for DHCP, as the image ships it
  // The network stack a guest outside the two families runs (FindNetworkWay), dressed with that way's
  // signs; and what else tells such guests apart.
  const char* stack = nullptr;
  bool sudo = true;
};

constexpr Distro kDistros[] = {
    {"ubuntu:16.04", Family::kDebian,
     "NAME=\"Ubuntu\"\nVERSION=\"16.04.7 LTS (Xenial Xerus)\"\nID=ubuntu\nID_LIKE=debian\n"
     "PRETTY_NAME=\"Ubuntu 16.04.7 LTS\"\nVERSION_ID=\"16.04\"\n",
     nullptr, "ubuntu", false, true, false, false, true, false},
    {"ubuntu:18.04", Family::kDebian,
     "NAME=\"Ubuntu\"\nVERSION=\"18.04.6 LTS (Bionic Beaver)\"\nID=ubuntu\nID_LIKE=debian\n"
     "PRETTY_NAME=\"Ubuntu 18.04.6 LTS\"\nVERSION_ID=\"18.04\"\n",
     nullptr, "ubuntu", false, false, true, false, true, false},
    {"ubuntu:20.04", Family::kDebian,
     "NAME=\"Ubuntu\"\nVERSION=\"20.04.6 LTS (Focal Fossa)\"\nID=ubuntu\nID_LIKE=debian\n"
     "PRETTY_NAME=\"Ubuntu 20.04.6 LTS\"\nVERSION_ID=\"20.04\"\n",
     nullptr, "ubuntu", false, false, true, false, true, false},
    {"ubuntu:22.04", Family::kDebian,
     "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
     "VERSION=\"22.04.4 LTS (Jammy Jellyfish)\"\nID=ubuntu\nID_LIKE=debian\n",
     nullptr, "ubuntu", false, false, true, false, true, false},
    {"ubuntu:24.04", Family::kDebian,
     "PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n"
     "VERSION=\"24.04.1 LTS (Noble Numbat)\"\nID=ubuntu\nID_LIKE=debian\n",
     nullptr, "ubuntu", false, false, true, false, true, false},
    {"debian:10", Family::kDebian,
     "PRETTY_NAME=\"Debian GNU/Linux 10 (buster)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"10\"\n"
     "VERSION=\"10 (buster)\"\nID=debian\n",
     nullptr, "debian", false, true, false, false, true, false},
    {"debian:11", Family::kDebian,
     "PRETTY_NAME=\"Debian GNU/Linux 11 (bullseye)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"11\"\n"
     "VERSION=\"11 (bullseye)\"\nID=debian\n",
     nullptr, "debian", false, true, false, false, true, false},
    {"debian:12", Family::kDebian,
     "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
     "VERSION=\"12 (bookworm)\"\nID=debian\n",
     nullptr, "debian", false, true, false, false, true, false},
    {"centos:6", Family::kRedHat, nullptr, "CentOS release 6.10 (Final)\n", "localhost.localdomain", true, true,
     false, false, false, true},
    {"centos:7", Family::kRedHat,
     "NAME=\"CentOS Linux\"\nVERSION=\"7 (Core)\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\nVERSION_ID=\"7\"\n"
     "PRETTY_NAME=\"CentOS Linux 7 (Core)\"\n",
     "CentOS Linux release 7.9.2009 (Core)\n", "localhost.localdomain", true, true, false, true, true, true},
    {"centos:8", Family::kRedHat,
     "NAME=\"CentOS Linux\"\nVERSION=\"8\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\nVERSION_ID=\"8\"\n"
     "PRETTY_NAME=\"CentOS Linux 8\"\n",
     "CentOS Linux release 8.5.2111\n", "localhost.localdomain", false, true, false, true, true, true},
    {"centos:10", Family::kRedHat,
     "NAME=\"CentOS Stream\"\nVERSION=\"10 (Coughlan)\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\n"
     "VERSION_ID=\"10\"\nPRETTY_NAME=\"CentOS Stream 10 (Coughlan)\"\n",
     "CentOS Stream release 10 (Coughlan)\n", "localhost", false, false, false, true, true, false},
    {"rocky:8", Family::kRedHat,
     "NAME=\"Rocky Linux\"\nVERSION=\"8.10 (Green Obsidian)\"\nID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n"
     "VERSION_ID=\"8.10\"\nPRETTY_NAME=\"Rocky Linux 8.10 (Green Obsidian)\"\n",
     nullptr, "localhost.localdomain", false, true, false, true, true, true},
    {"rocky:9", Family::kRedHat,
     "NAME=\"Rocky Linux\"\nVERSION=\"9.4 (Blue Onyx)\"\nID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n"
     "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"Rocky Linux 9.4 (Blue Onyx)\"\n",
     nullptr, "localhost", false, false, false, true, true, false},
    {"almalinux:9", Family::kRedHat,
     "NAME=\"AlmaLinux\"\nVERSION=\"9.4 (Seafoam Ocelot)\"\nID=\"almalinux\"\nID_LIKE=\"rhel centos fedora\"\n"
     "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"AlmaLinux 9.4 (Seafoam Ocelot)\"\n",
     nullptr, "localhost", false, false, false, true, true, false},
    {"rhel:9", Family::kRedHat,
     "NAME=\"Red Hat Enterprise Linux\"\nVERSION=\"9.4 (Plow)\"\nID=\"rhel\"\nID_LIKE=\"fedora\"\n"
     "VERSION_ID=\"9.4\"\nPRETTY_NAME=\"Red Hat Enterprise Linux 9.4 (Plow)\"\n",
     nullptr, "localhost", false, false, false, true, true, false},
    {"ol:9", Family::kRedHat,
     "NAME=\"Oracle Linux Server\"\nVERSION=\"9.4\"\nID=\"ol\"\nID_LIKE=\"fedora\"\nVERSION_ID=\"9.4\"\n"
     "PRETTY_NAME=\"Oracle Linux Server 9.4\"\n",
     nullptr, "localhost", false, false, false, true, true, false},
    {"fedora:41", Family::kRedHat,
     "NAME=\"Fedora Linux\"\nVERSION=\"41 (Cloud Edition)\"\nID=fedora\nVERSION_ID=41\n"
     "PRETTY_NAME=\"Fedora Linux 41 (Cloud Edition)\"\n",
     nullptr, "localhost", false, false, false, true, true, false},
    // Guests that neither family serves: the network step takes the stack each runs.
    {"debian:testing", Family::kDebian,
     "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\nVERSION_CODENAME=trixie\nID=debian\n",
     nullptr, "debian", false, true, false, false, true, false},
    {"kali", Family::kDebian,
     "PRETTY_NAME=\"Kali GNU/Linux Rolling\"\nNAME=\"Kali GNU/Linux\"\nVERSION_ID=\"2024.4\"\n"
     "VERSION=\"2024.4\"\nVERSION_CODENAME=kali-rolling\nID=kali\nID_LIKE=debian\n",
     nullptr, "kali", false, true, false, true, true, false, "NetworkManager"},
    {"amazon:2", Family::kRedHat,
     "NAME=\"Amazon Linux\"\nVERSION=\"2\"\nID=\"amzn\"\nID_LIKE=\"centos rhel fedora\"\nVERSION_ID=\"2\"\n"
     "PRETTY_NAME=\"Amazon Linux 2\"\n",
     nullptr, "localhost.localdomain", true, true, false, false, true, true},
    {"amazon:2023", Family::kOther,
     "NAME=\"Amazon Linux\"\nVERSION=\"2023\"\nID=\"amzn\"\nID_LIKE=\"fedora\"\nVERSION_ID=\"2023\"\n"
     "PLATFORM_ID=\"platform:al2023\"\nPRETTY_NAME=\"Amazon Linux 2023\"\n",
     nullptr, "localhost.localdomain", false, false, false, false, true, false, "systemd-networkd"},
    {"opensuse-leap:15", Family::kOther,
     "NAME=\"openSUSE Leap\"\nVERSION=\"15.6\"\nID=\"opensuse-leap\"\nID_LIKE=\"suse opensuse\"\n"
     "VERSION_ID=\"15.6\"\nPRETTY_NAME=\"openSUSE Leap 15.6\"\n",
     nullptr, "localhost", false, false, false, false, true, false, "wicked"},
    {"arch", Family::kOther,
     "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n",
     nullptr, "archlinux", false, false, false, false, true, false, "systemd-networkd", false},
    {"gentoo", Family::kOther,
     "NAME=Gentoo\nID=gentoo\nPRETTY_NAME=\"Gentoo Linux\"\nANSI_COLOR=\"1;32\"\nVERSION_ID=2.17\n",
     nullptr, "localhost", false, false, false, false, false, false, "netifrc", false},
    {"alpine", Family::kOther,
     "NAME=\"Alpine Linux\"\nID=alpine\nVERSION_ID=3.21.0\nPRETTY_NAME=\"Alpine Linux v3.21\"\n",
     nullptr, "alpine", false, true, false, false, false, false, "ifupdown", false},
};

// Programs every guest has, and those the agent starts that come with each kind of guest.
constexpr const char* kBasePrograms[] = {"bash", "sh", "mount", "umount", "mkdir", "chmod", "rm", "eject",
                                         "chpasswd", "hostname"};

GuestTree Build(const Distro& d) {
  GuestTree tree;
  auto add = [&](const std::string& path, const std::string& content, unsigned mode = 0644) {
    tree.files[path] = {content, mode};
  };
  for (const char* program : kBasePrograms) tree.programs.insert(program);
  if (d.sudo) tree.programs.insert("sudo");
  if (d.osRelease) add("/etc/os-release", d.osRelease);
  if (d.centosRelease) add("/etc/centos-release", d.centosRelease);
  add("/etc/hosts", std::string("127.0.0.1   localhost\n127.0.1.1   ") + d.hostName + "\n");
  add("/etc/resolv.conf", "nameserver 10.0.2.3\n");
  if (d.family == Family::kDebian) {
    add("/etc/hostname", std::string(d.hostName) + "\n");
    tree.programs.insert({"service", "ip"});
    if (d.ifupdown) {
      add("/etc/network/interfaces",
          "source /etc/network/interfaces.d/*\n\nauto lo\niface lo inet loopback\n\nauto eth0\n"
          "iface eth0 inet dhcp\n");
      add("/etc/init.d/networking", "#!/bin/sh\n", 0755);
      tree.programs.insert({"ifup", "ifdown", "ifquery"});
    }
    if (d.netplan) {
      add("/etc/netplan/50-cloud-init.yaml",
          "network:\n    ethernets:\n        eth0:\n            dhcp4: true\n    version: 2\n", 0600);
      tree.programs.insert("netplan");
    }
  } else if (d.family == Family::kRedHat) {
    if (d.systemd) {
      add("/etc/hostname", std::string(d.hostName) + "\n");
    }
    add("/etc/sysconfig/network",
        d.systemd ? std::string("# Created by anaconda\n")
                  : std::string("NETWORKING=yes\nHOSTNAME=") + d.hostName + "\n");
    if (d.dhcpIfcfg) {
      add("/etc/sysconfig/network-scripts/ifcfg-eth0",
          "DEVICE=eth0\nBOOTPROTO=dhcp\nONBOOT=yes\nTYPE=Ethernet\nUSERCTL=no\n");
    }
    if (d.legacyNetwork) {
      add("/etc/rc.d/init.d/network", "#! /bin/bash\n", 0755);
      add("/etc/init.d/network", "#! /bin/bash\n", 0755);
      tree.programs.insert({"ifup", "ifdown", "service", "chkconfig", "ifconfig"});
    }
    if (d.ifupdown) tree.programs.insert({"ifup", "ifdown"});
    if (d.networkManager) {
      tree.programs.insert("nmcli");
      tree.directories.insert("/etc/NetworkManager/system-connections");
    }
    tree.directories.insert("/etc/sysconfig/network-scripts");
  } else {
    add("/etc/hostname", std::string(d.hostName) + "\n");
    if (d.ifupdown) {  // busybox's, over OpenRC
      add("/etc/network/interfaces", "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet dhcp\n");
      add("/etc/init.d/networking", "#!/sbin/openrc-run\n", 0755);
      tree.programs.insert({"ifup", "ifdown"});
    }
  }
  if (d.stack) {
    const WayDress dress = DressFor(*FindNetworkWay(d.stack));
    tree.programs.insert(dress.programs.begin(), dress.programs.end());
    tree.directories.insert(dress.folders.begin(), dress.folders.end());
    for (const std::string& file : dress.files) add(file, "");
  }
  // What the images hold besides their stack's signs.
  const std::string_view stack = d.stack ? d.stack : "";
  if (stack == "NetworkManager") tree.directories.insert("/etc/NetworkManager/system-connections");
  if (stack == "systemd-networkd") add("/run/systemd/netif/state", "OPER_STATE=routable\n");
  if (stack == "netifrc") add("/etc/conf.d/net", "# This blank configuration will automatically use DHCP\n");
  if (stack == "wicked") {
    add("/etc/sysconfig/network/config",
        "## Type:        string\n## Default:     \"\"\nNETCONFIG_DNS_STATIC_SERVERS=\"\"\n"
        "NETCONFIG_DNS_FORWARDER=\"resolver\"\n");
    add("/etc/sysconfig/network/ifcfg-eth0", "BOOTPROTO='dhcp'\nSTARTMODE='auto'\n", 0600);
    add("/etc/sysconfig/network/ifcfg-lo", "IPADDR=127.0.0.1/8\nSTARTMODE=nfsroot\nBOOTPROTO=static\n", 0600);
    tree.programs.insert({"ifup", "ifdown"});
  }
  if (d.systemd) tree.programs.insert("systemctl");
  return tree;
}

}  // namespace

std::optional<GuestTree> BuiltInGuest(const std::string& name) {
  for (const Distro& d : kDistros) {
    if (name == d.name) return Build(d);
  }
  return std::nullopt;
}

std::vector<std::string> BuiltInGuestNames() {
  std::vector<std::string> names;
  for (const Distro& d : kDistros) names.push_back(d.name);
  return names;
}

}  // namespace dorvane
