/*
 * Checks the exact text that each renderer makes from one sample record, with no system calls,
 * files or commands involved. The tests take the map from WellFormed, change the entries a case is
 * about, pass it through BuildRecordInterfaces and compare the rendered text as a whole, so a
 * changed space, line order or final line feed fails. The map has to be edited before
 * BuildRecordInterfaces runs, because the renderers see only its result. Tests for values left
 * out, refused or escaped start again from a fresh record, so no change leaks from one case into
 * the next.
 */
#include "linux/network/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/network/debian.h"
#include "linux/network/keyfile.h"
#include "linux/network/mask.h"
#include "linux/network/record_values.h"
#include "linux/network/redhat.h"

namespace dorvane {
namespace {

// The two names are set here because no step of these tests looks up interfaces; in SetIp they are
// put into the map just before BuildRecordInterfaces. The values are chosen to tell mistakes
// apart: the masks give different prefix lengths (24 and 23), and one MAC is in upper case, the
// other in lower. "gateway1" holds a real address although no expected text contains it, so a
// renderer that started to write it would fail.
IpInfo WellFormed() {
  return {
      {"ip", "192.0.2.10"},       {"gateway", "192.0.2.1"},      {"mask", "255.255.255.0"}, {"dns1", "198.51.100.53"},
      {"dns2", "198.51.100.54"},  {"mac", "52:54:00:AB:CD:03"},  {"ip1", "203.0.113.10"},   {"gateway1", "203.0.113.1"},
      {"mask1", "255.255.254.0"}, {"mac1", "52:54:00:ab:cd:04"}, {"name", "ens3"},          {"name1", "ens4"}};
}

// Exactly the six HTML characters and NUL change; every other byte, valid UTF-8 or not, is copied.
TEST(EscapeHtmlTest, EscapesTheHtmlCharactersOnly) {
  struct Case {
    // A std::string rather than a C string, since a row with NUL in it would otherwise end at that
    // byte. In the row "x", NUL, "y&#34;", NUL becomes the three bytes of U+FFFD, the "&" becomes
    // "&amp;" and "#34;" is copied, so text that is already escaped gets escaped a second time.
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

// Each template renders line by line, with no line feed after its last line.
TEST(TemplatesTest, RenderWholeTexts) {
  // One record feeds all five renderers, so the ifcfg, interfaces, netplan and resolver texts must
  // agree on the same values.
  const RecordInterfaces info = BuildRecordInterfaces(WellFormed());
  // An assertion that ends the test, because second() gives a null pointer when the record has no
  // usable second interface and it is dereferenced below.
  ASSERT_NE(info.second(), nullptr);
  EXPECT_EQ(RenderIfcfg(info.first()),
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
  // The second interface has its own template: no HWADDR, GATEWAY, DNS or IPV6INIT lines, even
  // though the record holds a MAC and a gateway for it.
  EXPECT_EQ(RenderIfcfg1(*info.second()),
            "TYPE=Ethernet\n"
            "BOOTPROTO=static\n"
            "IPADDR=203.0.113.10\n"
            "NETMASK=255.255.254.0\n"
            "DEFROUTE=yes\n"
            "IPV4_FAILURE_FATAL=yes\n"
            "NAME=ens4\n"
            "DEVICE=ens4\n"
            "ONBOOT=yes");
  // This format keeps the dotted masks as the record has them and puts both resolvers on one line,
  // under the first interface only.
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
  EXPECT_EQ(RenderNetplan(info),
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
  // Unlike the templates above, this text ends with a line feed.
  EXPECT_EQ(RenderResolvConf(info.first()), "nameserver 198.51.100.53\nnameserver 198.51.100.54\n");
}

// Puts a line feed between lines and none after the last, as the templates do: "a" and "b" give
// "a\nb". The separator depends on the text so far being non-empty, so an empty string at the very
// start of the list would leave no blank line.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// No option is written without a value, and the second interface only with an address of its own on an
// interface of its own; every other line stays as it is.
TEST(TemplatesTest, LeaveOutEmptyValuesAndAMissingSecondInterface) {
  // The pieces below are the lines that stay the same in the cases; each case spells out only the
  // lines that its change affects.
  const std::vector<std::string> interfacesHead = {"auto lo", "iface lo inet loopback", "auto ens3",
                                                   "iface ens3 inet static"};
  const std::vector<std::string> interfacesSecond = {"auto ens4", "iface ens4 inet static", "address 203.0.113.10",
                                                     "netmask 255.255.254.0"};
  const std::vector<std::string> netplanHead = {"network:", "    renderer: networkd", "    ethernets:",
                                                "        ens3:", "            dhcp4: false"};
  const std::vector<std::string> netplanSecond = {"        ens4:", "            addresses: [203.0.113.10/23]",
                                                  "            optional: true"};
  // Flattens the groups into one list before joining, so that a line feed also falls between the
  // last line of one group and the first of the next.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return Lines(all);
  };
  // The first interface's block whole and nothing of the second.
  const std::string firstOnlyInterfaces =
      join({interfacesHead,
            {"address 192.0.2.10", "netmask 255.255.255.0", "gateway 192.0.2.1",
             "dns-nameservers 198.51.100.53 198.51.100.54"}});
  // The version line comes after all interfaces, so it must still close the text when the second
  // block is left out.
  const std::string firstOnlyNetplan =
      join({netplanHead,
            {"            addresses: [192.0.2.10/24]", "            gateway4: 192.0.2.1", "            nameservers:",
             "                addresses: [198.51.100.53, 198.51.100.54]", "                search: []",
             "            optional: true", "    version: 2"}});
  // Two rows drop the second interface for different reasons: "one NIC" has a separate name but no
  // address, "both on one name" has an address but shares ens3. With one resolver missing, the
  // interfaces line keeps the space that stood between the two, which gives a double space or one
  // at the end, while the netplan list drops the missing entry with its comma. An empty mask
  // leaves out the netmask line but becomes /0 in netplan.
  struct Case {
    std::string what;
    // Edits the map in place, before the interfaces are built from it.
    std::function<void(IpInfo&)> change;
    std::string interfaces;
    std::string netplan;
  } cases[] = {
      {"one NIC",
       [](IpInfo& i) { i["ip1"] = i["mask1"] = i["mac1"] = i["gateway1"] = "", i["name1"] = "eth0"; },
       firstOnlyInterfaces, firstOnlyNetplan},
      {"both on one name",
       [](IpInfo& i) { i["name1"] = "ens3"; },
       firstOnlyInterfaces, firstOnlyNetplan},
      {"no gateway",
       [](IpInfo& i) { i["gateway"] = ""; },
       join({interfacesHead,
             {"address 192.0.2.10", "netmask 255.255.255.0", "dns-nameservers 198.51.100.53 198.51.100.54"},
             interfacesSecond}),
       join({netplanHead,
             {"            addresses: [192.0.2.10/24]", "            nameservers:",
              "                addresses: [198.51.100.53, 198.51.100.54]", "                search: []",
              "            optional: true"},
             netplanSecond,
             {"    version: 2"}})},
      {"no resolvers",
       [](IpInfo& i) { i["dns1"] = i["dns2"] = ""; },
       join({interfacesHead, {"address 192.0.2.10", "netmask 255.255.255.0", "gateway 192.0.2.1"}, interfacesSecond}),
       join({netplanHead,
             {"            addresses: [192.0.2.10/24]", "            gateway4: 192.0.2.1", "            optional: true"},
             netplanSecond,
             {"    version: 2"}})},
      {"second resolver only",
       [](IpInfo& i) { i["dns1"] = ""; },
       join({interfacesHead,
             {"address 192.0.2.10", "netmask 255.255.255.0", "gateway 192.0.2.1", "dns-nameservers  198.51.100.54"},
             interfacesSecond}),
       join({netplanHead,
             {"            addresses: [192.0.2.10/24]", "            gateway4: 192.0.2.1", "            nameservers:",
              "                addresses: [198.51.100.54]", "                search: []", "            optional: true"},
             netplanSecond,
             {"    version: 2"}})},
      {"first resolver only, escaped",
       [](IpInfo& i) { i["dns1"] = "a+b"; i["dns2"] = ""; },
       join({interfacesHead,
             {"address 192.0.2.10", "netmask 255.255.255.0", "gateway 192.0.2.1", "dns-nameservers a&#43;b "},
             interfacesSecond}),
       join({netplanHead,
             {"            addresses: [192.0.2.10/24]", "            gateway4: 192.0.2.1", "            nameservers:",
              "                addresses: [a&#43;b]", "                search: []", "            optional: true"},
             netplanSecond,
             {"    version: 2"}})},
      {"no address, no netmask on either",
       [](IpInfo& i) { i["ip"] = i["mask"] = i["mask1"] = ""; },
       join({interfacesHead,
             {"gateway 192.0.2.1", "dns-nameservers 198.51.100.53 198.51.100.54", "auto ens4",
              "iface ens4 inet static", "address 203.0.113.10"}}),
       join({netplanHead,
             {"            gateway4: 192.0.2.1", "            nameservers:",
              "                addresses: [198.51.100.53, 198.51.100.54]", "                search: []",
              "            optional: true", "        ens4:", "            addresses: [203.0.113.10/0]",
              "            optional: true", "    version: 2"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = WellFormed();
    c.change(info);
    // Both formats are rendered from the same built record, so a value left out of one has to be
    // handled in the other too.
    const RecordInterfaces interfaces = BuildRecordInterfaces(info);
    EXPECT_EQ(RenderInterfaces(interfaces), c.interfaces);
    EXPECT_EQ(RenderNetplan(interfaces), c.netplan);
  }
}

// A keyfile holds what NetworkManager needs in the order it writes it: the first interface with its
// gateway and resolvers, the second never the default route, each matched by MAC or else by name.
TEST(KeyfileTest, RendersEachInterface) {
  // The rows for ens3 expect the same uuid whatever their resolvers, and eth0 and ens4 each have
  // another: a changed record for the same interface must keep its connection's identity.
  struct Case {
    std::string what;
    std::function<void(IpInfo&)> change;
    // Also the index into the configured interfaces: false is 0, the first, and true is 1, the
    // second.
    bool second;
    // Passed apart from the record and written in upper case. When it is empty the mac-address
    // line goes and an interface-name line appears in the connection section, even though the
    // record still holds a MAC.
    std::string mac;
    std::string expected;
  } cases[] = {
      {"first by MAC", [](IpInfo&) {}, false, "52:54:00:ab:cd:03",
       "[connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
       "autoconnect-priority=200\n\n[ethernet]\nmac-address=52:54:00:AB:CD:03\n\n[ipv4]\n"
       "address1=192.0.2.10/24,192.0.2.1\ndns=198.51.100.53;198.51.100.54;\nignore-auto-dns=true\nmethod=manual\n"
       "\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
      {"first by name, no gateway, one resolver",
       [](IpInfo& i) { i["gateway"] = i["dns1"] = "", i["name"] = "eth0"; }, false, "",
       "[connection]\nid=dorvane-eth0\nuuid=cdda0d4a-de3b-5c8f-8f5a-6852a14c5ea1\ntype=ethernet\n"
       "autoconnect-priority=200\ninterface-name=eth0\n\n[ethernet]\n\n[ipv4]\n"
       "address1=192.0.2.10/24\ndns=198.51.100.54;\nignore-auto-dns=true\nmethod=manual\n"
       "\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
      {"first without resolvers", [](IpInfo& i) { i["dns1"] = i["dns2"] = ""; }, false, "52:54:00:ab:cd:03",
       "[connection]\nid=dorvane-ens3\nuuid=65128382-162f-581f-8d3a-f103fcc5aa27\ntype=ethernet\n"
       "autoconnect-priority=200\n\n[ethernet]\nmac-address=52:54:00:AB:CD:03\n\n[ipv4]\n"
       "address1=192.0.2.10/24,192.0.2.1\nignore-auto-dns=true\nmethod=manual\n"
       "\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
      {"second, its gateway and the resolvers unused", [](IpInfo& i) { i["dns1"] = "not-used"; }, true,
       "52:54:00:ab:cd:04",
       "[connection]\nid=dorvane-ens4\nuuid=4575a203-1ee2-5e32-8559-66a83b43d2b2\ntype=ethernet\n"
       "autoconnect-priority=200\n\n[ethernet]\nmac-address=52:54:00:AB:CD:04\n\n[ipv4]\n"
       "address1=203.0.113.10/23\nmethod=manual\nnever-default=true\n\n[ipv6]\nmethod=ignore\n\n[proxy]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = WellFormed();
    c.change(info);
    const RecordInterfaces interfaces = BuildRecordInterfaces(info);
    // Guards the indexing below, which reads element 1 for the second interface; no row may
    // therefore remove that interface's address or give both the same name.
    ASSERT_EQ(interfaces.configured.size(), 2u);
    EXPECT_EQ(RenderKeyfile(interfaces.configured[c.second], c.mac), c.expected);
  }
}

// A value NetworkManager would drop or misread leaves that interface without a keyfile.
TEST(KeyfileTest, RefusesValuesThatAreNotPlainAddresses) {
  // Each row spoils a single value of a good record, so a refusal can come only from that value.
  // The rows cover a leading zero, too few, too many and empty parts, a part above 255, a sign, a
  // space, a prefix length and masks that are no netmask; the line feed and semicolon rows would
  // otherwise add an entry of their own to the keyfile.
  struct Case {
    std::string key;
    std::string value;
    // Picks the interface that writes the key, since an interface is refused only for values that
    // go into its own keyfile.
    bool second;
  } cases[] = {
      {"ip", "", false},
      {"ip", "192.0.2.010", false},
      {"ip", "192.0.2", false},
      {"ip", "192.0.2.10.1", false},
      {"ip", "192.0.2.256", false},
      {"ip", " 192.0.2.10", false},
      {"ip", "+192.0.2.10", false},
      {"ip", "192.0.2.10/24", false},
      {"ip", "192..2.10", false},
      {"ip", "2001:db8::1", false},
      {"mask", "24", false},
      {"mask", "255.0.255.0", false},  // not a netmask
      {"mask", "0.0.0.0", false},
      {"gateway", "192.0.2.1\naddress2=198.51.100.1/24", false},
      {"dns1", "198.51.100.53;198.51.100.1", false},
      {"dns2", "resolver", false},
      {"ip1", "203.0.113.x", true},
      {"mask1", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " \"" + c.value + "\"");
    IpInfo info = WellFormed();
    info[c.key] = c.value;
    const RecordInterfaces interfaces = BuildRecordInterfaces(info);
    // Points to an interface of the record built just above, which has to outlive the pointer.
    const ConfiguredInterface* interface = c.second ? interfaces.second() : &interfaces.first();
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(RenderKeyfile(*interface, "52:54:00:ab:cd:03"), std::nullopt);
  }
  // The reverse of the rows above: bad values that the second interface's keyfile does not contain
  // must not cost it the file.
  IpInfo info = WellFormed();
  info["gateway1"] = "not checked";  // never written
  info["dns1"] = "not checked on the second";
  // The built record is a temporary that lives until the end of this full expression, so the
  // pointer from second() may be used inside it but not kept. The empty MAC selects matching by
  // name.
  EXPECT_NE(RenderKeyfile(*BuildRecordInterfaces(info).second(), ""), std::nullopt);
  EXPECT_TRUE(IsPlainIpv4("0.0.0.0"));
  EXPECT_TRUE(IsPlainIpv4("255.255.255.255"));
}

// Values are escaped in the templates, a line feed in a value starts a new line, and the resolver file
// takes its values as they stand, with a bare "nameserver" for an empty one.
TEST(TemplatesTest, EscapeValuesButNotInTheResolverFile) {
  // The renderers are called directly here; SetIp would turn this record away at
  // FirstUnplainNetworkValue before any text was made.
  IpInfo info = WellFormed();
  info["dns1"] = "a&b";
  // Both effects in one value: "+" becomes "&#43;" and the line feed passes through, so "SEARCH=x"
  // stands on a line of its own after DNS2.
  info["dns2"] = "c+d\nSEARCH=x";
  info["gateway"] = "<g>";
  EXPECT_EQ(RenderIfcfg(BuildRecordInterfaces(info).first()),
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
  // The same two values as above, this time with "&" and "+" unescaped.
  EXPECT_EQ(RenderResolvConf(BuildRecordInterfaces(info).first()), "nameserver a&b\nnameserver c+d\nSEARCH=x\n");
  info["dns1"] = "";
  info["dns2"] = "";
  // With nothing to write, the space after the keyword goes too, and the line itself stays for
  // each resolver.
  EXPECT_EQ(RenderResolvConf(BuildRecordInterfaces(info).first()), "nameserver\nnameserver\n");
}

}  // namespace
}  // namespace dorvane
