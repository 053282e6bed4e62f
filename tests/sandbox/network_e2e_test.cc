// Network configuration by the real agent in a sandbox guest whose links have chosen MAC addresses:
// the files it writes, named after the interfaces the kernel lists, and the programs it starts.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/sandbox/sandbox.h"

namespace dorvane {
namespace {

using std::chrono::seconds;

// A pass applies a record about 7 s after the start; the margin is for slow, busy machines.
constexpr seconds kApplied(40);

const std::vector<std::string> kMountCalls = {"umount /dev/cdrom", "mkdir /mnt/cdrom", "mount /dev/cdrom /mnt/cdrom"};
const std::vector<std::string> kEjectCalls = {"eject", "eject -t"};
// The networking init script of a Debian guest, standing in for the real one: it records its argument.
const char kNetworkingScript[] = "#!/bin/sh\necho \"networking $1\" >> /tmp/networking\n";

#define SKIP_WITHOUT_SANDBOX() \
  if (std::string why = SandboxGuest::Unavailable(); !why.empty()) GTEST_SKIP() << why

std::string Record(const std::string& mac, const std::string& mac1) {
  return R"({"Token":"t-net","Mac":")" + mac + R"(","Mac1":")" + mac1 +
         R"(","Ip":"192.0.2.10","NetMask":"255.255.255.0","Gateway":"192.0.2.1",)"
         R"("Dns1":"198.51.100.53","Dns2":"198.51.100.54",)"
         R"("Ip1":"203.0.113.10","NetMask1":"255.255.254.0","Gateway1":"203.0.113.1"})";
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Serves until the record is applied and the medium ejected; false when that never happens.
bool ServeOnePass(SandboxGuest& guest) {
  guest.StartServing();
  bool ejected = guest.WaitForCall("eject -t", kApplied);
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
  return ejected;
}

// An Ubuntu 22.04 record replaces the guest's netplan files by one for the interfaces found by MAC,
// with prefix lengths, and applies it.
TEST(NetworkE2eTest, Ubuntu2204GetsANetplanFile) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", "NAME=\"Ubuntu\"\nID=ubuntu\nVERSION_ID=\"22.04\"\n");
  guest.WriteEtc("netplan/01-installer.yaml", "network: {version: 2}\n");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls,
                                     {
                                         "sudo rm -r /etc/netplan/01-installer.yaml",
                                         "rm -r /etc/netplan/01-installer.yaml",
                                         "sudo netplan apply",
                                         "netplan apply",
                                         "sudo service network-manager stop",
                                         "service network-manager stop",
                                         "sudo netplan apply",
                                         "netplan apply",
                                         "ifconfig ens3 down",
                                         "ifconfig ens3 up",
                                         "ifconfig ens4 down",
                                         "ifconfig ens4 up",
                                     },
                                     kEjectCalls}));
  EXPECT_EQ(guest.Snapshot("/etc/netplan"),
            (std::vector<std::pair<std::string, std::string>>{
                {"/etc/netplan/50-cloud-init.yaml",
                 "0644 network:\n"
                 "    renderer: networkd\n"
                 "    ethernets:\n"
                 "        ens3:\n"
                 "            dhcp4: false\n"
                 "            addresses: [192.0.2.10/24]\n"
                 "            gateway4: 192.0.2.1\n"
                 "            nameservers:\n"
                 "                addresses: [198.51.100.53, 198.51.100.54]\n"
                 "                search: []\n"
                 "            optional: true\n"
                 "        ens4:\n"
                 "            addresses: [203.0.113.10/23]\n"
                 "            optional: true\n"
                 "    version: 2"}}));
}

// A CentOS 7 record writes ifcfg files named after the interfaces its MAC addresses find, whatever
// order the kernel lists them in, and restarts networking by the version's commands.
TEST(NetworkE2eTest, CentOs7GetsIfcfgFilesNamedByMac) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", "NAME=\"CentOS Linux\"\nID=\"centos\"\nVERSION_ID=\"7\"\n");
  guest.WriteEtc("sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\n");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.SetMedium(EncodeBase64(Record("02:00:5e:00:53:04", "02:00:5e:00:53:03")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls,
                                     {
                                         "systemctl stop NetworkManager",
                                         "systemctl disable NetworkManager",
                                         "ifconfig ens4 down",
                                         "ifconfig ens4 up",
                                         "ifconfig ens3 down",
                                         "ifconfig ens3 up",
                                         "systemctl restart network",
                                     },
                                     kEjectCalls}));
  EXPECT_EQ(guest.Snapshot("/etc/sysconfig/network-scripts"),
            (std::vector<std::pair<std::string, std::string>>{
                {"/etc/sysconfig/network-scripts/ifcfg-ens3",
                 "0644 TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
                 "IPV4_FAILURE_FATAL=yes\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes"},
                {"/etc/sysconfig/network-scripts/ifcfg-ens4",
                 "0644 TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=02:00:5e:00:53:04\nIPADDR=192.0.2.10\n"
                 "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\n"
                 "IPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes"},
            }));
}

// Shell metacharacters in every network field of a record run nothing: no program sees them, no file
// they name appears, and the interfaces, not found, fall back to eth0.
TEST(NetworkE2eTest, RecordValuesRunNothing) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"18\"\n");
  guest.WriteFile("/etc/init.d/networking", kNetworkingScript, 0755);
  guest.MakeDirectory("/etc/network");
  guest.MakeDirectory("/etc/netplan");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  const std::string payload = R"(x$(touch /tmp/A)`touch /tmp/B`;touch /tmp/C|touch /tmp/D&&touch /tmp/E\n)";
  std::string record = R"({"Token":"t-evil")";
  for (const char* field :
       {"Mac", "Mac1", "Ip", "NetMask", "Gateway", "Dns1", "Dns2", "Ip1", "NetMask1", "Gateway1"}) {
    record += std::string(R"(,")") + field + R"(":")" + payload + '"';
  }
  record += "}";
  guest.SetMedium(EncodeBase64(record));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  const std::vector<std::string> cycle = {"ifconfig eth0 down", "ifconfig eth0 up", "ifconfig eth0 down",
                                          "ifconfig eth0 up"};
  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, cycle,
                                     // The netplan folder is empty, so the pattern stays as it is.
                                     {"sudo rm -r /etc/netplan/*.yaml", "rm -r /etc/netplan/*.yaml",
                                      "sudo netplan apply", "netplan apply", "sudo service network-manager stop",
                                      "service network-manager stop", "sudo netplan apply", "netplan apply"},
                                     cycle, kEjectCalls}));
  EXPECT_EQ(guest.ReadFile("/tmp/networking"), "networking restart\nnetworking stop\nnetworking start\n");
  for (const char* touched : {"/tmp/A", "/tmp/B", "/tmp/C", "/tmp/D", "/tmp/E"}) {
    EXPECT_EQ(guest.ReadFile(touched), std::nullopt) << touched;
  }
}

}  // namespace
}  // namespace dorvane
