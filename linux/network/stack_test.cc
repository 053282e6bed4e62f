// The ways of guests outside the two families: which stack the probe takes, and what the network step
// writes and starts through each.
#include "linux/network/stack.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "linux/network/test_record.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// A guest as the probe sees it: programs on the search path, files, folders and links.
struct Guest {
  std::string what;
  std::set<std::string> programs;
  std::vector<std::string> files = {};
  std::vector<std::string> folders = {};
  std::vector<std::string> links = {};     // to the unit of the same name
  std::vector<std::string> dangling = {};  // links to a unit the guest does not have
};

void Dress(FakeSystem& fake, const Guest& guest) {
  fake.programsOnPath = guest.programs;
  for (const std::string& file : guest.files) fake.WriteFile(file, "");
  for (const std::string& folder : guest.folders) fake.MakeDir(folder);
  for (const std::string& link : guest.links) {
    const std::string unit = "/usr/lib/systemd/system/" + link.substr(link.rfind('/') + 1);
    fake.WriteFile(unit, "");
    fake.MakeSymlink(unit, link);
  }
  for (const std::string& link : guest.dangling) fake.MakeSymlink("/usr/lib/systemd/system/gone.service", link);
}

// The first way whose signs all hold wins; a guest that shows two stacks takes the earlier one.
TEST(ProbeTest, TakesTheFirstWayTheGuestRuns) {
  const std::string nmWanted = "/etc/systemd/system/multi-user.target.wants/NetworkManager.service";
  const std::string networkdWanted = "/etc/systemd/system/multi-user.target.wants/systemd-networkd.service";
  const std::string dhcpcdWanted = "/etc/systemd/system/multi-user.target.wants/dhcpcd.service";
  struct Case {
    Guest guest;
    std::string way;
  } cases[] = {
      {{"nothing at all", {}}, "none"},
      {{"NetworkManager running beside ifupdown", {"nmcli", "ifup"}, {}, {"/run/NetworkManager", "/etc/network"}},
       "NetworkManager"},
      {{"NetworkManager enabled, not yet running", {"nmcli"}, {}, {}, {nmWanted}}, "NetworkManager"},
      {{"NetworkManager beside netplan", {"nmcli", "netplan"}, {}, {"/run/NetworkManager"}},
       "NetworkManager"},
      {{"nmcli of a NetworkManager that does not run, beside ifupdown", {"nmcli", "ifup"}, {}, {"/etc/network"}},
       "ifupdown"},
      {{"NetworkManager's folder without nmcli", {}, {}, {"/run/NetworkManager"}}, "none"},
      {{"netplan beside ifupdown", {"netplan", "ifup"}, {}, {"/etc/network"}}, "netplan"},
      {{"busybox or ifupdown-ng", {"ifup"}, {"/etc/network/interfaces"}}, "ifupdown"},
      {{"ifup with a file where the folder belongs", {"ifup"}, {"/etc/network"}}, "none"},
      {{"network scripts, their own ifup", {"ifup"}, {"/etc/init.d/network"}, {"/etc/sysconfig/network-scripts"}},
       "network scripts"},
      {{"network scripts by their unit", {}, {"/usr/lib/systemd/system/network.service"},
        {"/etc/sysconfig/network-scripts"}},
       "network scripts"},
      {{"the scripts' folder without their service", {"ifup"}, {}, {"/etc/sysconfig/network-scripts"}},
       "none"},
      // As an Amazon Linux 2 with an /etc/network folder: ifupdown's signs are probed first.
      {{"network scripts beside ifupdown's signs", {"ifup"}, {"/etc/init.d/network"},
        {"/etc/sysconfig/network-scripts", "/etc/network"}},
       "ifupdown"},
      {{"network scripts beside systemd-networkd", {}, {"/etc/rc.d/init.d/network"},
        {"/etc/sysconfig/network-scripts"}, {networkdWanted}},
       "network scripts"},
      {{"systemd-networkd enabled", {}, {}, {}, {networkdWanted}}, "systemd-networkd"},
      {{"systemd-networkd wanted by another target", {}, {}, {},
        {"/etc/systemd/system/network-online.target.wants/systemd-networkd.service"}},
       "systemd-networkd"},
      {{"systemd-networkd running", {}, {"/run/systemd/netif/state"}}, "systemd-networkd"},
      {{"the link of a removed systemd-networkd", {}, {}, {}, {}, {networkdWanted}}, "none"},
      {{"the netif folder alone, made at every boot", {}, {}, {"/run/systemd/netif/links"}}, "none"},
      {{"its socket wanted, not the service", {}, {}, {},
        {"/etc/systemd/system/sockets.target.wants/systemd-networkd.socket"}},
       "none"},
      {{"systemd-networkd beside wicked", {"wicked"}, {"/run/systemd/netif/state"}, {"/etc/sysconfig/network"}},
       "systemd-networkd"},
      {{"wicked with its own ifup", {"wicked", "ifup"}, {"/etc/sysconfig/network/config"}}, "wicked"},
      {{"wicked without its folder", {"wicked"}, {"/etc/sysconfig/network"}}, "none"},
      {{"wicked's folder without wicked", {"ifup"}, {}, {"/etc/sysconfig/network"}}, "none"},
      {{"netifrc", {}, {"/etc/init.d/net.lo"}}, "netifrc"},
      {{"netifrc beside systemd-networkd", {}, {"/etc/init.d/net.lo", "/run/systemd/netif/state"}},
       "systemd-networkd"},
      {{"netifrc's configuration without its loopback service", {}, {"/etc/conf.d/net"}}, "none"},
      {{"dhcpcd enabled under runit", {"dhcpcd"}, {}, {"/etc/runit/runsvdir/default/dhcpcd"}}, "dhcpcd"},
      {{"dhcpcd enabled under runit, seen through /var/service", {"dhcpcd"}, {}, {"/var/service/dhcpcd"}},
       "dhcpcd"},
      {{"dhcpcd.service enabled", {"dhcpcd"}, {}, {}, {dhcpcdWanted}}, "dhcpcd"},
      {{"dhcpcd in an OpenRC runlevel beside netifrc", {"dhcpcd"},
        {"/etc/init.d/net.lo", "/etc/runlevels/boot/dhcpcd"}},
       "dhcpcd"},
      {{"dhcpcd installed, not enabled, beside netifrc", {"dhcpcd"},
        {"/etc/init.d/net.lo", "/etc/init.d/dhcpcd", "/etc/sv/dhcpcd/run", "/usr/lib/systemd/system/dhcpcd.service"}},
       "netifrc"},
      {{"the runit link of a removed dhcpcd", {"dhcpcd"}, {}, {}, {}, {"/etc/runit/runsvdir/default/dhcpcd"}}, "none"},
      {{"dhcpcd's service enabled without dhcpcd", {}, {"/etc/runlevels/default/dhcpcd"}}, "none"},
      {{"wicked beside an enabled dhcpcd", {"wicked", "dhcpcd"}, {"/etc/runlevels/default/dhcpcd"},
        {"/etc/sysconfig/network"}},
       "wicked"},
      {{"systemd-networkd running beside an enabled dhcpcd", {"dhcpcd"}, {"/run/systemd/netif/state"}, {},
        {dhcpcdWanted}},
       "systemd-networkd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest.what);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    Dress(fake, c.guest);
    EXPECT_EQ(NetworkWayName(ProbeNetworkWay().way), c.way);
  }
}

// A guest built to run a way, as the previews and the end-to-end stacks build theirs, is probed as
// running that way: a row whose signs an earlier row's already hold would never be taken.
TEST(ProbeTest, TakesEachWayOnTheGuestDressedForIt) {
  ASSERT_FALSE(NetworkWays().empty());
  for (const NetworkWay& way : NetworkWays()) {
    SCOPED_TRACE(way.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    DressWay(fake, way);
    EXPECT_EQ(NetworkWayName(ProbeNetworkWay().way), way.name);
    EXPECT_EQ(FindNetworkWay(way.name), &way);
  }
}

// A guest outside the families, with ens3 and ens4; nothing masks the modes of new files.
class NetworkWayTest : public ::testing::Test {
 protected:
  NetworkWayTest() {
    fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
  }

  ScopedUmask umask_{0};
  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
};

const char* const kNetworkd3 = "/etc/systemd/network/10-dorvane-ens3.network";
const char* const kNetworkd4 = "/etc/systemd/network/10-dorvane-ens4.network";
const std::string kNetworkd3Text =
    "[Match]\nMACAddress=52:54:00:ab:cd:03\n\n[Network]\nAddress=192.0.2.10/24\nGateway=192.0.2.1\n"
    "DNS=198.51.100.53\nDNS=198.51.100.54\nLinkLocalAddressing=no\nIPv6AcceptRA=no\n";
const std::string kNetworkd4Text =
    "[Match]\nMACAddress=52:54:00:ab:cd:04\n\n[Network]\nAddress=203.0.113.10/23\nLinkLocalAddressing=no\n"
    "IPv6AcceptRA=no\n";

// systemd-networkd reloads its files and reconfigures each interface written; where it cannot reload,
// it is restarted and nothing more. Its folder is made when missing; the agent's file of an interface
// the record no longer configures goes, the distribution's and the administrator's files stay.
TEST_F(NetworkWayTest, SystemdNetworkd) {
  fake_.WriteFile("/etc/systemd/system/multi-user.target.wants/systemd-networkd.service", "");
  bool reloads = true;
  fake_.onRun = [&](const Command& command) {
    return command.args == std::vector<std::string>{"reload"} && !reloads ? Exited(1) : Exited(0);
  };
  IpInfo info = TestIpInfo();
  SetIp(info, "arch", "");
  EXPECT_EQ(fake_.Mode("/etc/systemd/network"), 0755u);
  EXPECT_EQ(fake_.FileText(kNetworkd3), kNetworkd3Text);
  EXPECT_EQ(fake_.FileText(kNetworkd4), kNetworkd4Text);
  EXPECT_EQ(fake_.Mode(kNetworkd3), 0644u);
  EXPECT_EQ(fake_.Mode(kNetworkd4), 0644u);
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("networkctl", {"reload"}),
                                                  Program("networkctl", {"reconfigure", "ens3"}),
                                                  Program("networkctl", {"reconfigure", "ens4"})}));

  // Again on a guest whose daemon cannot reload, with files of the administrator's beside ours: the
  // file of ens4, which this record no longer configures, goes; theirs stay.
  fake_.commands.clear();
  fake_.WriteFile("/etc/systemd/network/20-wired.network", "[Match]\nName=en*\n");
  fake_.WriteFile("/etc/systemd/network/10-dorvane-ens4.network.d/mtu.conf", "[Link]\nMTUBytes=9000\n");
  fake_.WriteFile("/etc/systemd/network/10-dorvane-ens4.link", "[Match]\nName=ens4\n");
  fake_.SetMode(kNetworkd3, 0600);
  reloads = false;
  info = TestIpInfo();
  info["ip1"] = "";
  info["mac"] = "ens3";
  SetIp(info, "", "");
  EXPECT_EQ(fake_.FileText(kNetworkd3),
            "[Match]\nMACAddress=52:54:00:ab:cd:03\nName=ens3\n\n[Network]\nAddress=192.0.2.10/24\n"
            "Gateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\nLinkLocalAddressing=no\nIPv6AcceptRA=no\n");
  EXPECT_EQ(fake_.Mode(kNetworkd3), 0644u);
  EXPECT_FALSE(fake_.Exists(kNetworkd4));
  EXPECT_EQ(fake_.FileText("/etc/systemd/network/20-wired.network"), "[Match]\nName=en*\n");
  EXPECT_EQ(fake_.FileText("/etc/systemd/network/10-dorvane-ens4.network.d/mtu.conf"), "[Link]\nMTUBytes=9000\n");
  EXPECT_EQ(fake_.FileText("/etc/systemd/network/10-dorvane-ens4.link"), "[Match]\nName=ens4\n");
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("networkctl", {"reload"}),
                                                  Program("systemctl", {"restart", "systemd-networkd"})}));
}

// wicked gets its ifcfg and route files, netconfig its static servers; then one reload names every
// interface written. The next record removes the agent's files it no longer configures, and names their
// interfaces for the reload too; the administrator's files stay.
TEST_F(NetworkWayTest, Wicked) {
  const std::string own = "# Written by dorvane; a later record replaces or removes this file.\n";
  const std::string config =
      "## Path: Network/General\nNETCONFIG_DNS_POLICY=\"auto\"\nNETCONFIG_DNS_STATIC_SERVERS=\"\"\n";
  fake_.programsOnPath = {"wicked", "ifup"};
  fake_.WriteFile("/etc/sysconfig/network/config", config);
  fake_.SetMode("/etc/sysconfig/network/config", 0640);
  fake_.WriteFile("/etc/sysconfig/network/ifcfg-ens3", "BOOTPROTO='dhcp'\n");
  fake_.SetMode("/etc/sysconfig/network/ifcfg-ens3", 0644);
  const std::map<std::string, std::string> administrators = {
      {"/etc/sysconfig/network/ifcfg-lo", "STARTMODE='nfsroot'\n"},
      {"/etc/sysconfig/network/ifcfg-ens5", "BOOTPROTO='dhcp'\n"},
      {"/etc/sysconfig/network/ifroute-ens5", "default 198.51.100.1 - ens5\n"},
      {"/etc/sysconfig/network/ifcfg-ens6", "BOOTPROTO='static'\n" + own},  // the line, but not first
  };
  for (const auto& [path, text] : administrators) fake_.WriteFile(path, text);
  IpInfo info = TestIpInfo();
  SetIp(info, "opensuse-leap", "15.6");
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/ifcfg-ens3"),
            own + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.10/24'\n");
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/ifcfg-ens4"),
            own + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='203.0.113.10/23'\n");
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/ifroute-ens3"), own + "default 192.0.2.1 - ens3\n");
  EXPECT_FALSE(fake_.Exists("/etc/sysconfig/network/ifroute-ens4"));
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/config"),
            "## Path: Network/General\nNETCONFIG_DNS_POLICY=\"auto\"\n"
            "NETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.53 198.51.100.54\"\n");
  EXPECT_EQ(fake_.Mode("/etc/sysconfig/network/ifcfg-ens3"), 0600u);
  EXPECT_EQ(fake_.Mode("/etc/sysconfig/network/ifcfg-ens4"), 0600u);
  EXPECT_EQ(fake_.Mode("/etc/sysconfig/network/ifroute-ens3"), 0644u);
  EXPECT_EQ(fake_.Mode("/etc/sysconfig/network/config"), 0640u);
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("netconfig", {"update", "-f"}),
                                                  Program("wicked", {"ifreload", "ens3", "ens4"})}));

  // No gateway, no resolvers, no second address: the route and ens4's file go, the configuration is
  // left alone.
  fake_.commands.clear();
  fake_.WriteFile("/etc/sysconfig/network/config", config);
  info = TestIpInfo();
  for (const char* key : {"gateway", "dns1", "dns2", "ip1"}) info[key] = "";
  SetIp(info, "sles", "15.6");
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/ifcfg-ens3"),
            own + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.10/24'\n");
  EXPECT_FALSE(fake_.Exists("/etc/sysconfig/network/ifroute-ens3"));
  EXPECT_FALSE(fake_.Exists("/etc/sysconfig/network/ifcfg-ens4"));
  for (const auto& [path, text] : administrators) EXPECT_EQ(fake_.FileText(path), text) << path;
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network/config"), config);
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("netconfig", {"update", "-f"}),
                                                  Program("wicked", {"ifreload", "ens3", "ens4"})}));
}

// netifrc gets the agent's block in /etc/conf.d/net, the administrator's lines kept; each interface's
// service is linked to net.lo where it is missing and restarted directly. The next record's block
// replaces the earlier one whole.
TEST_F(NetworkWayTest, Netifrc) {
  const std::string begin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n";
  const std::string end = "# END dorvane\n";
  const std::string administrators = "# Set up by the administrator\nconfig_eth9=\"dhcp\"\n";
  fake_.WriteFile("/etc/init.d/net.lo", "#!/sbin/openrc-run\n");
  fake_.WriteFile("/etc/init.d/net.ens4", "#!/sbin/openrc-run\n");  // the administrator's own
  fake_.WriteFile("/etc/conf.d/net", administrators);
  fake_.SetMode("/etc/conf.d/net", 0640);
  IpInfo info = TestIpInfo();
  SetIp(info, "gentoo", "2.17");
  EXPECT_EQ(fake_.FileText("/etc/conf.d/net"),
            administrators + begin +
                "config_ens3=\"192.0.2.10/24\"\nroutes_ens3=\"default via 192.0.2.1\"\n"
                "dns_servers_ens3=\"198.51.100.53 198.51.100.54\"\nconfig_ens4=\"203.0.113.10/23\"\n" + end);
  EXPECT_EQ(fake_.Mode("/etc/conf.d/net"), 0640u);
  EXPECT_EQ(fake_.LinkTarget("/etc/init.d/net.ens3"), "net.lo");
  EXPECT_EQ(fake_.FileText("/etc/init.d/net.ens4"), "#!/sbin/openrc-run\n");
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("rc-service", {"net.ens3", "restart"}),
                                                  Program("rc-service", {"net.ens4", "restart"})}));

  // The next record: one interface without a gateway; a guest without the file gets the block alone.
  fake_.commands.clear();
  info = TestIpInfo();
  for (const char* key : {"gateway", "ip1"}) info[key] = "";
  SetIp(info, "gentoo", "2.17");
  const std::string oneNic =
      begin + "config_ens3=\"192.0.2.10/24\"\ndns_servers_ens3=\"198.51.100.53 198.51.100.54\"\n" + end;
  EXPECT_EQ(fake_.FileText("/etc/conf.d/net"), administrators + oneNic);
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("rc-service", {"net.ens3", "restart"})});
  fake_.Delete("/etc/conf.d/net");
  SetIp(info, "gentoo", "2.17");
  EXPECT_EQ(fake_.FileText("/etc/conf.d/net"), oneNic);
  EXPECT_EQ(fake_.Mode("/etc/conf.d/net"), 0644u);

  // Interfaces whose names hold "." and "-": netifrc's variables spell them with "_", its services do not.
  fake_.commands.clear();
  fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"enp0s3.100", kMac3}, {"br-lan", kMac4}}};
  info = TestIpInfo();
  SetIp(info, "gentoo", "2.17");
  EXPECT_EQ(fake_.FileText("/etc/conf.d/net"),
            begin + "config_enp0s3_100=\"192.0.2.10/24\"\nroutes_enp0s3_100=\"default via 192.0.2.1\"\n"
                    "dns_servers_enp0s3_100=\"198.51.100.53 198.51.100.54\"\nconfig_br_lan=\"203.0.113.10/23\"\n" + end);
  EXPECT_EQ(fake_.LinkTarget("/etc/init.d/net.enp0s3.100"), "net.lo");
  EXPECT_EQ(fake_.LinkTarget("/etc/init.d/net.br-lan"), "net.lo");
  EXPECT_EQ(fake_.commands, (std::vector<Command>{Program("rc-service", {"net.enp0s3.100", "restart"}),
                                                  Program("rc-service", {"net.br-lan", "restart"})}));
}

const char* const kScript3 = "/etc/sysconfig/network-scripts/ifcfg-ens3";
const char* const kScript4 = "/etc/sysconfig/network-scripts/ifcfg-ens4";

// The network scripts get the Red Hat ifcfg files, each beginning with the line that marks it as the
// agent's own, stale ones removed, and their service restarted directly; NetworkManager is left as it
// is. The next record removes the agent's file of the interface it drops; the administrator's stay.
TEST_F(NetworkWayTest, NetworkScripts) {
  const std::string own = "# Written by dorvane; a later record replaces or removes this file.\n";
  const std::string administrators = "TYPE=Ethernet\nBOOTPROTO=dhcp\nDEVICE=ens9\nONBOOT=yes\n";
  fake_.programsOnPath = {"ifup", "nmcli"};
  fake_.WriteFile("/etc/init.d/network", "");
  fake_.WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "stale");
  fake_.WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth1", "stale");
  fake_.WriteFile("/etc/sysconfig/network-scripts/ifcfg-ens9", administrators);
  IpInfo info = TestIpInfo();
  SetIp(info, "amzn", "2");
  EXPECT_EQ(fake_.FileText(kScript3),
            own + "TYPE=Ethernet\nBOOTPROTO=static\nHWADDR=52:54:00:AB:CD:03\nIPADDR=192.0.2.10\n"
                  "NETMASK=255.255.255.0\nGATEWAY=192.0.2.1\nDNS1=198.51.100.53\nDNS2=198.51.100.54\nDEFROUTE=yes\n"
                  "IPV4_FAILURE_FATAL=yes\nIPV6INIT=no\nNAME=ens3\nDEVICE=ens3\nONBOOT=yes");
  EXPECT_EQ(fake_.FileText(kScript4),
            own + "TYPE=Ethernet\nBOOTPROTO=static\nIPADDR=203.0.113.10\nNETMASK=255.255.254.0\nDEFROUTE=yes\n"
                  "IPV4_FAILURE_FATAL=yes\nNAME=ens4\nDEVICE=ens4\nONBOOT=yes");
  EXPECT_EQ(fake_.Mode(kScript3), 0644u);
  EXPECT_EQ(fake_.Names("/etc/sysconfig/network-scripts"),
            (std::vector<std::string>{"ifcfg-ens3", "ifcfg-ens4", "ifcfg-ens9"}));
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("service", {"network", "restart"})});

  fake_.commands.clear();
  info = TestIpInfo();
  info["ip1"] = "";
  SetIp(info, "amzn", "2");
  EXPECT_EQ(fake_.Names("/etc/sysconfig/network-scripts"),
            (std::vector<std::string>{"ifcfg-ens3", "ifcfg-ens9"}));
  EXPECT_EQ(fake_.FileText("/etc/sysconfig/network-scripts/ifcfg-ens9"), administrators);
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("service", {"network", "restart"})});
}

// NetworkManager, netplan and ifupdown do here exactly what they do for the families, shell texts
// included.
TEST_F(NetworkWayTest, TheFamiliesWays) {
  const std::string cycle = "ifconfig ens3 down;ifconfig ens3 up;ifconfig ens4 down;ifconfig ens4 up";
  const std::string keyfile3 = "/etc/NetworkManager/system-connections/dorvane-ens3.nmconnection";
  const std::string keyfile4 = "/etc/NetworkManager/system-connections/dorvane-ens4.nmconnection";
  struct Case {
    std::string os, ver;
    Guest guest;
    std::vector<Command> commands;
    std::vector<std::string> files;  // holding the first address
  } cases[] = {
      {"kali", "2024.4", {"NetworkManager beside ifupdown", {"nmcli", "ifup"}, {},
        {"/run/NetworkManager", "/etc/network", "/etc/NetworkManager/system-connections"}},
       {Program("nmcli", {"connection", "load", keyfile3}), Program("nmcli", {"connection", "load", keyfile4}),
        Program("nmcli", {"--wait", "30", "connection", "up", "id", "dorvane-ens3"}),
        Program("nmcli", {"--wait", "30", "connection", "up", "id", "dorvane-ens4"})},
       {keyfile3}},
      {"debian", "", {"netplan", {"netplan"}, {}, {"/etc/netplan"}},
       {Shell("sudo rm -r /etc/netplan/*.yaml"), Shell("sudo netplan apply;sudo service network-manager stop"),
        Shell("sudo netplan apply"), Shell(cycle)},
       {"/etc/netplan/50-cloud-init.yaml"}},
      {"alpine", "3.21.0", {"busybox ifup", {"ifup"}, {}, {"/etc/network"}},
       {Shell(cycle), Shell("/etc/init.d/networking restart"), Shell("/etc/init.d/networking stop"),
        Shell("/etc/init.d/networking start")},
       {"/etc/network/interfaces", "/etc/resolv.conf"}},
  };
  const std::vector<std::string> holders = {keyfile3, "/etc/netplan/50-cloud-init.yaml", "/etc/network/interfaces",
                                            "/etc/resolv.conf", "/etc/sysconfig/network-scripts/ifcfg-eth0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest.what);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    Dress(fake, c.guest);
    fake.MakeDir("/etc/sysconfig/network-scripts");
    fake.WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "stale 192.0.2.10");
    IpInfo info = TestIpInfo();
    SetIp(info, c.os, c.ver);
    EXPECT_EQ(fake.commands, c.commands);
    std::vector<std::string> holding;
    for (const std::string& path : holders) {
      std::optional<std::string> text = fake.FileText(path);
      if (text && (text->find("192.0.2.10") != std::string::npos || text->find("198.51.100.53") != std::string::npos)) {
        holding.push_back(path);
      }
    }
    std::vector<std::string> expected = c.files;
    // Only the NetworkManager way removes the stale ifcfg files, as the Red Hat step does before it.
    if (c.guest.programs.count("nmcli") == 0) expected.push_back("/etc/sysconfig/network-scripts/ifcfg-eth0");
    EXPECT_EQ(holding, expected);
  }
}

// The families keep their own steps whatever stack the guest shows.
TEST_F(NetworkWayTest, FamiliesDoNotProbe) {
  fake_.programsOnPath = {"nmcli", "wicked"};
  fake_.MakeDir("/run/NetworkManager");
  fake_.WriteFile("/run/systemd/netif/state", "");
  fake_.MakeDir("/etc/sysconfig/network-scripts");
  fake_.MakeDir("/etc/network");
  IpInfo info = TestIpInfo();
  SetIp(info, "debian", "12");
  EXPECT_TRUE(fake_.Exists("/etc/network/interfaces"));
  IpInfo redHat = TestIpInfo();
  SetIp(redHat, "centos", "7");
  EXPECT_TRUE(fake_.Exists(kScript3));
  EXPECT_FALSE(fake_.Exists("/etc/systemd/network"));
  EXPECT_FALSE(fake_.Exists("/etc/sysconfig/network/ifcfg-ens3"));
  for (const Command& command : fake_.commands) {
    EXPECT_TRUE(command.program == "bash") << command.program;  // the families' shell texts only
  }
}

// dhcpcd gets the agent's block at the end of /etc/dhcpcd.conf, the administrator's lines kept, and the
// running dhcpcd rebinds each interface; the next record's block replaces the earlier one whole.
TEST_F(NetworkWayTest, Dhcpcd) {
  const std::string begin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n";
  const std::string end = "# END dorvane\n";
  const std::string administrators = "# Set up by the administrator\nhostname\n";
  fake_.programsOnPath.insert("dhcpcd");
  fake_.MakeDir("/etc/runit/runsvdir/default/dhcpcd");
  fake_.WriteFile("/etc/dhcpcd.conf", administrators);
  fake_.SetMode("/etc/dhcpcd.conf", 0640);
  IpInfo info = TestIpInfo();
  SetIp(info, "void", "");
  const std::string twoNics = begin +
                              "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic routers=192.0.2.1\n"
                              "static domain_name_servers=198.51.100.53 198.51.100.54\n"
                              "interface ens4\nstatic ip_address=203.0.113.10/23\n" +
                              end;
  EXPECT_EQ(fake_.FileText("/etc/dhcpcd.conf"), administrators + twoNics);
  EXPECT_EQ(fake_.Mode("/etc/dhcpcd.conf"), 0640u);
  EXPECT_EQ(fake_.commands,
            std::vector<Command>{Program("dhcpcd", {"-n", "ens3", "ens4"})});

  // The next record: one interface without a gateway; a guest without the file gets the block alone.
  fake_.commands.clear();
  info = TestIpInfo();
  for (const char* key : {"gateway", "ip1"}) info[key] = "";
  SetIp(info, "void", "");
  const std::string oneNic = begin +
                             "interface ens3\nstatic ip_address=192.0.2.10/24\n"
                             "static domain_name_servers=198.51.100.53 198.51.100.54\n" +
                             end;
  EXPECT_EQ(fake_.FileText("/etc/dhcpcd.conf"), administrators + oneNic);
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("dhcpcd", {"-n", "ens3"})});
  fake_.Delete("/etc/dhcpcd.conf");
  SetIp(info, "void", "");
  EXPECT_EQ(fake_.FileText("/etc/dhcpcd.conf"), oneNic);
  EXPECT_EQ(fake_.Mode("/etc/dhcpcd.conf"), 0644u);
}

// Where dhcpcd cannot be told, its service is restarted once through the init system that enabled it:
// runit's by the link's path, OpenRC's and systemd's by name.
TEST_F(NetworkWayTest, DhcpcdRestartsItsServiceWhereItCannotBeTold) {
  struct Case {
    const char* what;
    std::string sign;
    Command restart;
  } cases[] = {
      {"runit", "/etc/runit/runsvdir/default/dhcpcd", Program("sv", {"restart", "/etc/runit/runsvdir/default/dhcpcd"})},
      {"runit through /var/service", "/var/service/dhcpcd", Program("sv", {"restart", "/var/service/dhcpcd"})},
      {"OpenRC", "/etc/runlevels/default/dhcpcd", Program("rc-service", {"dhcpcd", "restart"})},
      {"systemd", "/etc/systemd/system/multi-user.target.wants/dhcpcd.service",
       Program("systemctl", {"restart", "dhcpcd.service"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake.programsOnPath.insert("dhcpcd");
    fake.WriteFile(c.sign, "");
    fake.onRun = [&](const Command& command) { return command.program == "dhcpcd" ? Exited(1) : Exited(0); };
    IpInfo info = TestIpInfo();
    SetIp(info, "arch", "");
    EXPECT_EQ(fake.commands, (std::vector<Command>{Program("dhcpcd", {"-n", "ens3", "ens4"}), c.restart}));
  }
}

}  // namespace
}  // namespace dorvane
