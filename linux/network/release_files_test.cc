// Real distributions' release files through identification and the network step: where a record's
// address lands, on a guest equipped as that distribution ships, and whether its network service reads
// that file.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "linux/identity/distribution.h"
#include "linux/network/set_ip.h"
#include "linux/network/test_record.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

const std::vector<std::string> kAddressFiles = {
    "/etc/sysconfig/network-scripts/ifcfg-eth0", "/etc/sysconfig/network-scripts/ifcfg-eth1",
    "/etc/NetworkManager/system-connections/dorvane-eth0.nmconnection",
    "/etc/NetworkManager/system-connections/dorvane-eth1.nmconnection", "/etc/network/interfaces",
    "/etc/netplan/50-cloud-init.yaml", "/etc/systemd/network/09-dorvane-eth0.network",
    "/etc/sysconfig/network/ifcfg-eth0"};

// The test record, with or without its second interface.
IpInfo Record(bool twoNics) {
  IpInfo info = TestIpInfo();
  if (!twoNics) {
    for (const char* key : {"ip1", "gateway1", "mask1", "mac1"}) info[key] = "";
  }
  return info;
}

// The network step on the guest `fake` holds, its release files identified, for a record of one NIC or
// two; the files that then hold the first NIC's address.
std::vector<std::string> AddressHolders(FakeSystem& fake, bool twoNics) {
  fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"eth0", kMac3}, {"eth1", kMac4}}};
  DistributionIdentity identity = OsAndVer();
  IpInfo info = Record(twoNics);
  SetIp(info, identity.osStr, identity.verStr);
  std::vector<std::string> holding;
  for (const std::string& path : kAddressFiles) {
    std::optional<std::string> text = fake.FileText(path);
    if (text && text->find("192.0.2.10") != std::string::npos) holding.push_back(path);
  }
  return holding;
}

// Each distribution's guest as it ships: its network service, if any, and its network programs. The
// files listed are those holding the first NIC's address, for a record of one NIC and one of two.
TEST(ReleaseFilesTest, RecordsReachAFileTheNetworkServiceReads) {
  const std::string ifcfg = "/etc/sysconfig/network-scripts/ifcfg-eth0";
  const std::string keyfile = "/etc/NetworkManager/system-connections/dorvane-eth0.nmconnection";
  struct Case {
    std::string dir;
    std::string service;  // a legacy network service file, or none
    std::set<std::string> programs;
    std::vector<std::string> files;  // holding the address, for both records
  } cases[] = {
      {"almalinux10", "", {"nmcli"}, {keyfile}},  // its NetworkManager reads no ifcfg files
      {"arch", "", {}, {}},
      {"centos5", "/etc/rc.d/init.d/network", {"ifup"}, {ifcfg}},
      {"centos7", "/etc/rc.d/init.d/network", {"nmcli", "ifup"}, {ifcfg}},
      {"centosstream10", "", {"nmcli"}, {keyfile}},
      {"debian10", "", {"ifup"}, {"/etc/network/interfaces"}},
      {"fedora30", "", {"nmcli"}, {keyfile}},
      {"rocky9", "", {"nmcli"}, {ifcfg}},  // read by NetworkManager's ifcfg plugin
      {"ubuntu16", "", {"ifup"}, {"/etc/network/interfaces"}},
  };
  for (const Case& c : cases) {
    for (bool twoNics : {false, true}) {
      SCOPED_TRACE(c.dir + (twoNics ? ", two NICs" : ", one NIC"));
      FakeSystem fake;
      ScopedSystem scoped(fake);
      for (const char* name : {"os-release", "centos-release"}) {
        if (auto text = FixtureText(c.dir + "/" + name)) fake.WriteFile(std::string("/etc/") + name, *text);
      }
      if (!c.service.empty()) fake.WriteFile(c.service, "");
      fake.programsOnPath = c.programs;
      for (const char* dir : {"/etc/sysconfig/network-scripts", "/etc/NetworkManager/system-connections",
                              "/etc/network", "/etc/netplan"}) {
        fake.MakeDir(dir);
      }
      EXPECT_EQ(AddressHolders(fake, twoNics), c.files);
    }
  }
}

// The distributions that neither family serves, first bare, as every guest outside the families was
// handled before they got the stack they run (no network step at all), then equipped with the stack
// that distribution really runs.
TEST(ReleaseFilesTest, OtherDistributionsReachTheStackTheyRun) {
  const std::string keyfile = "/etc/NetworkManager/system-connections/dorvane-eth0.nmconnection";
  const std::string networkdWants = "/etc/systemd/system/multi-user.target.wants";
  struct Case {
    std::string dir;
    std::string stack;
    std::set<std::string> programs;
    std::vector<std::string> folders;
    std::vector<std::string> files;  // holding the address once the stack is there
  } cases[] = {
      {"alpine", "ifupdown over OpenRC", {"ifup"}, {"/etc/network"}, {"/etc/network/interfaces"}},
      {"amazon2023", "systemd-networkd", {"networkctl"}, {networkdWants, "/etc/systemd/network"},
       {"/etc/systemd/network/09-dorvane-eth0.network"}},
      {"arch", "systemd-networkd of the cloud image", {"networkctl"}, {networkdWants},
       {"/etc/systemd/network/09-dorvane-eth0.network"}},
      {"debiantesting", "ifupdown", {"ifup"}, {"/etc/network"}, {"/etc/network/interfaces"}},
      {"kali", "NetworkManager beside ifupdown", {"nmcli", "ifup"},
       {"/etc/network", "/run/NetworkManager", "/etc/NetworkManager/system-connections"}, {keyfile}},
      {"opensuse15", "wicked, with its own ifup", {"wicked", "ifup"}, {"/etc/sysconfig/network"},
       {"/etc/sysconfig/network/ifcfg-eth0"}},
  };
  for (const Case& c : cases) {
    for (bool equipped : {false, true}) {
      SCOPED_TRACE(c.dir + (equipped ? " with " + c.stack : ", bare"));
      FakeSystem fake;
      ScopedSystem scoped(fake);
      if (auto text = FixtureText(c.dir + "/os-release")) fake.WriteFile("/etc/os-release", *text);
      if (equipped) {
        fake.programsOnPath = c.programs;
        for (const std::string& folder : c.folders) fake.MakeDir(folder);
        if (c.stack.starts_with("systemd-networkd")) {
          fake.WriteFile("/usr/lib/systemd/system/systemd-networkd.service", "");
          fake.MakeSymlink("/usr/lib/systemd/system/systemd-networkd.service",
                           networkdWants + "/systemd-networkd.service");
        }
      }
      EXPECT_EQ(AddressHolders(fake, true), equipped ? c.files : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace dorvane
