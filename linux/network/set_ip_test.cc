#include "linux/network/set_ip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "linux/network/test_record.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kIfcfg3 = "/etc/sysconfig/network-scripts/ifcfg-ens3";
constexpr const char* kIfcfg4 = "/etc/sysconfig/network-scripts/ifcfg-ens4";
constexpr const char* kIfcfgEth0 = "/etc/sysconfig/network-scripts/ifcfg-eth0";
constexpr const char* kIfcfgEth1 = "/etc/sysconfig/network-scripts/ifcfg-eth1";
constexpr const char* kInterfaces = "/etc/network/interfaces";
constexpr const char* kResolvConf = "/etc/resolv.conf";
constexpr const char* kNetplan = "/etc/netplan/50-cloud-init.yaml";
const std::vector<std::string> kNetworkFiles = {kIfcfg3,     kIfcfg4,     kIfcfgEth0, kIfcfgEth1,
                                                kInterfaces, kResolvConf, kNetplan};

const std::string kCycle = "ifconfig ens3 down;ifconfig ens3 up;ifconfig ens4 down;ifconfig ens4 up";
const std::vector<std::string> kBand7 = {"systemctl stop NetworkManager;systemctl disable NetworkManager", kCycle,
                                         "systemctl restart network"};
const std::vector<std::string> kBand8 = {"systemctl start NetworkManager;systemctl enable NetworkManager",
                                         "ifdown ens3;ifup ens3;ifdown ens4 ;ifup ens4 up",
                                         "systemctl restart NetworkManager",
                                         "nmcli c reload",
                                         "nmcli device reapply ens3",
                                         "nmcli device connect ens3"};
const std::vector<std::string> kOtherBand = {"service  NetworkManager stop;chkconfig NetworkManager off", kCycle,
                                             "service network restart"};
const std::vector<std::string> kFedora = {"nmcli con reload;nmcli con reload;nmcli con up ens3",
                                          "systemctl restart network"};
const std::vector<std::string> kInterfacesCase = {kCycle, "/etc/init.d/networking restart",
                                                  "/etc/init.d/networking stop", "/etc/init.d/networking start"};
const std::vector<std::string> kNetplanCase = {"sudo rm -r /etc/netplan/*.yaml",
                                               "sudo netplan apply;sudo service network-manager stop",
                                               "sudo netplan apply", kCycle};

const std::string kIfcfg3Text =
    "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:AB:CD:03\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n"
    "GATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\n"
    "IPV6INIT=no\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes";
const std::string kIfcfg4Text =
    "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
    "IPV4_FAILURE_FATAL=yes\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes";
const std::string kInterfacesText =
    "auto lo\niface lo inet loopback\nauto ens3\niface ens3 inet static\naddress 192.0.2.10\n"
    "netmask 255.255.255.0\ngateway 192.0.2.1\ndns-nameservers 198.51.100.53 198.51.100.54\nauto ens4\n"
    "iface ens4 inet static\naddress 203.0.113.10\nnetmask 255.255.254.0";
const std::string kNetplanText =
    "network:\n    renderer: networkd\n    ethernets:\n        ens3:\n            dhcp4: false\n"
    "            addresses: [192.0.2.10/24]\n            gateway4: 192.0.2.1\n            nameservers:\n"
    "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
    "            optional: true\n        ens4:\n            addresses: [203.0.113.10/23]\n"
    "            optional: true\n    version: 2";
const std::string kResolvText = "nameserver 198.51.100.53\nnameserver 198.51.100.54\n";

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Command> Shells(const std::vector<std::string>& texts) {
  std::vector<Command> commands;
  for (const std::string& text : texts) commands.push_back(Shell(text));
  return commands;
}

// A guest with lo, ens3 and ens4 and the directories of every network file; nothing masks the
// creation modes, so they show as they are passed.
class SetIpTest : public ::testing::Test {
 protected:
  SetIpTest() {
    fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake_.MakeDir("/etc/sysconfig/network-scripts");
    fake_.MakeDir("/etc/network");
    fake_.MakeDir("/etc/netplan");
  }

  std::map<std::string, std::string> WrittenFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : kNetworkFiles) {
      if (auto text = fake_.FileText(path)) files[path] = *text;
    }
    return files;
  }

  ScopedUmask umask_{0};
  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
};

// Each distribution and version runs exactly its family's commands, in order, and writes only its files.
TEST_F(SetIpTest, RunsTheCommandsOfEachDistributionAndVersion) {
  const std::vector<std::string> redHat = {kIfcfg3, kIfcfg4};
  const std::vector<std::string> interfaces = {kInterfaces, kResolvConf};
  const std::vector<std::string> netplan = {kNetplan};
  const std::vector<std::string> none;
  struct Case {
    std::string os;
    std::string ver;
    std::vector<std::string> commands;
    std::vector<std::string> files;
  } cases[] = {
      {"centos", "6", kOtherBand, redHat},
      {"centos", "6.1", kOtherBand, redHat},
      {"centos", "7", kBand7, redHat},
      {"CentOS", "7.9", kBand7, redHat},
      {"centos", "7.9.2009", kOtherBand, redHat},  // not one number
      {"centos", "7 ", kOtherBand, redHat},
      {"centos", "8", kBand8, redHat},
      {"centos", "8.5", kBand8, redHat},
      {"centos", "9", kBand8, redHat},
      {"centos", "10", kOtherBand, redHat},
      {"centos", "", kOtherBand, redHat},
      {"centos", "stream", kOtherBand, redHat},
      {"CentOS Linux", "7", kBand7, redHat},  // any name containing centos
      {"fedora", "36", Join({kFedora, kOtherBand}), redHat},
      {"Fedora", "8", Join({kFedora, kBand8}), redHat},
      {"fedora-asahi", "36", kOtherBand, redHat},  // the Fedora commands want the exact name
      {"rhel", "8", kBand8, redHat},
      {"Rocky", "9.4", kBand8, redHat},
      {"almalinux", "7.9", kBand7, redHat},
      {"ol", "6", kOtherBand, redHat},  // no nmcli on this guest: the specified way
      {"rhel ", "8", {}, none},         // exact names only
      {"olive", "8", {}, none},
      {"", "7", {}, none},
      {"ubuntu", "16.04", kInterfacesCase, interfaces},
      {"ubuntu", "17", kInterfacesCase, interfaces},
      {"ubuntu", "17.04", kNetplanCase, netplan},
      {"ubuntu", "17.10", kNetplanCase, netplan},
      {"ubuntu", "22.04", kNetplanCase, netplan},
      {"Ubuntu", "18.04", kNetplanCase, netplan},
      {"ubuntu", "jammy", kInterfacesCase, interfaces},  // unreadable counts as 0
      {"ubuntu", "", {}, none},
      {"ubuntu ", "22.04", {}, none},
      {"debian", "11", kInterfacesCase, interfaces},
      {"debian", "12", kInterfacesCase, interfaces},
      {"debian", "18", Join({kInterfacesCase, kNetplanCase}), {kInterfaces, kResolvConf, kNetplan}},
      {"debian", "", {}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("os \"" + c.os + "\", version \"" + c.ver + "\"");
    for (const std::string& path : kNetworkFiles) fake_.Delete(path);
    fake_.commands.clear();
    fake_.enumerations = 0;
    IpInfo info = TestIpInfo();
    SetIp(info, c.os, c.ver);
    EXPECT_EQ(fake_.commands, Shells(c.commands));
    std::vector<std::string> written;
    for (const auto& [path, text] : WrittenFiles()) written.push_back(path);
    std::vector<std::string> expectedFiles = c.files;
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(written, expectedFiles);
    EXPECT_EQ(info["name"], "ens3");
    EXPECT_EQ(info["name1"], "ens4");
    EXPECT_EQ(fake_.enumerations, 2);
    EXPECT_TRUE(fake_.sleeps.empty());
  }
}

// Both names are resolved, waiting for the interfaces if need be, before any file or command.
TEST_F(SetIpTest, ResolvesBothNamesFirst) {
  const std::vector<Interface> empty;
  fake_.interfaceScript = {empty, empty, empty, std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
  std::vector<size_t> commandsAtPause;
  fake_.onSleep = [&](int) {
    commandsAtPause.push_back(fake_.commands.size());
    EXPECT_TRUE(WrittenFiles().empty());
  };
  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "7");
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{5, 5}));
  EXPECT_EQ(commandsAtPause, (std::vector<size_t>{0, 0}));
  EXPECT_EQ(fake_.enumerations, 5);
  EXPECT_EQ(fake_.ShellTexts(), kBand7);
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));
}

// The Red Hat step removes the usual files, recreates the first interface's file and truncates the
// second's in place, so only a file that was kept keeps its mode.
TEST_F(SetIpTest, WritesIfcfgFiles) {
  fake_.WriteFile(kIfcfgEth0, "stale");
  fake_.WriteFile(kIfcfgEth1, "stale");
  fake_.WriteFile(kIfcfg3, std::string(1000, '#'));
  fake_.WriteFile(kIfcfg4, std::string(1000, '#'));
  fake_.SetMode(kIfcfg3, 0600);
  fake_.SetMode(kIfcfg4, 0600);
  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "7");
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));
  EXPECT_EQ(fake_.Mode(kIfcfg3), 0644u);
  EXPECT_EQ(fake_.Mode(kIfcfg4), 0600u);
  IpInfo expected = TestIpInfo();
  expected["name"] = "ens3";
  expected["name1"] = "ens4";
  EXPECT_EQ(info, expected);
}

// The Debian step with a version above 17 writes dotted masks to the interfaces file, the resolver file
// through its link, and prefix lengths to the netplan file, which stay in the map.
TEST_F(SetIpTest, WritesDebianFiles) {
  fake_.WriteFile(kInterfaces, std::string(1000, '#'));
  fake_.SetMode(kInterfaces, 0600);
  fake_.MakeDir("/run/resolvconf");
  fake_.MakeSymlink("../run/resolvconf/resolv.conf", kResolvConf);
  IpInfo info = TestIpInfo();
  SetIp(info, "Debian", "18");
  EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{
                                {kInterfaces, kInterfacesText}, {kResolvConf, kResolvText}, {kNetplan, kNetplanText}}));
  EXPECT_EQ(fake_.FileText("/run/resolvconf/resolv.conf"), kResolvText);
  EXPECT_EQ(fake_.LinkTarget(kResolvConf), "../run/resolvconf/resolv.conf");
  EXPECT_EQ(fake_.Mode("/run/resolvconf/resolv.conf"), 0666u);
  EXPECT_EQ(fake_.Mode(kInterfaces), 0600u);
  EXPECT_EQ(fake_.Mode(kNetplan), 0666u);
  EXPECT_EQ(info["mask"], "24");
  EXPECT_EQ(info["mask1"], "23");
}

// An empty second resolver gives a bare "nameserver" line; a fresh interfaces file gets mode 0644.
TEST_F(SetIpTest, WritesBareNameserverForEmptyDns) {
  IpInfo info = TestIpInfo();
  info["dns2"] = "";
  SetIp(info, "ubuntu", "16.04");
  EXPECT_EQ(fake_.FileText(kResolvConf), "nameserver 198.51.100.53\nnameserver\n");
  EXPECT_EQ(fake_.Mode(kResolvConf), 0666u);
  EXPECT_EQ(fake_.Mode(kInterfaces), 0644u);
  EXPECT_EQ(info["mask"], "255.255.255.0");  // only the netplan way converts
}

// A second interface without an address of its own, or on the first one's name, gets nothing written:
// the one ifcfg file keeps the first template's text and the Debian files have one block; the
// commands still name both.
TEST_F(SetIpTest, NoSecondInterfaceWithoutItsOwnAddress) {
  const std::string cycle = "ifconfig eth0 down;ifconfig eth0 up;ifconfig eth0 down;ifconfig eth0 up";
  const std::string ifcfgEth0 =
      "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:ab:cd:99\nIPADDR=192.0.2.10\nNETMASK=255.255.255.0\n"
      "GATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\n"
      "IPV6INIT=no\nNAME=eth0\nDEVICE=eth0\nONBOOT=yes";
  const std::string interfacesText =
      "auto lo\niface lo inet loopback\nauto eth0\niface eth0 inet static\naddress 192.0.2.10\n"
      "netmask 255.255.255.0\ngateway 192.0.2.1\ndns-nameservers 198.51.100.53 198.51.100.54";
  const std::string netplanText =
      "network:\n    renderer: networkd\n    ethernets:\n        eth0:\n            dhcp4: false\n"
      "            addresses: [192.0.2.10/24]\n            gateway4: 192.0.2.1\n            nameservers:\n"
      "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
      "            optional: true\n    version: 2";
  struct Case {
    std::string what;
    std::string ip1;
  } cases[] = {{"both on eth0", "203.0.113.10"}, {"one-NIC record", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = TestIpInfo();
    info["mac"] = "52:54:00:ab:cd:99";
    info["mac1"] = "";
    info["ip1"] = c.ip1;
    for (const std::string& path : kNetworkFiles) fake_.Delete(path);
    fake_.commands.clear();
    SetIp(info, "centos", "7");
    EXPECT_EQ(WrittenFiles(), (std::map<std::string, std::string>{{kIfcfgEth0, ifcfgEth0}}));
    EXPECT_EQ(fake_.ShellTexts(),
              (std::vector<std::string>{"systemctl stop NetworkManager;systemctl disable NetworkManager", cycle,
                                        "systemctl restart network"}));

    fake_.commands.clear();
    SetIp(info, "debian", "18");
    EXPECT_EQ(fake_.FileText(kInterfaces), interfacesText);
    EXPECT_EQ(fake_.FileText(kNetplan), netplanText);
    EXPECT_EQ(fake_.ShellTexts(), Join({{cycle, "/etc/init.d/networking restart", "/etc/init.d/networking stop",
                                         "/etc/init.d/networking start", "sudo rm -r /etc/netplan/*.yaml",
                                         "sudo netplan apply;sudo service network-manager stop", "sudo netplan apply",
                                         cycle}}));
  }
}

// Without sudo the netplan way's own texts run each of their commands without the word, the agent
// being root, rather than not at all; a guest without bash runs them through its sh.
TEST_F(SetIpTest, NetplanWithoutSudoRunsItsCommandsItself) {
  fake_.basePrograms.erase("sudo");
  fake_.basePrograms.erase("bash");
  IpInfo info = TestIpInfo();
  SetIp(info, "ubuntu", "22.04");
  std::vector<Command> expected;
  for (const char* text : {"rm -r /etc/netplan/*.yaml", "netplan apply;service network-manager stop",
                           "netplan apply", kCycle.c_str()}) {
    expected.push_back(Program("sh", {"-c", text}));
  }
  EXPECT_EQ(fake_.commands, expected);
}

// A Debian-family guest with netplan but without ifupdown gets the netplan file instead of an
// interfaces file nothing would read; with ifupdown, or a Debian above 17, nothing changes.
TEST_F(SetIpTest, NetplanWhereIfupdownIsMissing) {
  const std::vector<std::string> netplan = {kNetplan};
  const std::vector<std::string> interfaces = {kInterfaces, kResolvConf};
  struct Case {
    std::string os;
    std::string ver;
    std::set<std::string> programs;
    std::vector<std::string> commands;
    std::vector<std::string> files;
  } cases[] = {
      {"ubuntu", "16.04", {"netplan"}, kNetplanCase, netplan},
      {"debian", "12", {"netplan"}, kNetplanCase, netplan},
      {"debian", "12", {"netplan", "ifup"}, kInterfacesCase, interfaces},
      {"debian", "12", {}, kInterfacesCase, interfaces},  // neither: as specified
      {"debian", "18", {"netplan"}, Join({kInterfacesCase, kNetplanCase}), {kInterfaces, kResolvConf, kNetplan}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os + " " + c.ver + " with " + ::testing::PrintToString(c.programs));
    for (const std::string& path : kNetworkFiles) fake_.Delete(path);
    fake_.commands.clear();
    fake_.programsOnPath = c.programs;
    IpInfo info = TestIpInfo();
    SetIp(info, c.os, c.ver);
    EXPECT_EQ(fake_.ShellTexts(), c.commands);
    std::vector<std::string> written;
    for (const auto& [path, text] : WrittenFiles()) written.push_back(path);
    std::vector<std::string> expected = c.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
  }
}

constexpr const char* kKeyfile3 = "/etc/NetworkManager/system-connections/dorvane-ens3.nmconnection";
constexpr const char* kKeyfile4 = "/etc/NetworkManager/system-connections/dorvane-ens4.nmconnection";
const std::string kKeyfile3Text =
    "[connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
    "autoconnect-priority=200\n\n[ethernet]\nmac-address=52:54:00:AB:CD:03\n\n[ipv4]\n"
    "address1=192.0.2.10/24,192.0.2.1\ndns=198.51.100.53;198.51.100.54;\nignore-auto-dns=true\nmethod=manual\n"
    "\n[ipv6]\nmethod=ignore\n\n[proxy]\n";
const std::string kKeyfile4Text =
    "[connection]\nid=dorvane-ens4\nuuid=4575a203-1ee2-5e32-8559-66a83b43d2b2\ntype=ethernet\n"
    "autoconnect-priority=200\n\n[ethernet]\nmac-address=52:54:00:AB:CD:04\n\n[ipv4]\n"
    "address1=203.0.113.10/23\nmethod=manual\nnever-default=true\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n";

std::vector<Command> NmcliCalls(const std::vector<std::string>& names) {
  std::vector<Command> calls;
  for (const std::string& name : names) {
    calls.push_back(Program(
        "nmcli", {"connection", "load", "/etc/NetworkManager/system-connections/dorvane-" + name + ".nmconnection"}));
  }
  for (const std::string& name : names) {
    calls.push_back(Program("nmcli", {"--wait", "30", "connection", "up", "id", "dorvane-" + name}));
  }
  return calls;
}

// Where the specified way would stop NetworkManager for a network service the guest lacks, a guest
// with nmcli and no network service gets keyfiles instead; one with a network service, or without
// nmcli, or in the bands that still read ifcfg files, keeps the specified way.
TEST_F(SetIpTest, NetworkManagerWhereNoNetworkServiceIs) {
  const std::vector<std::string> legacy = {"/etc/rc.d/init.d/network", "/etc/init.d/network",
                                           "/usr/lib/systemd/system/network.service",
                                           "/etc/systemd/system/network.service"};
  const std::map<std::string, std::string> keyfiles = {{kKeyfile3, kKeyfile3Text}, {kKeyfile4, kKeyfile4Text}};
  const std::map<std::string, std::string> ifcfgs = {{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}};
  struct Case {
    std::string os;
    std::string ver;
    std::string service;  // a legacy network service file, or none
    bool nmcli;
    bool keyfiles;
    std::vector<std::string> shells;  // when not keyfiles
  } cases[] = {
      {"centos", "10", "", true, true, {}},
      {"CentOS", "", "", true, true, {}},
      {"almalinux", "10.0", "", true, true, {}},
      {"rhel", "6", "", true, true, {}},
      {"fedora", "", "", true, true, {}},
      {"fedora", "8", "", true, true, {}},  // every Fedora
      {"rocky", "9.4", "", true, false, kBand8},
      {"centos", "7", "", true, false, kBand7},
      {"fedora", "", "", false, false, Join({kFedora, kOtherBand})},
      {"centos", "10", legacy[0], true, false, kOtherBand},
      {"centos", "6.1", legacy[1], true, false, kOtherBand},
      {"fedora", "", legacy[2], true, false, Join({kFedora, kOtherBand})},
      {"ol", "10", legacy[3], true, false, kOtherBand},
  };
  fake_.MakeDir("/etc/NetworkManager/system-connections");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os + " \"" + c.ver + "\" " + c.service + (c.nmcli ? " with nmcli" : ""));
    for (const std::string& path : kNetworkFiles) fake_.Delete(path);
    for (const std::string& path : legacy) fake_.Delete(path);
    for (const auto& [path, text] : keyfiles) fake_.Delete(path);
    fake_.WriteFile(kIfcfgEth0, "stale");
    if (!c.service.empty()) fake_.WriteFile(c.service, "");
    fake_.programsOnPath = c.nmcli ? std::set<std::string>{"nmcli"} : std::set<std::string>{};
    fake_.commands.clear();
    IpInfo info = TestIpInfo();
    SetIp(info, c.os, c.ver);
    std::map<std::string, std::string> written = WrittenFiles();
    for (const auto& [path, text] : keyfiles) {
      if (auto file = fake_.FileText(path)) written[path] = *file;
    }
    if (c.keyfiles) {
      EXPECT_EQ(written, keyfiles);
      EXPECT_EQ(fake_.Mode(kKeyfile3), 0600u);
      EXPECT_EQ(fake_.Mode(kKeyfile4), 0600u);
      EXPECT_EQ(fake_.commands, NmcliCalls({"ens3", "ens4"}));
    } else {
      EXPECT_EQ(written, ifcfgs);
      EXPECT_EQ(fake_.commands, Shells(c.shells));
    }
  }
}

// Each keyfile matches by the MAC the system reports, or by name when the record's MAC matched no
// interface; an interface with a value NetworkManager cannot take gets no file and no command; an
// older keyfile, even one others could read, is replaced by one only root reads.
TEST_F(SetIpTest, NetworkManagerKeyfilePerInterface) {
  fake_.programsOnPath = {"nmcli"};
  fake_.MakeDir("/etc/NetworkManager/system-connections");
  const std::string eth0 = "/etc/NetworkManager/system-connections/dorvane-eth0.nmconnection";
  fake_.WriteFile(eth0, "old");
  fake_.SetMode(eth0, 0644);

  IpInfo info = TestIpInfo();
  info["mac"] = "52:54:00:ab:cd:99";  // no such interface
  info["mac1"] = "ENS4";              // by name, in another case
  SetIp(info, "centos", "10");
  EXPECT_EQ(fake_.FileText(eth0),
            "[connection]\nid=dorvane-eth0\nuuid=cdda0d4a-de3b-5c8f-8f5a-6852a14c5ea1\ntype=ethernet\n"
            "autoconnect-priority=200\ninterface-name=eth0\n\n[ethernet]\n\n[ipv4]\n"
            "address1=192.0.2.10/24,192.0.2.1\ndns=198.51.100.53;198.51.100.54;\nignore-auto-dns=true\n"
            "method=manual\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n");
  EXPECT_EQ(fake_.Mode(eth0), 0600u);
  EXPECT_EQ(fake_.FileText(kKeyfile4), kKeyfile4Text);
  EXPECT_EQ(fake_.commands, NmcliCalls({"eth0", "ens4"}));

  // The next record configures ens3 alone: the keyfiles of eth0 and ens4, which it no longer writes
  // (ens4's address is one NetworkManager cannot take), go and NetworkManager is told so.
  fake_.commands.clear();
  info = TestIpInfo();
  info["ip1"] = "203.0.113.x";
  SetIp(info, "fedora", "");
  EXPECT_EQ(fake_.FileText(kKeyfile3), kKeyfile3Text);
  EXPECT_FALSE(fake_.Exists(kKeyfile4));
  EXPECT_FALSE(fake_.Exists(eth0));
  std::vector<Command> calls = {Program("nmcli", {"connection", "load", kKeyfile4}),
                                Program("nmcli", {"connection", "load", eth0})};
  for (const Command& call : NmcliCalls({"ens3"})) calls.push_back(call);
  EXPECT_EQ(fake_.commands, calls);

  // Without the keyfile folder nothing can be written, so nothing is loaded or brought up.
  fake_.commands.clear();
  fake_.Delete("/etc/NetworkManager");
  info = TestIpInfo();
  SetIp(info, "centos", "10");
  EXPECT_TRUE(fake_.commands.empty());
}

// A first interface that is itself eth1 keeps its file, though the step removes ifcfg-eth1 first.
TEST_F(SetIpTest, FirstInterfaceNamedEth1) {
  fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"eth1", kMac3}, {"eth0", kMac4}}};
  fake_.WriteFile(kIfcfgEth0, "stale");
  fake_.WriteFile(kIfcfgEth1, "stale");
  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "8");
  EXPECT_EQ(WrittenFiles(),
            (std::map<std::string, std::string>{
                {kIfcfgEth1,
                 "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:AB:CD:03\nIPADDR=192.0.2.10\n"
                 "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\n"
                 "DEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=eth1\nDEVICE=eth1\nONBOOT=yes"},
                {kIfcfgEth0,
                 "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\n"
                 "DEFROUTE=yes\nIPV4_FAILURE_FATAL=yes\nNAME=eth0\nDEVICE=eth0\nONBOOT=yes"}}));
  EXPECT_EQ(
      fake_.ShellTexts(),
      (std::vector<std::string>{"systemctl start NetworkManager;systemctl enable NetworkManager",
                                "ifdown eth1;ifup eth1;ifdown eth0 ;ifup eth0 up", "systemctl restart NetworkManager",
                                "nmcli c reload", "nmcli device reapply eth1", "nmcli device connect eth1"}));
}

// Each file is whole on disk before the first command after it runs.
TEST_F(SetIpTest, FilesAreCompleteBeforeCommandsRun) {
  std::map<std::string, std::map<std::string, std::string>> seen;  // command -> files at that moment
  fake_.onRun = [&](const Command& command) {
    seen.emplace(command.args.back(), WrittenFiles());
    return Exited(0);
  };
  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "7");
  EXPECT_EQ(seen[kBand7[0]], (std::map<std::string, std::string>{{kIfcfg3, kIfcfg3Text}, {kIfcfg4, kIfcfg4Text}}));

  for (const std::string& path : kNetworkFiles) fake_.Delete(path);
  seen.clear();
  info = TestIpInfo();
  SetIp(info, "debian", "18");
  EXPECT_EQ(seen[kCycle],
            (std::map<std::string, std::string>{{kInterfaces, kInterfacesText}, {kResolvConf, kResolvText}}));
  EXPECT_EQ(seen[kNetplanCase[1]][kNetplan], kNetplanText);
}

// Missing directories leave their files unwritten, and every command still runs.
TEST_F(SetIpTest, UnopenableFilesStillRunTheCommands) {
  fake_.Delete("/etc");
  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "7");
  SetIp(info, "debian", "18");
  EXPECT_EQ(fake_.ShellTexts(), Join({kBand7, kInterfacesCase, kNetplanCase}));
  EXPECT_TRUE(WrittenFiles().empty());
}

// Every network file stays open until SetIp returns and is then closed, the last opened first; the
// resolver file is closed as soon as it is written.
TEST(SetIpClosingTest, ClosesLastOpenedFirst) {
  class LoggedFile : public WritableFile {
   public:
    LoggedFile(std::unique_ptr<WritableFile> file, std::string path, std::vector<std::string>* log)
        : file_(std::move(file)), path_(std::move(path)), log_(log) {}
    ~LoggedFile() override { log_->push_back("close " + path_); }
    bool Write(std::string_view data, std::string* error) override { return file_->Write(data, error); }

   private:
    std::unique_ptr<WritableFile> file_;
    std::string path_;
    std::vector<std::string>* log_;
  };
  FakeSystem fake;
  std::vector<std::string> log;
  fake.onOpen = [&](const std::string& path, std::unique_ptr<WritableFile> file) -> std::unique_ptr<WritableFile> {
    log.push_back("open " + path);
    return std::make_unique<LoggedFile>(std::move(file), path, &log);
  };
  ScopedSystem scoped(fake);
  fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
  fake.MakeDir("/etc/sysconfig/network-scripts");
  fake.MakeDir("/etc/network");
  fake.MakeDir("/etc/netplan");
  fake.onRun = [&](const Command& command) {
    log.push_back(command.args.back());
    return Exited(0);
  };

  IpInfo info = TestIpInfo();
  SetIp(info, "centos", "7");
  EXPECT_EQ(log, Join({{"open " + std::string(kIfcfg3), "open " + std::string(kIfcfg4)},
                            kBand7,
                            {"close " + std::string(kIfcfg4), "close " + std::string(kIfcfg3)}}));

  log.clear();
  info = TestIpInfo();
  SetIp(info, "debian", "18");
  EXPECT_EQ(log, Join({{"open " + std::string(kInterfaces), "open " + std::string(kResolvConf),
                             "close " + std::string(kResolvConf)},
                            kInterfacesCase,
                            {kNetplanCase[0], "open " + std::string(kNetplan)},
                            {kNetplanCase.begin() + 1, kNetplanCase.end()},
                            {"close " + std::string(kNetplan), "close " + std::string(kInterfaces)}}));
}

// The record's fields that reach the network files or commands, with their keys in the map, as this
// test knows them ("Gateway1" reaches none).
const NetworkValue kGatedValues[] = {{"Ip", "ip"},     {"NetMask", "mask"}, {"Gateway", "gateway"},
                                     {"Dns1", "dns1"}, {"Dns2", "dns2"},    {"Ip1", "ip1"},
                                     {"NetMask1", "mask1"}, {"Mac", "mac"}, {"Mac1", "mac1"}};
// The folders the ways write into, none of them a sign of a way on its own.
const char* const kNetworkFolders[] = {"/etc/NetworkManager/system-connections", "/etc/netplan", "/etc/network",
                                       "/etc/sysconfig/network-scripts", "/etc/conf.d"};

// Every way, the families' and every row of the ways' table, takes a record only when all its network
// values are plain: a shell-active value in any one of them leaves out every file and command, and the
// interfaces are not even listed. The record with real addresses is taken on each.
TEST(NetworkGateTest, ShellActiveValuesLeaveEveryWayOut) {
  struct Way {
    std::string what, os, ver;
    std::set<std::string> programs;
    std::vector<std::string> files;  // empty files among its signs
    const NetworkWay* way = nullptr;  // a row of the table, dressed as DressFor says instead
  };
  std::vector<Way> ways = {
      {"Red Hat ifcfg files", "centos", "7", {}, {}},
      {"Red Hat keyfiles", "centos", "10", {"nmcli"}, {}},
      {"Debian interfaces file", "debian", "12", {"ifup"}, {}},
      {"Ubuntu netplan", "ubuntu", "22.04", {"netplan"}, {}},
  };
  for (const NetworkWay& way : NetworkWays()) ways.push_back({way.name, "", "", {}, {}, &way});
  const std::string active[] = {"192.0.2.10'$(reboot)'", "$(reboot)", "`reboot`", "198.51.100.53\"", "a\\b", "a;b",
                                "a|b", "a&b", "a<b", "a>b", "a*", "a?", "[a]", "{a}", "~a", "a#b", "a!b", "(a)",
                                "a b", "a\tb", "a\nb", std::string("a\0b", 3), "a\x7f", "caf\xC3\xA9",
                                // Each alone, so that a character wrongly taken for plain lets its row through.
                                "a$b", "a`b", "a'b", "a(b", "a)b", "a[b", "a]b", "a{b", "a}b", "a^b", "a\rb",
                                "a\x80", "a\xFF"};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake.programsOnPath = way.programs;
    for (const std::string& file : way.files) fake.WriteFile(file, "");
    for (const char* folder : kNetworkFolders) fake.MakeDir(folder);
    if (way.way) {
      DressWay(fake, *way.way);
      ASSERT_EQ(ProbeNetworkWay().way, way.way);
    }
    const std::map<std::string, std::string> before = fake.Tree();
    for (const NetworkValue& field : kGatedValues) {
      for (const std::string& value : active) {
        SCOPED_TRACE(std::string(field.field) + " = " + value);
        IpInfo info = TestIpInfo();
        info[field.key] = value;
        ASSERT_EQ(FirstUnplainNetworkValue(info).value_or(NetworkValue{"", ""}).field, std::string(field.field));
        SetIp(info, way.os, way.ver);
        EXPECT_TRUE(fake.commands.empty());
        EXPECT_EQ(fake.enumerations, 0);
        EXPECT_EQ(info.count("name"), 0u);
      }
    }
    EXPECT_EQ(fake.Tree(), before);

    IpInfo info = TestIpInfo();
    SetIp(info, way.os, way.ver);
    EXPECT_FALSE(fake.commands.empty());
    EXPECT_NE(fake.Tree(), before);
  }
  IpInfo scoped = TestIpInfo();
  scoped["dns2"] = "2001:db8::53%eth0";  // an IPv6 address with its zone: plain
  scoped["mac1"] = "52-54-00-ab-cd-04";
  EXPECT_EQ(FirstUnplainNetworkValue(scoped), std::nullopt);
}

}  // namespace
}  // namespace dorvane
