// Network configuration by the real agent in a sandbox guest whose links have chosen MAC addresses:
// the files it writes, named after the interfaces the kernel lists, and the programs it starts.
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/network/stack.h"
#include "linux/provisioning/base64.h"
#include "linux/system/real_system.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

using std::chrono::seconds;

const std::vector<std::string> kMountCalls = {"umount /dev/cdrom", "mkdir /mnt/cdrom", "mount /dev/cdrom /mnt/cdrom"};
const std::vector<std::string> kEjectCalls = {"eject", "eject -t"};
// Keyfiles for ens3 and ens4 loaded, then the connections brought up.
const std::vector<std::string> kNmcliCalls = {
    "nmcli connection load /etc/NetworkManager/system-connections/dorvane-ens3.nmconnection",
    "nmcli connection load /etc/NetworkManager/system-connections/dorvane-ens4.nmconnection",
    "nmcli --wait 30 connection up id dorvane-ens3", "nmcli --wait 30 connection up id dorvane-ens4"};
// The networking init script of a Debian guest, standing in for the real one: it records its argument.
const char kNetworkingScript[] = "#!/bin/sh\necho \"networking $1\" >> /tmp/networking\n";

std::string Record(const std::string& mac, const std::string& mac1) {
  return R"({"Token":"t-net","Mac":")" + mac + R"(","Mac1":")" + mac1 +
         R"(","Ip":"192.0.2.10","NetMask":"255.255.255.0","Gateway":"192.0.2.1",)"
         R"("Dns1":"198.51.100.53","Dns2":"198.51.100.54",)"
         R"("Ip1":"203.0.113.10","NetMask1":"255.255.254.0","Gateway1":"203.0.113.1"})";
}

// The commonest record: one NIC, nothing for a second.
std::string OneNicRecord(const std::string& mac) {
  return R"({"Token":"t-one","Mac":")" + mac +
         R"(","Ip":"192.0.2.10","NetMask":"255.255.255.0","Gateway":"192.0.2.1",)"
         R"("Dns1":"198.51.100.53","Dns2":"198.51.100.54"})";
}

using Files = std::vector<std::pair<std::string, std::string>>;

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

// Shell metacharacters in any network field of a record leave the whole network step out: no program
// sees them, no file they name appears, and the pass goes on to store the token and eject.
TEST(NetworkE2eTest, RecordValuesRunNothing) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"18\"\n");
  guest.WriteFile("/etc/init.d/networking", kNetworkingScript, 0755);
  guest.MakeDirectory("/etc/network");
  guest.MakeDirectory("/etc/netplan");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  const std::string payload =
      R"(x$(touch${IFS}/tmp/A)`touch${IFS}/tmp/B`;touch${IFS}/tmp/C|touch${IFS}/tmp/D&&touch${IFS}/tmp/E)";
  std::string record = R"({"Token":"t-evil")";
  for (const char* field :
       {"Mac", "Mac1", "Ip", "NetMask", "Gateway", "Dns1", "Dns2", "Ip1", "NetMask1", "Gateway1"}) {
    record += std::string(R"(,")") + field + R"(":")" + payload + '"';
  }
  record += "}";
  guest.SetMedium(EncodeBase64(record));
  Files etcBefore = guest.Snapshot("/etc");
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, kEjectCalls}));
  EXPECT_EQ(guest.Snapshot("/etc"), etcBefore);
  EXPECT_EQ(guest.ReadFile("/tmp/networking"), std::nullopt);
  for (const char* touched : {"/tmp/A", "/tmp/B", "/tmp/C", "/tmp/D", "/tmp/E"}) {
    EXPECT_EQ(guest.ReadFile(touched), std::nullopt) << touched;
  }
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/log.log"), "t-evil");
}

// Rocky Linux 9 is served as CentOS 9 is: ifcfg files, which its NetworkManager still reads, and the
// commands of its version, though nmcli is there.
TEST(NetworkE2eTest, Rocky9GetsIfcfgFiles) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", "NAME=\"Rocky Linux\"\nID=\"rocky\"\nVERSION_ID=\"9.4\"\n");
  guest.MakeDirectory("/etc/sysconfig/network-scripts");
  guest.MakeDirectory("/etc/NetworkManager/system-connections");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.SetMedium(EncodeBase64(Record("02:00:5e:00:53:03", "02:00:5e:00:53:04")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(),
            Join({kMountCalls,
                  {"systemctl start NetworkManager", "systemctl enable NetworkManager", "ifdown ens3", "ifup ens3",
                   "ifdown ens4", "ifup ens4 up", "systemctl restart NetworkManager", "nmcli c reload",
                   "nmcli device reapply ens3", "nmcli device connect ens3"},
                  kEjectCalls}));
  EXPECT_EQ(guest.Snapshot("/etc/sysconfig/network-scripts"),
            (Files{{"/etc/sysconfig/network-scripts/ifcfg-ens3",
                    "0644 TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=02:00:5e:00:53:03\nIPADDR=192.0.2.10\n"
                    "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\n"
                    "IPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes"},
                   {"/etc/sysconfig/network-scripts/ifcfg-ens4",
                    "0644 TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
                    "IPV4_FAILURE_FATAL=yes\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes"}}));
  EXPECT_TRUE(guest.Snapshot("/etc/NetworkManager/system-connections").empty());
}

// Fedora 41 and CentOS Stream 10, with nmcli and no network service, get a keyfile for each interface,
// only root may read, loaded and brought up by nmcli; the stale ifcfg file goes, and NetworkManager is
// neither stopped nor disabled.
TEST(NetworkE2eTest, NetworkManagerGuestsGetKeyfiles) {
  SKIP_WITHOUT_SANDBOX();
  const char* releases[] = {"NAME=\"Fedora Linux\"\nID=fedora\nVERSION_ID=41\n",
                            "NAME=\"CentOS Stream\"\nID=\"centos\"\nVERSION_ID=\"10\"\n"};
  for (const char* release : releases) {
    SCOPED_TRACE(release);
    SandboxGuest guest;
    guest.WriteEtc("os-release", release);
    guest.WriteEtc("sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\n");
    guest.MakeDirectory("/etc/NetworkManager/system-connections");
    guest.AddLink("ens3", "02:00:5e:00:53:03");
    guest.AddLink("ens4", "02:00:5e:00:53:04");
    guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
    ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

    const std::string folder = "/etc/NetworkManager/system-connections/";
    EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, kNmcliCalls, kEjectCalls}));
    EXPECT_EQ(guest.Snapshot("/etc/NetworkManager/system-connections"),
              (Files{{folder + "dorvane-ens3.nmconnection",
                      "0600 [connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
                      "autoconnect-priority=100\n\n[ethernet]\nmac-address=02:00:5E:00:53:03\n\n[ipv4]\n"
                      "address1=192.0.2.10/24,192.0.2.1\ndns=198.51.100.53;198.51.100.54;\nignore-auto-dns=true\n"
                      "method=manual\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
                     {folder + "dorvane-ens4.nmconnection",
                      "0600 [connection]\nid=dorvane-ens4\nuuid=4575a203-1ee2-5e32-8559-66a83b43d2b2\ntype=ethernet\n"
                      "autoconnect-priority=100\n\n[ethernet]\nmac-address=02:00:5E:00:53:04\n\n[ipv4]\n"
                      "address1=203.0.113.10/23\nmethod=manual\nnever-default=true\n\n[ipv6]\nmethod=ignore\n\n"
                      "[proxy]\n"}}));
    EXPECT_TRUE(guest.Snapshot("/etc/sysconfig/network-scripts").empty());
  }
}

// CentOS 6 has a network service, so it keeps the ifcfg files and the service commands even with nmcli.
TEST(NetworkE2eTest, CentOs6WithANetworkServiceKeepsIfcfgFiles) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("centos-release", "CentOS release 6.10 (Final)\n");
  guest.WriteFile("/etc/rc.d/init.d/network", "#!/bin/sh\n", 0755);
  guest.MakeDirectory("/etc/sysconfig/network-scripts");
  guest.MakeDirectory("/etc/NetworkManager/system-connections");
  guest.AddLink("eth0", "02:00:5e:00:53:03");
  guest.SetMedium(EncodeBase64(OneNicRecord("02:00:5e:00:53:03")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls,
                                     {"service NetworkManager stop", "chkconfig NetworkManager off",
                                      "ifconfig eth0 down", "ifconfig eth0 up", "ifconfig eth0 down",
                                      "ifconfig eth0 up", "service network restart"},
                                     kEjectCalls}));
  // One NIC: its file keeps the first interface's text.
  EXPECT_EQ(guest.Snapshot("/etc/sysconfig/network-scripts"),
            (Files{{"/etc/sysconfig/network-scripts/ifcfg-eth0",
                    "0644 TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=02:00:5e:00:53:03\nIPADDR=192.0.2.10\n"
                    "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\n"
                    "IPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=eth0\nDEVICE=eth0\nONBOOT=yes"}}));
  EXPECT_TRUE(guest.Snapshot("/etc/NetworkManager/system-connections").empty());
}

// A one-NIC record on Debian 12 gives an interfaces file that ifupdown reads whole, with the NIC's
// address, gateway and resolvers and no second stanza.
TEST(NetworkE2eTest, OneNicRecordOnDebian12) {
  SKIP_WITHOUT_SANDBOX();
  if (!RealSystem().FindProgram("ifquery")) GTEST_SKIP() << "ifquery is missing";
  SandboxGuest guest;
  guest.WriteEtc("os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
  guest.WriteFile("/etc/init.d/networking", kNetworkingScript, 0755);
  guest.MakeDirectory("/etc/network");
  guest.MakeDirectory("/run/network");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.SetMedium(EncodeBase64(OneNicRecord("02:00:5e:00:53:03")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls,
                                     {"ifconfig ens3 down", "ifconfig ens3 up", "ifconfig eth0 down",
                                      "ifconfig eth0 up"},
                                     kEjectCalls}));
  EXPECT_EQ(guest.ReadFile("/tmp/networking"), "networking restart\nnetworking stop\nnetworking start\n");
  EXPECT_EQ(guest.ReadFile("/etc/network/interfaces"),
            "auto lo\niface lo inet loopback\nauto ens3\niface ens3 inet static\naddress 192.0.2.10\n"
            "netmask 255.255.255.0\ngateway 192.0.2.1\ndns-nameservers 198.51.100.53 198.51.100.54");
  const std::string file = guest.HostPath("/etc/network/interfaces");
  const std::string state = guest.HostPath("/run/network");
  ProgramResult query = RunTool("ifquery", {"-i", file, "--state-dir", state, "ens3"});
  EXPECT_EQ(query.exitStatus, 0);
  EXPECT_EQ(query.output,
            "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\n"
            "dns-nameservers: 198.51.100.53 198.51.100.54\nbroadcast: 192.0.2.255\n");
  EXPECT_EQ(RunTool("ifquery", {"-i", file, "--state-dir", state, "--list"}).output, "lo\nens3\n");
}

// A one-NIC record on Ubuntu 22.04 gives a netplan file that netplan turns into the NIC's network, and
// no other.
TEST(NetworkE2eTest, OneNicRecordOnUbuntu2204) {
  SKIP_WITHOUT_SANDBOX();
  if (!RealSystem().FindProgram("netplan")) GTEST_SKIP() << "netplan is missing";
  SandboxGuest guest;
  guest.WriteEtc("os-release", "NAME=\"Ubuntu\"\nID=ubuntu\nVERSION_ID=\"22.04\"\n");
  guest.WriteEtc("netplan/01-installer.yaml", "network: {version: 2}\n");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.SetMedium(EncodeBase64(OneNicRecord("02:00:5e:00:53:03")));
  ASSERT_TRUE(ServeOnePass(guest)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.Snapshot("/etc/netplan"),
            (Files{{"/etc/netplan/50-cloud-init.yaml",
                    "0644 network:\n    renderer: networkd\n    ethernets:\n        ens3:\n"
                    "            dhcp4: false\n            addresses: [192.0.2.10/24]\n"
                    "            gateway4: 192.0.2.1\n            nameservers:\n"
                    "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
                    "            optional: true\n    version: 2"}}));
  ProgramResult generate = RunTool("netplan", {"generate", "--root-dir", guest.Folder() + "/root"});
  EXPECT_EQ(generate.exitStatus, 0);
  EXPECT_EQ(guest.Snapshot("/run/systemd/network"),
            (Files{{"/run/systemd/network/10-netplan-ens3.network",
                    "0644 [Match]\nName=ens3\n\n[Link]\nRequiredForOnline=no\n\n[Network]\n"
                    "LinkLocalAddressing=ipv6\nAddress=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\n"
                    "DNS=198.51.100.54\n"}}));
}

// A private system bus in the guest's own /run, open to everyone in it: the guest has no accounts
// for a stricter one.
constexpr const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
// Keyfiles only, no DHCP profile of its own on new links, and the guest's resolver and host name left
// alone.
constexpr const char kNetworkManagerConfig[] =
    "[main]\nplugins=keyfile\nauth-polkit=false\nno-auto-default=*\ndns=none\nrc-manager=unmanaged\n"
    "hostname-mode=none\n";
// Read-only /sys tells NetworkManager that no udev runs to initialise links; its state goes to the
// guest's own /var/lib.
constexpr const char kStartNetworkManager[] =
    "mount -o remount,ro /sys && mkdir -p /var/lib/NetworkManager /run/dbus"
    " && dbus-daemon --config-file=/tmp/bus.conf --fork </dev/null >/dev/null 2>&1"
    " && { NetworkManager --config=/tmp/NetworkManager.conf --no-daemon </dev/null >/tmp/nm.log 2>&1 & }";

// The programs a guest needs to run NetworkManager itself; empty when this machine has them all.
std::string MissingNetworkManager() {
  for (const char* program : {"/usr/sbin/NetworkManager", "/usr/bin/nmcli", "/usr/bin/dbus-daemon"}) {
    if (!RealSystem().FindProgram(program)) return program;
  }
  return "";
}

// True while the guest's NetworkManager says it runs.
bool NetworkManagerRuns(SandboxGuest& guest) {
  return guest.Exec({"/usr/bin/nmcli", "-t", "-f", "RUNNING", "general"}).output == "running\n";
}

// Dresses `guest` as a CentOS Stream 10 with the links ens3 and ens4, has the agent serve, starts the
// guest's own NetworkManager and, once it runs, hands the agent the two-interface record and waits for
// the pass to eject it. The medium comes only then: until NetworkManager runs the agent finds no drive.
void ServeTwoInterfacesUnderNetworkManager(SandboxGuest& guest) {
  guest.WriteEtc("os-release", "NAME=\"CentOS Stream\"\nID=\"centos\"\nVERSION_ID=\"10\"\n");
  guest.WriteFile("/tmp/bus.conf", kBusConfig);
  guest.WriteFile("/tmp/NetworkManager.conf", kNetworkManagerConfig);
  guest.RecordThenRun("nmcli");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.StartServing();
  GuestRun started = guest.Exec({"sh", "-c", kStartNetworkManager});
  ASSERT_EQ(started.status, 0) << started.errors;
  ASSERT_TRUE(guest.WaitFor([&] { return NetworkManagerRuns(guest); }, seconds(30)))
      << guest.ReadFile("/tmp/nm.log").value_or("");
  guest.SetMedium(EncodeBase64(Record("02:00:5e:00:53:03", "02:00:5e:00:53:04")));
  ASSERT_TRUE(guest.WaitForCall("eject -t", seconds(120))) << ::testing::PrintToString(guest.CallTexts());
}

// With NetworkManager itself running in a CentOS Stream 10 guest, the pass leaves the record's addresses
// on the links it names by MAC, the default route through the first interface's gateway, and
// NetworkManager still running with both connections active.
TEST(NetworkE2eTest, NetworkManagerInTheGuestTakesTheAddresses) {
  SKIP_WITHOUT_SANDBOX();
  if (std::string missing = MissingNetworkManager(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  SandboxGuest guest;
  guest.MakeDirectory("/etc/NetworkManager/system-connections");
  ServeTwoInterfacesUnderNetworkManager(guest);
  if (::testing::Test::HasFatalFailure()) return;

  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, kNmcliCalls, kEjectCalls}));
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens3"}).output.find("inet 192.0.2.10/24 "),
            std::string::npos)
      << guest.Exec({"ip", "address"}).output;
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens4"}).output.find("inet 203.0.113.10/23 "),
            std::string::npos);
  std::string routes = guest.Exec({"ip", "-4", "route", "show", "default"}).output;
  EXPECT_EQ(routes.rfind("default via 192.0.2.1 dev ens3 ", 0), 0u) << routes;
  EXPECT_EQ(routes.find('\n'), routes.size() - 1) << routes;  // the second interface is never the default
  EXPECT_TRUE(NetworkManagerRuns(guest));
  for (const char* name : {"ens3", "ens4"}) {
    EXPECT_EQ(guest.Exec({"/usr/bin/nmcli", "-g", "GENERAL.DEVICES,GENERAL.STATE", "connection", "show", "id",
                          std::string("dorvane-") + name})
                  .output,
              std::string(name) + "\nactivated\n");
  }
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// Guests outside the two families: the way is chosen by the stack the guest runs.

// The programs by which the stacks are told apart and those that come with them, as the ways' rows
// have them. A dressed guest has those of the stack it runs, as stand-ins, and none of the others: this
// machine's own are hidden from it.
std::vector<std::string> StackPrograms() {
  std::vector<std::string> programs;
  for (const NetworkWay& way : NetworkWays()) {
    for (const std::string& program : DressFor(way).programs) {
      if (std::find(programs.begin(), programs.end(), program) == programs.end()) programs.push_back(program);
    }
  }
  return programs;
}

struct DressedGuest {
  std::string name;
  std::string release;                  // the os-release text
  std::map<std::string, int> programs;  // stack programs it runs, with the status each ends with
  bool sudo = true;
  std::function<void(SandboxGuest&)> signs;  // the folders and files the probe looks at
};

void Dress(SandboxGuest& guest, const DressedGuest& dressed) {
  guest.WriteEtc("os-release", dressed.release);
  for (const std::string& program : StackPrograms()) {
    auto it = dressed.programs.find(program);
    if (it == dressed.programs.end()) {
      guest.RemoveProgram(program);
    } else {
      guest.AddStandIn(program, it->second);
    }
  }
  if (!dressed.sudo) guest.RemoveProgram("sudo");
  if (dressed.signs) dressed.signs(guest);
}

// A symbolic link in the guest's own /etc or /run, as systemctl enable leaves them.
void GuestLink(SandboxGuest& guest, const std::string& path, const std::string& target) {
  guest.MakeDirectory(path.substr(0, path.rfind('/')));
  ASSERT_EQ(::symlink(target.c_str(), guest.HostPath(path).c_str()), 0) << path;
}

const std::vector<std::string> kCycleCalls = {"ifconfig ens3 down", "ifconfig ens3 up", "ifconfig ens4 down",
                                              "ifconfig ens4 up"};
const char kInterfacesEns3Ens4[] =
    "auto lo\niface lo inet loopback\nauto ens3\niface ens3 inet static\naddress 192.0.2.10\nnetmask 255.255.255.0\n"
    "gateway 192.0.2.1\ndns-nameservers 198.51.100.53 198.51.100.54\nauto ens4\niface ens4 inet static\n"
    "address 203.0.113.10\nnetmask 255.255.254.0";
const char kNetworkdEns3[] =
    "[Match]\nMACAddress=02:00:5e:00:53:03\n\n[Network]\nAddress=192.0.2.10/24\nGateway=192.0.2.1\n"
    "DNS=198.51.100.53\nDNS=198.51.100.54\nLinkLocalAddressing=no\nIPv6AcceptRA=no\n";
const char kNetworkdEns4[] =
    "[Match]\nMACAddress=02:00:5e:00:53:04\n\n[Network]\nAddress=203.0.113.10/23\nLinkLocalAddressing=no\n"
    "IPv6AcceptRA=no\n";
const std::string kKeyfiles = "/etc/NetworkManager/system-connections/";
// The first line of each wicked and network-scripts file the agent writes.
const std::string kOwnLine = "# Written by dorvane; a later record replaces or removes this file.\n";

// ifupdown-ng, as Alpine runs it, takes the interfaces file: ifquery lists its stanzas and the
// resolvers of the first, and ifup, run in the guest with the executors for links and static addresses,
// puts both NICs' addresses on the links and the default route through the first interface's gateway.
// It conflicts with Debian's ifupdown, so tools/setup unpacks it beside the build instead of installing
// it; the guest gets its own copy, as the build may lie in a folder the guest covers.
void JudgeByIfupdownNg(SandboxGuest& guest) {
  const std::string judge = std::string(DORVANE_JUDGES) + "/ifupdown-ng";
  const std::string ifquery = judge + "/sbin/ifquery";
  if (!RealSystem().FindProgram(ifquery)) {
    ADD_FAILURE() << ifquery << " is missing: tools/setup unpacks it";
    return;
  }
  const std::string file = guest.HostPath("/etc/network/interfaces");
  ProgramResult list = RunTool(ifquery, {"-i", file, "--list"});
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_EQ(list.output, "lo\nens3\nens4\n");
  EXPECT_EQ(RunTool(ifquery, {"-i", file, "-p", "dns-nameservers", "ens3"}).output, "198.51.100.53 198.51.100.54\n");
  EXPECT_EQ(RunTool(ifquery, {"-i", file, "-p", "dns-nameservers", "ens4"}).output, "");

  // The program picks its part by the name it is started as.
  guest.WriteFile("/opt/ifupdown-ng/ifup", HostFileText(judge + "/sbin/ifupdown").value_or(""), 0755);
  for (const char* executor : {"link", "static"}) {
    guest.WriteFile(std::string("/opt/ifupdown-ng/executors/") + executor,
                    HostFileText(judge + "/usr/libexec/ifupdown-ng/" + executor).value_or(""), 0755);
  }
  GuestRun up = guest.Exec({"/opt/ifupdown-ng/ifup", "-i", "/etc/network/interfaces", "-E",
                            "/opt/ifupdown-ng/executors", "-S", "/run/ifstate", "-a"});
  EXPECT_EQ(up.status, 0) << up.errors;
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens3"}).output.find("inet 192.0.2.10/24 "),
            std::string::npos)
      << guest.Exec({"ip", "address"}).output;
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens4"}).output.find("inet 203.0.113.10/23 "),
            std::string::npos);
  EXPECT_EQ(guest.Exec({"ip", "-4", "route", "show", "default"}).output, "default via 192.0.2.1 dev ens3 metric 1 \n");
}

// The values a sysconfig file gives `names`, one a line, as its readers take them: the file sourced by
// a shell, which also judges its quoting; an unset name fails.
ProgramResult SysconfigValues(const std::string& file, const std::vector<std::string>& names) {
  std::vector<std::string> args = {
      "-c", R"(set -u; . "$1"; shift; for n; do eval "v=\${$n}"; printf '%s\n' "$v"; done)", "sh", file};
  args.insert(args.end(), names.begin(), names.end());
  return RunTool("sh", args);
}

// No program that reads wicked's files ships in Debian, so they are read by their meaning, as ifcfg(5)
// and routes(5) describe it: static addresses with prefix lengths brought up at boot, a default route
// through the first interface's gateway, and the resolvers netconfig writes.
void JudgeWickedFiles(SandboxGuest& guest) {
  const std::vector<std::string> keys = {"BOOTPROTO", "STARTMODE", "IPADDR"};
  ProgramResult first = SysconfigValues(guest.HostPath("/etc/sysconfig/network/ifcfg-ens3"), keys);
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, "static\nauto\n192.0.2.10/24\n");
  ProgramResult second = SysconfigValues(guest.HostPath("/etc/sysconfig/network/ifcfg-ens4"), keys);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, "static\nauto\n203.0.113.10/23\n");
  // routes(5): DESTINATION GATEWAY NETMASK INTERFACE, blank-separated, "-" for a netmask not given; a line
  // that begins with "#" is a comment.
  std::istringstream route(guest.ReadFile("/etc/sysconfig/network/ifroute-ens3").value_or(""));
  std::vector<std::vector<std::string>> routes;
  for (std::string line; std::getline(route, line);) {
    if (line.starts_with("#")) continue;
    std::istringstream words(line);
    routes.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  EXPECT_EQ(routes, (std::vector<std::vector<std::string>>{{"default", "192.0.2.1", "-", "ens3"}}));
  EXPECT_EQ(guest.ReadFile("/etc/sysconfig/network/ifroute-ens4"), std::nullopt);
  ProgramResult config = SysconfigValues(guest.HostPath("/etc/sysconfig/network/config"),
                                         {"NETCONFIG_DNS_POLICY", "NETCONFIG_DNS_STATIC_SERVERS"});
  EXPECT_EQ(config.exitStatus, 0);
  EXPECT_EQ(config.output, "auto\n198.51.100.53 198.51.100.54\n");
}

// netifrc's configuration is read by OpenRC's network scripts, which source it: sourced by a shell, it
// gives back exactly the record's values, and the administrator's line beside them.
void JudgeNetifrcFile(SandboxGuest& guest) {
  ProgramResult values = SysconfigValues(guest.HostPath("/etc/conf.d/net"),
                                         {"config_eth0", "config_ens3", "routes_ens3", "dns_servers_ens3",
                                          "config_ens4"});
  EXPECT_EQ(values.exitStatus, 0);
  EXPECT_EQ(values.output,
            "dhcp\n192.0.2.10/24\ndefault via 192.0.2.1\n198.51.100.53 198.51.100.54\n203.0.113.10/23\n");
}

// Void Linux as it ships: no fixture, so its own os-release; dhcpcd's runit service enabled by the link
// to its folder, dhcpcd's file with the distribution's lines.
const char kVoidRelease[] =
    "NAME=\"Void\"\nID=\"void\"\nDISTRIB_ID=\"void\"\nPRETTY_NAME=\"Void Linux\"\nHOME_URL=\"https://voidlinux.org/\"\n";
const std::string kShippedDhcpcdConf = "# A sample configuration for dhcpcd.\nhostname\nduid\npersistent\nslaac private\n";
const std::string kDhcpcdBlock =
    "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n"
    "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic routers=192.0.2.1\n"
    "static domain_name_servers=198.51.100.53 198.51.100.54\ninterface ens4\nstatic ip_address=203.0.113.10/23\n"
    "# END dorvane\n";

void DressVoid(SandboxGuest& guest) {
  guest.WriteFile("/etc/sv/dhcpcd/run", "#!/bin/sh\nexec dhcpcd -B\n", 0755);
  GuestLink(guest, "/etc/runit/runsvdir/default/dhcpcd", "/etc/sv/dhcpcd");
  guest.WriteEtc("dhcpcd.conf", kShippedDhcpcdConf);
}

// Each guest of the release files, dressed with the stack it really runs, gets the record's two NICs
// through that stack's files and commands; one that runs none keeps its network untouched.
TEST(NetworkE2eTest, GuestsOutsideTheFamiliesUseTheStackTheyRun) {
  SKIP_WITHOUT_SANDBOX();
  auto release = [](const std::string& dir) { return FixtureText(dir + "/os-release").value_or(""); };
  struct Case {
    DressedGuest guest;
    std::vector<std::string> calls;                         // between the mount and the eject
    std::vector<std::pair<std::string, Files>> folders;     // each folder's snapshot after the pass
    std::vector<std::pair<std::string, std::string>> files;  // single files
    bool etcUntouched = false;
    std::function<void(SandboxGuest&)> judge;  // reads the files as the stack's own tools would
  } cases[] = {
      // OpenRC's networking service over ifupdown-ng; no sudo ships.
      {{"alpine", release("alpine"), {{"ifup", 0}}, false,
        [](SandboxGuest& g) {
          g.WriteFile("/etc/init.d/networking", kNetworkingScript, 0755);
          g.MakeDirectory("/etc/network");
        }},
       kCycleCalls,
       {{"/etc/network", {{"/etc/network/interfaces", std::string("0644 ") + kInterfacesEns3Ens4}}}},
       {{"/etc/resolv.conf", "nameserver 198.51.100.53\nnameserver 198.51.100.54\n"},
        {"/tmp/networking", "networking restart\nnetworking stop\nnetworking start\n"}},
       false, JudgeByIfupdownNg},
      // Its cloud images: netplan rendering for systemd-networkd; no version, so no band.
      {{"debiantesting", release("debiantesting"), {{"netplan", 0}}, true,
        [](SandboxGuest& g) { g.WriteEtc("netplan/90-default.yaml", "network: {version: 2}\n"); }},
       Join({{"sudo rm -r /etc/netplan/90-default.yaml", "rm -r /etc/netplan/90-default.yaml", "sudo netplan apply",
              "netplan apply", "sudo service network-manager stop", "service network-manager stop",
              "sudo netplan apply", "netplan apply"},
             kCycleCalls}),
       {{"/etc/netplan",
         {{"/etc/netplan/50-cloud-init.yaml",
           "0644 network:\n    renderer: networkd\n    ethernets:\n        ens3:\n            dhcp4: false\n"
           "            addresses: [192.0.2.10/24]\n            gateway4: 192.0.2.1\n            nameservers:\n"
           "                addresses: [198.51.100.53, 198.51.100.54]\n                search: []\n"
           "            optional: true\n        ens4:\n            addresses: [203.0.113.10/23]\n"
           "            optional: true\n    version: 2"}}}},
       {}, false, nullptr},
      // NetworkManager enabled beside ifupdown: NetworkManager comes first.
      {{"kali", release("kali"), {{"nmcli", 0}, {"ifup", 0}}, true,
        [](SandboxGuest& g) {
          GuestLink(g, "/etc/systemd/system/multi-user.target.wants/NetworkManager.service",
                    "/lib/systemd/system/NetworkManager.service");
          g.MakeDirectory("/etc/NetworkManager/system-connections");
          g.MakeDirectory("/etc/network");
        }},
       kNmcliCalls,
       {{"/etc/NetworkManager/system-connections",
         {{kKeyfiles + "dorvane-ens3.nmconnection",
           "0600 [connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
           "autoconnect-priority=100\n\n[ethernet]\nmac-address=02:00:5E:00:53:03\n\n[ipv4]\n"
           "address1=192.0.2.10/24,192.0.2.1\ndns=198.51.100.53;198.51.100.54;\nignore-auto-dns=true\n"
           "method=manual\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
          {kKeyfiles + "dorvane-ens4.nmconnection",
           "0600 [connection]\nid=dorvane-ens4\nuuid=4575a203-1ee2-5e32-8559-66a83b43d2b2\ntype=ethernet\n"
           "autoconnect-priority=100\n\n[ethernet]\nmac-address=02:00:5E:00:53:04\n\n[ipv4]\n"
           "address1=203.0.113.10/23\nmethod=manual\nnever-default=true\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n"}}},
        {"/etc/network", {}}},
       {}, false, nullptr},
      // The legacy network scripts, and no release file among the fixtures: its own os-release.
      {{"amazon2",
        "NAME=\"Amazon Linux\"\nVERSION=\"2\"\nID=\"amzn\"\nID_LIKE=\"centos rhel fedora\"\nVERSION_ID=\"2\"\n",
        {{"ifup", 0}},
        true,
        [](SandboxGuest& g) {
          g.WriteFile("/etc/rc.d/init.d/network", "#!/bin/sh\n", 0755);
          g.WriteEtc("sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=dhcp\n");
        }},
       {"service network restart"},
       {{"/etc/sysconfig/network-scripts",
         {{"/etc/sysconfig/network-scripts/ifcfg-ens3",
           "0644 " + kOwnLine +
               "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=02:00:5E:00:53:03\nIPADDR=192.0.2.10\n"
               "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\n"
               "IPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes"},
          {"/etc/sysconfig/network-scripts/ifcfg-ens4",
           "0644 " + kOwnLine +
               "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
               "IPV4_FAILURE_FATAL=yes\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes"}}}},
       {}, false, nullptr},
      // systemd-networkd enabled; networkctl reloads and reconfigures each interface written.
      {{"amazon2023", release("amazon2023"), {{"networkctl", 0}}, true,
        [](SandboxGuest& g) {
          GuestLink(g, "/etc/systemd/system/multi-user.target.wants/systemd-networkd.service",
                    "/usr/lib/systemd/system/systemd-networkd.service");
        }},
       {"networkctl reload", "networkctl reconfigure ens3", "networkctl reconfigure ens4"},
       {{"/etc/systemd/network",
         {{"/etc/systemd/network/10-dorvane-ens3.network", std::string("0644 ") + kNetworkdEns3},
          {"/etc/systemd/network/10-dorvane-ens4.network", std::string("0644 ") + kNetworkdEns4}}}},
       {}, false, nullptr},
      // systemd-networkd seen running; networkctl fails, so systemd restarts it. The distribution's
      // own file stays beside ours.
      {{"arch", release("arch"), {{"networkctl", 1}}, false,
        [](SandboxGuest& g) {
          g.WriteFile("/run/systemd/netif/state", "OPER_STATE=routable\n");
          g.WriteEtc("systemd/network/20-ethernet.network", "[Match]\nName=en*\n\n[Network]\nDHCP=yes\n");
        }},
       {"networkctl reload", "systemctl restart systemd-networkd"},
       {{"/etc/systemd/network",
         {{"/etc/systemd/network/10-dorvane-ens3.network", std::string("0644 ") + kNetworkdEns3},
          {"/etc/systemd/network/10-dorvane-ens4.network", std::string("0644 ") + kNetworkdEns4},
          {"/etc/systemd/network/20-ethernet.network",
           "0644 [Match]\nName=en*\n\n[Network]\nDHCP=yes\n"}}}},
       {}, false, nullptr},
      // wicked, with netconfig writing the resolvers from its config file; its ifup is wicked's own.
      {{"opensuse15", release("opensuse15"), {{"wicked", 0}, {"netconfig", 0}, {"ifup", 0}}, true,
        [](SandboxGuest& g) {
          g.WriteEtc("sysconfig/network/config",
                     "## Type: string\nNETCONFIG_DNS_POLICY=\"auto\"\nNETCONFIG_DNS_STATIC_SERVERS=\"\"\n"
                     "NETCONFIG_DNS_STATIC_SEARCHLIST=\"\"\n");
        }},
       {"netconfig update -f", "wicked ifreload ens3 ens4"},
       {{"/etc/sysconfig/network",
         {{"/etc/sysconfig/network/config",
           "0644 ## Type: string\nNETCONFIG_DNS_POLICY=\"auto\"\n"
           "NETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.53 198.51.100.54\"\nNETCONFIG_DNS_STATIC_SEARCHLIST=\"\"\n"},
          {"/etc/sysconfig/network/ifcfg-ens3",
           "0600 " + kOwnLine + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.10/24'\n"},
          {"/etc/sysconfig/network/ifcfg-ens4",
           "0600 " + kOwnLine + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='203.0.113.10/23'\n"},
          {"/etc/sysconfig/network/ifroute-ens3", "0644 " + kOwnLine + "default 192.0.2.1 - ens3\n"}}}},
       {}, false, JudgeWickedFiles},
      // A config file without the resolvers' line gets it at its end.
      {{"opensuse15, no resolvers' line", release("opensuse15"), {{"wicked", 0}, {"netconfig", 0}, {"ifup", 0}}, true,
        [](SandboxGuest& g) { g.WriteEtc("sysconfig/network/config", "NETCONFIG_DNS_POLICY=\"auto\"\n"); }},
       {"netconfig update -f", "wicked ifreload ens3 ens4"},
       {},
       {{"/etc/sysconfig/network/config",
         "NETCONFIG_DNS_POLICY=\"auto\"\nNETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.53 198.51.100.54\"\n"}},
       false, JudgeWickedFiles},
      // Without netconfig's configuration file the agent makes none: one of the servers' line alone
      // would take every other setting's default away.
      {{"opensuse15, no configuration file", release("opensuse15"), {{"wicked", 0}, {"netconfig", 0}, {"ifup", 0}},
        true, [](SandboxGuest& g) { g.WriteEtc("sysconfig/network/ifcfg-lo", "STARTMODE='nfsroot'\n"); }},
       {"netconfig update -f", "wicked ifreload ens3 ens4"},
       {{"/etc/sysconfig/network",
         {{"/etc/sysconfig/network/ifcfg-ens3",
           "0600 " + kOwnLine + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.10/24'\n"},
          {"/etc/sysconfig/network/ifcfg-ens4",
           "0600 " + kOwnLine + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='203.0.113.10/23'\n"},
          {"/etc/sysconfig/network/ifcfg-lo", "0644 STARTMODE='nfsroot'\n"},
          {"/etc/sysconfig/network/ifroute-ens3", "0644 " + kOwnLine + "default 192.0.2.1 - ens3\n"}}}},
       {}, false, nullptr},
      // Gentoo's netifrc over OpenRC: the agent's block in its configuration, each interface's service a
      // link to net.lo, restarted; no sudo ships.
      {{"gentoo", "NAME=Gentoo\nID=gentoo\nPRETTY_NAME=\"Gentoo Linux\"\nVERSION_ID=2.17\n", {}, false,
        [](SandboxGuest& g) {
          g.WriteFile("/etc/init.d/net.lo", "#!/sbin/openrc-run\n", 0755);
          g.WriteEtc("conf.d/net", "config_eth0=\"dhcp\"\n");
        }},
       {"rc-service net.ens3 restart", "rc-service net.ens4 restart"},
       {{"/etc/init.d",
         {{"/etc/init.d/net.ens3", "-> net.lo"},
          {"/etc/init.d/net.ens4", "-> net.lo"},
          {"/etc/init.d/net.lo", "0755 #!/sbin/openrc-run\n"}}}},
       {{"/etc/conf.d/net",
         "config_eth0=\"dhcp\"\n# BEGIN dorvane: the provisioning record's network; the next record replaces it\n"
         "config_ens3=\"192.0.2.10/24\"\nroutes_ens3=\"default via 192.0.2.1\"\n"
         "dns_servers_ens3=\"198.51.100.53 198.51.100.54\"\nconfig_ens4=\"203.0.113.10/23\"\n# END dorvane\n"}},
       false, JudgeNetifrcFile},
      // Void Linux: runit enables dhcpcd by a link to its service folder. The agent's block goes at the
      // end of the distribution's file and the running dhcpcd rebinds the record's interfaces.
      {{"void", kVoidRelease, {{"dhcpcd", 0}}, true, DressVoid},
       {"dhcpcd -n ens3 ens4"},
       {},
       {{"/etc/dhcpcd.conf", kShippedDhcpcdConf + kDhcpcdBlock}},
       false, nullptr},
      // Arch with dhcpcd.service enabled instead of systemd-networkd; no dhcpcd runs to be told, so
      // systemd restarts it.
      {{"arch, dhcpcd", release("arch"), {{"dhcpcd", 1}}, false,
        [](SandboxGuest& g) {
          g.WriteFile("/usr/lib/systemd/system/dhcpcd.service", "[Service]\nExecStart=/usr/bin/dhcpcd -q -w\n");
          GuestLink(g, "/etc/systemd/system/multi-user.target.wants/dhcpcd.service",
                    "/usr/lib/systemd/system/dhcpcd.service");
          g.WriteEtc("dhcpcd.conf", kShippedDhcpcdConf);
        }},
       {"dhcpcd -n ens3 ens4", "systemctl restart dhcpcd.service"},
       {},
       {{"/etc/dhcpcd.conf", kShippedDhcpcdConf + kDhcpcdBlock}},
       false, nullptr},
      // Gentoo's cloud stage: dhcpcd's own service in the default runlevel beside netifrc. dhcpcd takes
      // the record and netifrc's file is left as it was.
      {{"gentoo, dhcpcd beside netifrc", "NAME=Gentoo\nID=gentoo\nPRETTY_NAME=\"Gentoo Linux\"\nVERSION_ID=2.17\n",
        {{"dhcpcd", 0}}, false,
        [](SandboxGuest& g) {
          g.WriteFile("/etc/init.d/net.lo", "#!/sbin/openrc-run\n", 0755);
          g.WriteFile("/etc/init.d/dhcpcd", "#!/sbin/openrc-run\n", 0755);
          GuestLink(g, "/etc/runlevels/default/dhcpcd", "/etc/init.d/dhcpcd");
          g.WriteEtc("conf.d/net", "config_eth0=\"dhcp\"\n");
        }},
       {"dhcpcd -n ens3 ens4"},
       {{"/etc/init.d",
         {{"/etc/init.d/dhcpcd", "0755 #!/sbin/openrc-run\n"}, {"/etc/init.d/net.lo", "0755 #!/sbin/openrc-run\n"}}}},
       {{"/etc/conf.d/net", "config_eth0=\"dhcp\"\n"}, {"/etc/dhcpcd.conf", kDhcpcdBlock}},
       false, nullptr},
      // Arch without any of the ways: no network step.
      {{"arch, no stack", release("arch"), {}, false, nullptr}, {}, {}, {}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest.name);
    SandboxGuest guest;
    Dress(guest, c.guest);
    Files etcBefore = guest.Snapshot("/etc");
    guest.AddLink("ens3", "02:00:5e:00:53:03");
    guest.AddLink("ens4", "02:00:5e:00:53:04");
    guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
    // The guest still serves while the judges look: the agent rests after its pass.
    guest.StartServing();
    ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

    EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, c.calls, kEjectCalls}));
    for (const auto& [folder, files] : c.folders) EXPECT_EQ(guest.Snapshot(folder), files) << folder;
    for (const auto& [path, text] : c.files) EXPECT_EQ(guest.ReadFile(path), text) << path;
    if (c.judge) c.judge(guest);
    if (c.etcUntouched) {
      EXPECT_EQ(guest.Snapshot("/etc"), etcBefore);
    }
    EXPECT_EQ(guest.StopServing(SIGTERM), 0);
  }
}

// Debian's dhcpcd-base holds a real dhcpcd; tools/setup unpacks it rather than adding its account here.
// The guest runs it as Void's service does, one dhcpcd for every interface, started before the pass. The
// guest's /usr is this machine's, where the package is only unpacked, so the program's copy names a
// folder of the guest's own for its device plugins (a path no longer than the one it replaces): without
// a plugin that manager crashes as it starts. Its udev plugin waits for udev to have taken each link,
// which udev's database under /run says; the guest's account for the privilege separation gets an
// empty folder of its own to be shut in.
const std::string kDhcpcdJudge = std::string(DORVANE_JUDGES) + "/dhcpcd/usr/sbin/dhcpcd";
const std::string kDhcpcdPlugins = "/usr/lib/x86_64-linux-gnu/dhcpcd/dev";
const std::string kGuestDhcpcdPlugins = "/opt/dhcpcd/dev";
constexpr const char kStartDhcpcd[] =
    "mkdir -m 755 /run/dhcpcd-empty && mkdir -p /run/udev/data && for link in ens3 ens4; do"
    " echo I:1 >/run/udev/data/n$(cat /sys/class/net/$link/ifindex) || exit; done &&"
    " { /opt/dhcpcd/dhcpcd -B </dev/null >>/tmp/dhcpcd.log 2>&1 & }";

// The judge's program with its plugin folder moved into the guest; empty when a path is not found.
std::string GuestDhcpcd() {
  std::string program = HostFileText(kDhcpcdJudge).value_or("");
  for (const std::string tail : {"/%s", ""}) {
    const std::string from = kDhcpcdPlugins + tail;
    std::string to = kGuestDhcpcdPlugins + tail;
    to.resize(from.size(), '\0');
    const size_t at = program.find(from + '\0');
    if (at == std::string::npos) return "";
    program.replace(at, from.size(), to);
  }
  return program;
}

// The IPv4 addresses on `link`, one "inet ADDRESS/PREFIX" a line.
std::string Addresses(SandboxGuest& guest, const std::string& link) {
  std::istringstream words(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", link}).output);
  std::string addresses;
  for (std::string word, last; words >> word; last = word) {
    if (last == "inet") addresses += "inet " + word + "\n";
  }
  return addresses;
}

// A real dhcpcd runs in a Void guest before the pass, on the distribution's file: with no DHCP server to
// answer, it has fallen back to a link-local address on each interface. The agent writes the record's
// block and tells the running dhcpcd, which then puts exactly the record's address on each interface,
// the link-local ones gone, and the default route through the first interface's gateway.
TEST(NetworkE2eTest, RealDhcpcdTakesTheRecordLive) {
  SKIP_WITHOUT_SANDBOX();
  const std::string program = GuestDhcpcd();
  const std::optional<std::string> plugin = HostFileText(std::string(DORVANE_JUDGES) + "/dhcpcd" + kDhcpcdPlugins + "/udev.so");
  if (program.empty() || !plugin) {
    ADD_FAILURE() << kDhcpcdJudge << " or its udev plugin is missing or unlike 9.4.1's: tools/setup unpacks it";
    return;
  }
  SandboxGuest guest;
  Dress(guest, {"void", kVoidRelease, {{"dhcpcd", 0}}, true, DressVoid});
  guest.WriteEtc("passwd", guest.ReadFile("/etc/passwd").value_or("") +
                               "dhcpcd:x:997:997:DHCP client:/run/dhcpcd-empty:/usr/sbin/nologin\n");
  guest.WriteFile("/opt/dhcpcd/dhcpcd", program, 0755);
  guest.WriteFile(kGuestDhcpcdPlugins + "/udev.so", *plugin);
  guest.UseGuestProgram("dhcpcd", "/opt/dhcpcd/dhcpcd");
  guest.RecordThenRun("dhcpcd");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.StartServing();
  GuestRun started = guest.Exec({"sh", "-c", kStartDhcpcd});
  ASSERT_EQ(started.status, 0) << started.errors;
  auto log = [&] { return guest.ReadFile("/tmp/dhcpcd.log").value_or(""); };
  auto linkLocal = [&](const std::string& link) { return Addresses(guest, link).starts_with("inet 169.254."); };
  ASSERT_TRUE(guest.WaitFor([&] { return linkLocal("ens3") && linkLocal("ens4"); }, seconds(30))) << log();

  guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, {"dhcpcd -n ens3 ens4"}, kEjectCalls}));
  EXPECT_EQ(guest.ReadFile("/etc/dhcpcd.conf"), kShippedDhcpcdConf + kDhcpcdBlock);
  // dhcpcd probes each address before it takes it: a few seconds.
  EXPECT_TRUE(guest.WaitFor(
      [&] {
        return Addresses(guest, "ens3") == "inet 192.0.2.10/24\n" && Addresses(guest, "ens4") == "inet 203.0.113.10/23\n";
      },
      seconds(30)))
      << guest.Exec({"ip", "address"}).output << log();
  std::string routes = guest.Exec({"ip", "-4", "route", "show", "default"}).output;
  EXPECT_EQ(routes.rfind("default via 192.0.2.1 dev ens3 ", 0), 0u) << routes;
  EXPECT_EQ(routes.find('\n'), routes.size() - 1) << routes;  // the second interface is never the default
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// systemd-networkd as a guest runs it, without D-Bus: its own account, /run/systemd for the state
// folder it makes, and a read-only /sys, which tells it that no udev runs to initialise links. It is
// started in the background, its process id kept, so that the test can play systemd's restart.
constexpr const char kNetworkd[] = "/lib/systemd/systemd-networkd";
const std::string kStartNetworkd = std::string("mount -o remount,ro /sys && { ") + kNetworkd +
                                   " </dev/null >>/tmp/networkd.log 2>&1 & echo $! >/run/networkd.pid; }";
// Ends it and waits until its process has gone (a zombie counts as gone).
constexpr const char kStopNetworkd[] =
    "pid=$(cat /run/networkd.pid) && kill $pid && while grep -qs '^State:\t[^Z]' /proc/$pid/status; do sleep 0.1;"
    " done";

void EquipNetworkd(SandboxGuest& guest) {
  guest.WriteEtc("passwd", guest.ReadFile("/etc/passwd").value_or("") +
                               "systemd-network:x:998:998:systemd Network Management:/:/usr/sbin/nologin\n");
  guest.WriteEtc("group", guest.ReadFile("/etc/group").value_or("") + "systemd-network:x:998:\n");
  guest.MakeDirectory("/run/systemd");
  guest.MakeDirectory("/etc/systemd");  // every systemd guest has it; its network folder is the agent's to make
}

// What systemd-networkd keeps about the link `name`: its state file under /run/systemd/netif/links.
std::string NetworkdLinkState(SandboxGuest& guest, const std::string& name) {
  std::string index = guest.Exec({"cat", "/sys/class/net/" + name + "/ifindex"}).output;
  index.erase(index.find_last_not_of('\n') + 1);
  return guest.ReadFile("/run/systemd/netif/links/" + index).value_or("");
}

// With systemd-networkd itself running in an Amazon Linux 2023 guest (no D-Bus, so networkctl fails and
// systemd is asked to restart it), the restarted daemon takes the agent's files: the record's addresses
// on the links named by MAC, the default route through the first interface's gateway only, and the
// resolvers on the first link.
TEST(NetworkE2eTest, SystemdNetworkdInTheGuestTakesTheAddresses) {
  SKIP_WITHOUT_SANDBOX();
  if (!RealSystem().FindProgram(kNetworkd)) GTEST_SKIP() << kNetworkd << " is missing";
  SandboxGuest guest;
  Dress(guest, {"amazon2023", FixtureText("amazon2023/os-release").value_or(""), {}, true, EquipNetworkd});
  guest.RecordThenRun("networkctl");
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  // The medium comes once systemd-networkd runs, its state file the sign the agent finds.
  guest.StartServing();
  GuestRun started = guest.Exec({"sh", "-c", kStartNetworkd});
  ASSERT_EQ(started.status, 0) << started.errors;
  ASSERT_TRUE(guest.WaitFor([&] { return guest.ReadFile("/run/systemd/netif/state").has_value(); }, seconds(30)))
      << guest.ReadFile("/tmp/networkd.log").value_or("");
  guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(guest.CallTexts(),
            Join({kMountCalls, {"networkctl reload", "systemctl restart systemd-networkd"}, kEjectCalls}));
  EXPECT_EQ(guest.FileMode("/etc/systemd/network"), 0755u);

  GuestRun stopped = guest.Exec({"sh", "-c", kStopNetworkd});
  ASSERT_EQ(stopped.status, 0) << stopped.errors;
  started = guest.Exec({"sh", "-c", kStartNetworkd});
  ASSERT_EQ(started.status, 0) << started.errors;
  auto configured = [&] {
    return NetworkdLinkState(guest, "ens3").find("\nADMIN_STATE=configured\n") != std::string::npos &&
           NetworkdLinkState(guest, "ens4").find("\nADMIN_STATE=configured\n") != std::string::npos &&
           guest.Exec({"ip", "-4", "route", "show", "default"}).output != "";
  };
  EXPECT_TRUE(guest.WaitFor(configured, seconds(30))) << guest.ReadFile("/tmp/networkd.log").value_or("");

  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens3"}).output.find("inet 192.0.2.10/24 "),
            std::string::npos)
      << guest.Exec({"ip", "address"}).output;
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens4"}).output.find("inet 203.0.113.10/23 "),
            std::string::npos);
  EXPECT_EQ(guest.Exec({"ip", "-4", "route", "show", "default"}).output,
            "default via 192.0.2.1 dev ens3 proto static \n");
  std::string ens3 = NetworkdLinkState(guest, "ens3");
  std::string ens4 = NetworkdLinkState(guest, "ens4");
  EXPECT_NE(ens3.find("\nNETWORK_FILE=/etc/systemd/network/10-dorvane-ens3.network\n"), std::string::npos) << ens3;
  EXPECT_NE(ens3.find("\nDNS=198.51.100.53 198.51.100.54\n"), std::string::npos) << ens3;
  EXPECT_NE(ens4.find("\nNETWORK_FILE=/etc/systemd/network/10-dorvane-ens4.network\n"), std::string::npos) << ens4;
  EXPECT_NE(ens4.find("\nDNS=\n"), std::string::npos) << ens4;
  std::string state = guest.ReadFile("/run/systemd/netif/state").value_or("");
  EXPECT_NE(state.find("\nDNS=198.51.100.53 198.51.100.54\n"), std::string::npos) << state;

  stopped = guest.Exec({"sh", "-c", kStopNetworkd});
  EXPECT_EQ(stopped.status, 0) << stopped.errors;
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// A platform re-addresses a guest: a later record names the first interface alone, with another
// address and no gateway.
std::string ReaddressRecord(const std::string& mac) {
  return R"({"Token":"t-next","Mac":")" + mac + R"(","Ip":"192.0.2.20","NetMask":"255.255.255.0",)"
         R"("Dns1":"198.51.100.53"})";
}

// With the guest serving and the first record applied, the next record goes into the drive; true once
// the agent's next pass has applied it and ejected the medium. Gives the calls of that pass.
bool ApplyNextRecord(SandboxGuest& guest, const std::string& record, std::vector<std::string>* calls) {
  const size_t before = guest.CallTexts().size();
  guest.SetMedium(EncodeBase64(record));
  // The agent rests 20 s after a pass before it looks for a medium again.
  bool applied = guest.WaitFor(
      [&] {
        std::vector<std::string> texts = guest.CallTexts();
        return std::find(texts.begin() + before, texts.end(), "eject -t") != texts.end();
      },
      kApplied + seconds(20));
  std::vector<std::string> texts = guest.CallTexts();
  calls->assign(texts.begin() + before, texts.end());
  return applied;
}

// The calls of a later pass that finds the mount point there and the medium already unmounted.
std::vector<std::string> LaterPass(const std::vector<std::string>& network) {
  return Join({{"umount /dev/cdrom", "mount /dev/cdrom /mnt/cdrom"}, network, kEjectCalls});
}

// Two records in a row with systemd-networkd: the second leaves only its own file of the agent's
// beside the administrator's, and systemd-networkd itself, started then, configures only the second
// record's address on the first interface and leaves the second interface and the default route alone.
TEST(NetworkE2eTest, SystemdNetworkdTakesOnlyTheLaterRecord) {
  SKIP_WITHOUT_SANDBOX();
  if (!RealSystem().FindProgram(kNetworkd)) GTEST_SKIP() << kNetworkd << " is missing";
  SandboxGuest guest;
  Dress(guest, {"amazon2023", FixtureText("amazon2023/os-release").value_or(""), {{"networkctl", 1}}, true,
                [](SandboxGuest& g) {
                  EquipNetworkd(g);
                  GuestLink(g, "/etc/systemd/system/multi-user.target.wants/systemd-networkd.service",
                            "/usr/lib/systemd/system/systemd-networkd.service");
                }});
  const std::string administrators = "[Match]\nName=ens9\n\n[Network]\nAddress=198.51.100.9/24\n";
  guest.WriteEtc("systemd/network/20-ens9.network", administrators);
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(guest.Snapshot("/etc/systemd/network"),
            (Files{{"/etc/systemd/network/10-dorvane-ens3.network", std::string("0644 ") + kNetworkdEns3},
                   {"/etc/systemd/network/10-dorvane-ens4.network", std::string("0644 ") + kNetworkdEns4},
                   {"/etc/systemd/network/20-ens9.network", "0644 " + administrators}}));

  std::vector<std::string> calls;
  ASSERT_TRUE(ApplyNextRecord(guest, ReaddressRecord("02:00:5e:00:53:03"), &calls))
      << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(calls, LaterPass({"networkctl reload", "systemctl restart systemd-networkd"}));
  EXPECT_EQ(guest.Snapshot("/etc/systemd/network"),
            (Files{{"/etc/systemd/network/10-dorvane-ens3.network",
                    "0644 [Match]\nMACAddress=02:00:5e:00:53:03\n\n[Network]\nAddress=192.0.2.20/24\n"
                    "DNS=198.51.100.53\nLinkLocalAddressing=no\nIPv6AcceptRA=no\n"},
                   {"/etc/systemd/network/20-ens9.network", "0644 " + administrators}}));

  GuestRun started = guest.Exec({"sh", "-c", kStartNetworkd});
  ASSERT_EQ(started.status, 0) << started.errors;
  auto settled = [&] {
    return NetworkdLinkState(guest, "ens3").find("\nADMIN_STATE=configured\n") != std::string::npos &&
           NetworkdLinkState(guest, "ens4").find("\nADMIN_STATE=unmanaged\n") != std::string::npos;
  };
  EXPECT_TRUE(guest.WaitFor(settled, seconds(30))) << guest.ReadFile("/tmp/networkd.log").value_or("");
  EXPECT_NE(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens3"}).output.find("inet 192.0.2.20/24 "),
            std::string::npos)
      << guest.Exec({"ip", "address"}).output;
  EXPECT_EQ(guest.Exec({"ip", "-4", "-o", "address", "show", "dev", "ens4"}).output, "");
  EXPECT_EQ(guest.Exec({"ip", "-4", "route", "show", "default"}).output, "");
  std::string ens3 = NetworkdLinkState(guest, "ens3");
  EXPECT_NE(ens3.find("\nNETWORK_FILE=/etc/systemd/network/10-dorvane-ens3.network\n"), std::string::npos) << ens3;
  EXPECT_NE(ens3.find("\nDNS=198.51.100.53\n"), std::string::npos) << ens3;

  GuestRun stopped = guest.Exec({"sh", "-c", kStopNetworkd});
  EXPECT_EQ(stopped.status, 0) << stopped.errors;
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// Two records in a row with wicked: the second removes the agent's files it no longer configures (the
// second interface's and the route) and names the dropped interface for the reload; the
// administrator's files, which lack the agent's first line, stay.
TEST(NetworkE2eTest, WickedKeepsOnlyTheLaterRecordsFiles) {
  SKIP_WITHOUT_SANDBOX();
  auto release = FixtureText("opensuse15/os-release").value_or("");
  SandboxGuest guest;
  Dress(guest, {"opensuse15", release, {{"wicked", 0}, {"netconfig", 0}, {"ifup", 0}}, true,
                [](SandboxGuest& g) {
                  g.WriteEtc("sysconfig/network/config", "NETCONFIG_DNS_STATIC_SERVERS=\"\"\n");
                }});
  const Files administrators = {
      {"/etc/sysconfig/network/ifcfg-ens5", "0644 BOOTPROTO='dhcp'\nSTARTMODE='auto'\n"},
      {"/etc/sysconfig/network/ifroute-ens5", "0644 default 198.51.100.1 - ens5\n"}};
  for (const auto& [path, text] : administrators) guest.WriteFile(path, text.substr(5));
  guest.AddLink("ens3", "02:00:5e:00:53:03");
  guest.AddLink("ens4", "02:00:5e:00:53:04");
  guest.SetMedium(EncodeBase64(Record("02:00:5E:00:53:03", "02:00:5e:00:53:04")));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());
  for (const char* name : {"ifcfg-ens3", "ifcfg-ens4", "ifroute-ens3"}) {
    EXPECT_TRUE(guest.ReadFile(std::string("/etc/sysconfig/network/") + name).has_value()) << name;
  }

  std::vector<std::string> calls;
  ASSERT_TRUE(ApplyNextRecord(guest, ReaddressRecord("02:00:5e:00:53:03"), &calls))
      << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(calls, LaterPass({"netconfig update -f", "wicked ifreload ens3 ens4"}));
  EXPECT_EQ(guest.Snapshot("/etc/sysconfig/network"),
            (Files{{"/etc/sysconfig/network/config", "0644 NETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.53\"\n"},
                   {"/etc/sysconfig/network/ifcfg-ens3",
                    "0600 " + kOwnLine + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.20/24'\n"},
                   administrators[0], administrators[1]}));
  ProgramResult values = SysconfigValues(guest.HostPath("/etc/sysconfig/network/ifcfg-ens3"),
                                         {"BOOTPROTO", "STARTMODE", "IPADDR"});
  EXPECT_EQ(values.output, "static\nauto\n192.0.2.20/24\n");
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// Two records in a row with NetworkManager itself running in a CentOS Stream 10 guest: the second
// removes the agent's keyfile of the interface it no longer names and has NetworkManager forget that
// profile, so the interface loses the earlier record's address; the administrator's profile stays.
TEST(NetworkE2eTest, NetworkManagerForgetsWhatTheLaterRecordDrops) {
  SKIP_WITHOUT_SANDBOX();
  if (std::string missing = MissingNetworkManager(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  SandboxGuest guest;
  const std::string administrators =
      "[connection]\nid=admin-ens9\nuuid=0b5e4a36-55a7-4a4f-9f0e-3c1f2b6d7e01\ntype=ethernet\n"
      "interface-name=ens9\n\n[ipv4]\nmethod=disabled\n\n[ipv6]\nmethod=ignore\n";
  guest.WriteFile(kKeyfiles + "admin-ens9.nmconnection", administrators, 0600);
  ServeTwoInterfacesUnderNetworkManager(guest);
  if (::testing::Test::HasFatalFailure()) return;
  auto address = [&](const char* link) {
    return guest.Exec({"ip", "-4", "-o", "address", "show", "dev", link}).output;
  };
  ASSERT_NE(address("ens4").find("inet 203.0.113.10/23 "), std::string::npos) << address("ens4");

  std::vector<std::string> calls;
  ASSERT_TRUE(ApplyNextRecord(guest, ReaddressRecord("02:00:5e:00:53:03"), &calls))
      << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(calls, LaterPass({"nmcli connection load " + kKeyfiles + "dorvane-ens4.nmconnection",
                              "nmcli connection load " + kKeyfiles + "dorvane-ens3.nmconnection",
                              "nmcli --wait 30 connection up id dorvane-ens3"}));
  EXPECT_EQ(guest.Snapshot("/etc/NetworkManager/system-connections"),
            (Files{{kKeyfiles + "admin-ens9.nmconnection", "0600 " + administrators},
                   {kKeyfiles + "dorvane-ens3.nmconnection",
                    "0600 [connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
                    "autoconnect-priority=100\n\n[ethernet]\nmac-address=02:00:5E:00:53:03\n\n[ipv4]\n"
                    "address1=192.0.2.20/24\ndns=198.51.100.53;\nignore-auto-dns=true\nmethod=manual\n\n[ipv6]\n"
                    "method=ignore\n\n[proxy]\n"}}));
  // NetworkManager's own view: the administrator's profile and the one of the later record beside its
  // own loopback profile, no other.
  std::string profiles = guest.Exec({"/usr/bin/nmcli", "-g", "NAME", "connection", "show"}).output;
  std::istringstream listed(profiles);
  std::vector<std::string> names{std::istream_iterator<std::string>(listed), std::istream_iterator<std::string>()};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"admin-ens9", "dorvane-ens3", "lo"})) << profiles;
  EXPECT_EQ(guest.Exec({"/usr/bin/nmcli", "-g", "GENERAL.DEVICES,GENERAL.STATE", "connection", "show", "id",
                        "dorvane-ens3"})
                .output,
            "ens3\nactivated\n");
  auto dropped = [&] { return address("ens4").find("203.0.113.10") == std::string::npos; };
  EXPECT_TRUE(guest.WaitFor(dropped, seconds(10))) << address("ens4");
  EXPECT_NE(address("ens3").find("inet 192.0.2.20/24 "), std::string::npos) << address("ens3");
  EXPECT_EQ(guest.Exec({"ip", "-4", "route", "show", "default"}).output, "");
  EXPECT_TRUE(NetworkManagerRuns(guest));
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

}  // namespace
}  // namespace dorvane
