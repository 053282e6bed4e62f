#include "linux/network/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "linux/network/debian.h"
#include "linux/network/family.h"
#include "linux/network/redhat.h"

namespace dorvane {
namespace {

IpInfo WellFormed() {
  return {
      {"ip", "192.0.2.10"},       {"gateway", "192.0.2.1"},      {"mask", "255.255.255.0"}, {"dns1", "198.51.100.53"},
      {"dns2", "198.51.100.54"},  {"mac", "52:54:00:AB:CD:03"},  {"ip1", "203.0.113.10"},   {"gateway1", "203.0.113.1"},
      {"mask1", "255.255.254.0"}, {"mac1", "52:54:00:ab:cd:04"}, {"name", "ens3"},          {"name1", "ens4"}};
}

// Exactly the six HTML characters and NUL change; every other byte, valid UTF-8 or not, is copied.
TEST(EscapeHtmlTest, EscapesTheHtmlCharactersOnly) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"\"", "&#34;"},
      {"&", "&amp;"},
      {"'", "&#39;"},
      {"+", "&#43;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {std::string(1, '\0'), "\xef\xbf\xbd"},
      {"a&b+c", "a&amp;b&#43;c"},
      {"a\nb\rc\td $`;|\\/=:%", "a\nb\rc\td $`;|\\/=:%"},
      {"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},               // valid UTF-8
      {"\xff\xc3<\x80", "\xff\xc3&lt;\x80"},                          // invalid bytes stay
      {std::string("x\0y", 3) + "&#34;", "x\xef\xbf\xbdy&amp;#34;"},  // entities are not recognised
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.value + "\"");
    EXPECT_EQ(EscapeHtml(c.value), c.expected);
  }
}

// Placeholders take the escaped value of their key; the rest of the template is copied unchanged.
TEST(RenderTemplateTest, SubstitutesEscapedValues) {
  IpInfo info = {{"a", "1&2"}, {"b", "x"}};
  EXPECT_EQ(RenderTemplate("{{.a}}{{.b}} {{.a}}\n{{.b}}", info), "1&amp;2x 1&amp;2\nx");
  EXPECT_EQ(RenderTemplate("{{ .a}} {.a} {{.missing}}| {{.b", info), "{{ .a}} {.a} | {{.b");
  EXPECT_EQ(RenderTemplate("", info), "");
}

// Version texts count only when the whole text is one decimal number.
TEST(ReadVersionTest, ReadsWholeDecimalNumbers) {
  struct Case {
    std::string ver;
    double expected;
  } cases[] = {
      {"7", 7},   {"7.9", 7.9}, {"18.04", 18.04}, {"17.10", 17.1}, {"+8", 8},        {"-1.5", -1.5}, {".5", 0.5},
      {"5.", 5},  {"1e1", 10},  {"2E+1", 20},     {"", 0},         {"7 ", 0},        {" 7", 0},      {"7.9.2009", 0},
      {"7a", 0},  {"abc", 0},   {"0x10", 0},      {"inf", 0},      {"-Infinity", 0}, {"nan", 0},     {"1_0", 0},
      {"+-7", 0}, {"++7", 0},   {"-", 0},         {".", 0},        {"1e", 0},        {"e5", 0},      {"7\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version \"" + c.ver + "\"");
    EXPECT_EQ(ReadVersion(c.ver), c.expected);
  }
  EXPECT_EQ(ReadVersion("1e400"), HUGE_VAL);  // a number too large reads as the largest there is
  EXPECT_EQ(ReadVersion("1e-400"), 0);
}

// Each template renders line by line, with no line feed after its last line.
TEST(TemplatesTest, RenderWholeTexts) {
  const IpInfo info = WellFormed();
  EXPECT_EQ(RenderIfcfg(info),
            "TYPE=Ethernet\n"
            "BOOTPROTO=static\n"
            "HWADDR=52:54:00:AB:CD:03\n"
            "IPADDR=192.0.2.10\n"
            "NETMASK=255.255.255.0\n"
            "GATEWAY=192.0.2.1\n"
            "DNS1=198.51.100.53\n"
            "DNS2=198.51.100.54\n"
            "DEFROUTE=yes\n"
            "IPV4_FAILURE_FATAL=yes\n"
            "IPV6INIT=no\n"
            "NAME=ens3\n"
            "DEVICE=ens3\n"
            "ONBOOT=yes");
  EXPECT_EQ(RenderIfcfg1(info),
            "TYPE=Ethernet\n"
            "BOOTPROTO=static\n"
            "IPADDR=203.0.113.10\n"
            "NETMASK=255.255.254.0\n"
            "DEFROUTE=yes\n"
            "IPV4_FAILURE_FATAL=yes\n"
            "NAME=ens4\n"
            "DEVICE=ens4\n"
            "ONBOOT=yes");
  EXPECT_EQ(RenderInterfaces(info),
            "auto lo\n"
            "iface lo inet loopback\n"
            "auto ens3\n"
            "iface ens3 inet static\n"
            "address 192.0.2.10\n"
            "netmask 255.255.255.0\n"
            "gateway 192.0.2.1\n"
            "dns-nameservers 198.51.100.53 198.51.100.54\n"
            "auto ens4\n"
            "iface ens4 inet static\n"
            "address 203.0.113.10\n"
            "netmask 255.255.254.0");
  IpInfo prefixes = info;
  prefixes["mask"] = "24";
  prefixes["mask1"] = "23";
  EXPECT_EQ(RenderNetplan(prefixes),
            "network:\n"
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
            "    version: 2");
  EXPECT_EQ(RenderResolvConf(info), "nameserver 198.51.100.53\nnameserver 198.51.100.54\n");
}

// Values are escaped in the templates, a line feed in a value starts a new line, and the resolver file
// takes its values as they stand, with a bare "nameserver" for an empty one.
TEST(TemplatesTest, EscapeValuesButNotInTheResolverFile) {
  IpInfo info = WellFormed();
  info["dns1"] = "a&b";
  info["dns2"] = "c+d\nSEARCH=x";
  info["gateway"] = "<g>";
  EXPECT_EQ(RenderIfcfg(info),
            "TYPE=Ethernet\n"
            "BOOTPROTO=static\n"
            "HWADDR=52:54:00:AB:CD:03\n"
            "IPADDR=192.0.2.10\n"
            "NETMASK=255.255.255.0\n"
            "GATEWAY=&lt;g&gt;\n"
            "DNS1=a&amp;b\n"
            "DNS2=c&#43;d\n"
            "SEARCH=x\n"
            "DEFROUTE=yes\n"
            "IPV4_FAILURE_FATAL=yes\n"
            "IPV6INIT=no\n"
            "NAME=ens3\n"
            "DEVICE=ens3\n"
            "ONBOOT=yes");
  EXPECT_EQ(RenderResolvConf(info), "nameserver a&b\nnameserver c+d\nSEARCH=x\n");
  info["dns1"] = "";
  info["dns2"] = "";
  EXPECT_EQ(RenderResolvConf(info), "nameserver\nnameserver\n");
}

}  // namespace
}  // namespace dorvane
