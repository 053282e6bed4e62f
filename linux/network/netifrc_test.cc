// The netifrc renderers: the agent's block of /etc/conf.d/net, and that block set into the file.
#include "linux/network/netifrc.h"

#include <gtest/gtest.h>

#include <string>

#include "linux/network/test_record.h"

namespace dorvane {
namespace {

const std::string kBegin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n";
const std::string kEnd = "# END dorvane\n";

// Each interface gets its address with the prefix length, the first also its default route and the
// resolvers that are set; a setting whose value would be empty is left out, and a name is spelt as
// netifrc spells it in a variable.
TEST(NetifrcRenderTest, RendersTheBlock) {
  struct Case {
    std::string what;
    IpInfo changes;
    std::string settings;
  } cases[] = {
      {"two interfaces", {},
       "config_ens3=\"192.0.2.10/24\"\nroutes_ens3=\"default via 192.0.2.1\"\n"
       "dns_servers_ens3=\"198.51.100.53 198.51.100.54\"\nconfig_ens4=\"203.0.113.10/23\"\n"},
      {"one interface, no gateway, the second resolver alone", {{"ip1", ""}, {"gateway", ""}, {"dns1", ""}},
       "config_ens3=\"192.0.2.10/24\"\ndns_servers_ens3=\"198.51.100.54\"\n"},
      {"no address, no resolvers", {{"ip", ""}, {"dns1", ""}, {"dns2", ""}, {"ip1", ""}},
       "routes_ens3=\"default via 192.0.2.1\"\n"},
      {"names that are no shell names", {{"name", "enp0s3.100"}, {"name1", "br-lan"}},
       "config_enp0s3_100=\"192.0.2.10/24\"\nroutes_enp0s3_100=\"default via 192.0.2.1\"\n"
       "dns_servers_enp0s3_100=\"198.51.100.53 198.51.100.54\"\nconfig_br_lan=\"203.0.113.10/23\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = NamedTestIpInfo();
    for (const auto& [key, value] : c.changes) info[key] = value;
    EXPECT_EQ(RenderNetifrcBlock(TestInterfaces(info)), kBegin + c.settings + kEnd);
  }
}

// The agent's block is replaced whole where it stands, or appended; every other line stays byte for
// byte.
TEST(NetifrcRenderTest, SetsTheBlockInPlace) {
  const std::string block = kBegin + "config_ens3=\"192.0.2.10/24\"\n" + kEnd;
  const std::string old = kBegin + "config_ens3=\"192.0.2.99/24\"\nconfig_ens4=\"203.0.113.99/23\"\n" + kEnd;
  struct Case {
    std::string what;
    std::string config;
    std::string edited;
  } cases[] = {
      {"an empty file", "", block},
      {"appended", "# the administrator's\r\nconfig_eth9=\"dhcp\"\n",
       "# the administrator's\r\nconfig_eth9=\"dhcp\"\n" + block},
      {"appended after a last line without its line feed", "config_eth9=\"dhcp\"", "config_eth9=\"dhcp\"\n" + block},
      {"replaced where it stands", "a=1\n" + old + "b=2", "a=1\n" + block + "b=2"},
      {"a block cut short runs to the end", "a=1\n" + kBegin + "config_ens4=\"x\"\n", "a=1\n" + block},
      {"a second block dropped", old + "a=1\n" + old, block + "a=1\n"},
      {"a line like the first but not it", "#" + kBegin, "#" + kBegin + block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetNetifrcBlock(c.config, block), c.edited);
  }
}

}  // namespace
}  // namespace dorvane
