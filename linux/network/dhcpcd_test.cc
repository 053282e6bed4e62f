// The dhcpcd renderers: the agent's block of /etc/dhcpcd.conf, and that block set into the file.
#include "linux/network/dhcpcd.h"

#include <gtest/gtest.h>

#include <string>

#include "linux/network/test_record.h"

namespace dorvane {
namespace {

const std::string kBegin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it\n";
const std::string kEnd = "# END dorvane\n";

// Each interface gets its stanza with its address and prefix length, the first also its routers and the
// resolvers that are set; a setting whose value would be empty is left out.
TEST(DhcpcdRenderTest, RendersTheBlock) {
  struct Case {
    std::string what;
    IpInfo changes;
    std::string settings;
  } cases[] = {
      {"two interfaces", {},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic routers=192.0.2.1\n"
       "static domain_name_servers=198.51.100.53 198.51.100.54\ninterface ens4\nstatic ip_address=203.0.113.10/23\n"},
      {"one interface, no gateway, the second resolver alone", {{"ip1", ""}, {"gateway", ""}, {"dns1", ""}},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic domain_name_servers=198.51.100.54\n"},
      {"no address, no resolvers", {{"ip", ""}, {"dns1", ""}, {"dns2", ""}, {"ip1", ""}},
       "interface ens3\nstatic routers=192.0.2.1\n"},
      {"the second's gateway is not the default route", {{"gateway", ""}},
       "interface ens3\nstatic ip_address=192.0.2.10/24\nstatic domain_name_servers=198.51.100.53 198.51.100.54\n"
       "interface ens4\nstatic ip_address=203.0.113.10/23\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = NamedTestIpInfo();
    for (const auto& [key, value] : c.changes) info[key] = value;
    EXPECT_EQ(RenderDhcpcdBlock(TestInterfaces(info)), kBegin + c.settings + kEnd);
  }
}

// The agent's blocks are taken out wherever they stand and the new one goes at the end, where the
// stanzas it opens cannot take the administrator's lines; every other line stays byte for byte.
TEST(DhcpcdRenderTest, SetsTheBlockAtTheEnd) {
  const std::string block = kBegin + "interface ens3\nstatic ip_address=192.0.2.10/24\n" + kEnd;
  const std::string old = kBegin + "interface ens3\nstatic ip_address=192.0.2.99/24\n" + kEnd;
  struct Case {
    std::string what;
    std::string config;
    std::string edited;
  } cases[] = {
      {"an empty file", "", block},
      {"appended", "# the administrator's\r\nhostname\n", "# the administrator's\r\nhostname\n" + block},
      {"appended after a last line without its line feed", "noarp", "noarp\n" + block},
      {"moved from where it stood to the end", "hostname\n" + old + "option ntp_servers\n",
       "hostname\noption ntp_servers\n" + block},
      {"a block cut short runs to the end", "hostname\n" + kBegin + "interface ens4\n", "hostname\n" + block},
      {"every earlier block dropped", old + "hostname\n" + old, "hostname\n" + block},
      {"a line like the first but not it", "#" + kBegin, "#" + kBegin + block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetDhcpcdBlock(c.config, block), c.edited);
  }
}

}  // namespace
}  // namespace dorvane
