// The wicked renderers: the ifcfg and route files and netconfig's static servers.
#include "linux/network/wicked.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/network/test_record.h"

namespace dorvane {
namespace {

// Each file begins with the line that marks it as the agent's own; each interface's file holds its own
// address with the prefix length, none without one; the route is the first interface's default one.
TEST(WickedRenderTest, RendersIfcfgAndRoute) {
  const std::string own = "# Written by dorvane; a later record replaces or removes this file.\n";
  const RecordInterfaces interfaces = TestInterfaces();
  ASSERT_NE(interfaces.second(), nullptr);
  EXPECT_EQ(RenderWickedIfcfg(interfaces.first()),
            own + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='192.0.2.10/24'\n");
  EXPECT_EQ(RenderWickedIfcfg(*interfaces.second()),
            own + "BOOTPROTO='static'\nSTARTMODE='auto'\nIPADDR='203.0.113.10/23'\n");
  EXPECT_EQ(RenderWickedRoute(interfaces.first()), own + "default 192.0.2.1 - ens3\n");
  IpInfo info = NamedTestIpInfo();
  info["ip"] = "";
  EXPECT_EQ(RenderWickedIfcfg(TestInterfaces(info).first()), own + "BOOTPROTO='static'\nSTARTMODE='auto'\n");
}

// Only lines that begin with the key are replaced, each of them; everything else stays byte for byte.
TEST(WickedRenderTest, SetsStaticServersInPlace) {
  const std::vector<std::string> two = {"198.51.100.53", "198.51.100.54"};
  const std::string line = "NETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.53 198.51.100.54\"";
  struct Case {
    std::string what;
    std::string config;
    std::vector<std::string> resolvers;
    std::string edited;
  } cases[] = {
      {"replaced in place",
       "## Type: string\nNETCONFIG_DNS_STATIC_SERVERS=\"\"\nNETCONFIG_DNS_FORWARDER=\"resolver\"\n",
       two, "## Type: string\n" + line + "\nNETCONFIG_DNS_FORWARDER=\"resolver\"\n"},
      {"one resolver", "NETCONFIG_DNS_STATIC_SERVERS=\"192.0.2.53\"\n", {"198.51.100.54"},
       "NETCONFIG_DNS_STATIC_SERVERS=\"198.51.100.54\"\n"},
      {"every such line", "NETCONFIG_DNS_STATIC_SERVERS=a\r\nx\nNETCONFIG_DNS_STATIC_SERVERS=b", two,
       line + "\nx\n" + line},
      {"a comment or an indented line is not the key",
       "#NETCONFIG_DNS_STATIC_SERVERS=\"\"\n NETCONFIG_DNS_STATIC_SERVERS=\"\"\n",
       two, "#NETCONFIG_DNS_STATIC_SERVERS=\"\"\n NETCONFIG_DNS_STATIC_SERVERS=\"\"\n" + line + "\n"},
      {"appended after a last line without its line feed", "A=1\r\nB=2", two, "A=1\r\nB=2\n" + line + "\n"},
      {"an empty file", "", two, line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetStaticServers(c.config, c.resolvers), c.edited);
  }
}

}  // namespace
}  // namespace dorvane
