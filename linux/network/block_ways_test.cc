// The block ways, dhcpcd and netifrc: each one's block of the record's network, and that block set
// into the file the administrator shares with the agent.
#include <gtest/gtest.h>

#include <string>

#include "linux/network/dhcpcd.h"
#include "linux/network/netifrc.h"
#include "linux/network/test_record.h"

namespace dorvane {
namespace {

const std::string kBegin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n";
const std::string kEnd = "# END dorvane\n";

// Each interface gets its address with the prefix length, the first also its default route and the
// resolvers that are set; a setting whose value would be empty is left out. dhcpcd opens a stanza per
// interface; netifrc spells a name as it spells it in a variable.
TEST(BlockWaysTest, RenderTheBlock) {
  struct Case {
    std::string what;
    IpInfo changes;
    std::string dhcpcd;
    std::string netifrc;
  } cases[] = {
      {"two interfaces", {},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic routers=192.0.2.1\n"
       "static domain_name_servers=198.51.100.53 198.51.100.54\ninterface ens4\nstatic ip_address=203.0.113.10/23\n",
       "config_ens3=\"192.0.2.10/24\"\nroutes_ens3=\"default via 192.0.2.1\"\n"
       "dns_servers_ens3=\"198.51.100.53 198.51.100.54\"\nconfig_ens4=\"203.0.113.10/23\"\n"},
      {"one interface, no gateway, the second resolver alone", {{"ip1", ""}, {"gateway", ""}, {"dns1", ""}},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic domain_name_servers=198.51.100.54\n",
       "config_ens3=\"192.0.2.10/24\"\ndns_servers_ens3=\"198.51.100.54\"\n"},
      {"no address, no resolvers", {{"ip", ""}, {"dns1", ""}, {"dns2", ""}, {"ip1", ""}},
       "interface ens3\nstatic routers=192.0.2.1\n", "routes_ens3=\"default via 192.0.2.1\"\n"},
      {"the second's gateway is not the default route", {{"gateway", ""}},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic domain_name_servers=198.51.100.53 198.51.100.54\n"
       "interface ens4\nstatic ip_address=203.0.113.10/23\n",
       "config_ens3=\"192.0.2.10/24\"\ndns_servers_ens3=\"198.51.100.53 198.51.100.54\"\n"
       "config_ens4=\"203.0.113.10/23\"\n"},
      {"names that are no shell names", {{"name", "enp0s3.100"}, {"name1", "br-lan"}},
       "interface enp0s3.100\nstatic ip_address=192.0.2.10/24\nstatic routers=192.0.2.1\n"
       "static domain_name_servers=198.51.100.53 198.51.100.54\ninterface br-lan\nstatic ip_address=203.0.113.10/23\n",
       "config_enp0s3_100=\"192.0.2.10/24\"\nroutes_enp0s3_100=\"default via 192.0.2.1\"\n"
       "dns_servers_enp0s3_100=\"198.51.100.53 198.51.100.54\"\nconfig_br_lan=\"203.0.113.10/23\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = NamedTestIpInfo();
    for (const auto& [key, value] : c.changes) info[key] = value;
    EXPECT_EQ(RenderDhcpcdBlock(TestInterfaces(info)), kBegin + c.dhcpcd + kEnd);
    EXPECT_EQ(RenderNetifrcBlock(TestInterfaces(info)), kBegin + c.netifrc + kEnd);
  }
}

// The agent's blocks are taken out wherever they stand and every other line stays byte for byte.
// dhcpcd's new block goes at the end, where the stanzas it opens cannot take the administrator's lines;
// netifrc's where the first one stood.
TEST(BlockWaysTest, SetTheBlock) {
  const std::string block = kBegin + "interface ens3\n" + kEnd;
  const std::string old = kBegin + "interface ens3\nstatic ip_address=192.0.2.99/24\n" + kEnd;
  struct Case {
    std::string what;
    std::string config;
    std::string dhcpcd;
    std::string netifrc;
  } cases[] = {
      {"an empty file", "", block, block},
      {"appended", "# the administrator's\r\nhostname\n", "# the administrator's\r\nhostname\n" + block,
       "# the administrator's\r\nhostname\n" + block},
      {"appended after a last line without its line feed", "noarp", "noarp\n" + block, "noarp\n" + block},
      {"one block between the administrator's lines", "a=1\n" + old + "b=2\n", "a=1\nb=2\n" + block,
       "a=1\n" + block + "b=2\n"},
      {"a block cut short runs to the end", "a=1\n" + kBegin + "interface ens4\n", "a=1\n" + block, "a=1\n" + block},
      {"every earlier block dropped", old + "a=1\n" + old, "a=1\n" + block, block + "a=1\n"},
      {"a line like the first but not it", "#" + kBegin, "#" + kBegin + block, "#" + kBegin + block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetDhcpcdBlock(c.config, block), c.dhcpcd);
    EXPECT_EQ(SetNetifrcBlock(c.config, block), c.netifrc);
  }
}

}  // namespace
}  // namespace dorvane
