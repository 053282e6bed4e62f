// The systemd-networkd renderer: each interface's .network file.
#include "linux/network/networkd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/network/test_record.h"

namespace dorvane {
namespace {

// The interface is matched by the address the system reports, by its name as well when the record
// named it or matched nothing; only the first interface has the gateway and the resolvers.
TEST(NetworkdRenderTest, RendersEachInterfacesFile) {
  // Ends with the blank line that closes the [Match] section, so a case that uses it continues at
  // "[Network]".
  const std::string byMac = "[Match]\nMACAddress=52:54:00:ab:cd:03\n\n";
  // The renderer adds these two lines without any condition, so each expected text ends with them.
  const std::string tail = "LinkLocalAddressing=no\nIPv6AcceptRA=no\n";
  struct Case {
    std::string what;
    // Laid over the test record before the interfaces are built; an empty string blanks a value,
    // and the renderer then leaves its line out.
    IpInfo changes;
    // Used as an index into `configured`: false picks element 0, true picks element 1.
    bool second;
    // Handed straight to the renderer, the address first and then the by-name flag, so no list of
    // links is consulted here. {"", false} still yields a Name line, because an empty address
    // forces one.
    LinkMatch link;
    std::string text;
  } cases[] = {
      {"the first, by its address", {}, false, {"52:54:00:ab:cd:03", false},
       byMac + "[Network]\nAddress=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\n" + tail},
      {"by name", {}, false, {"52:54:00:ab:cd:03", true},
       "[Match]\nMACAddress=52:54:00:ab:cd:03\nName=ens3\n\n[Network]\nAddress=192.0.2.10/24\n"
       "Gateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\n" + tail},
      // An empty [Match] section would match every link.
      {"matched by address, with no Ethernet address", {}, false, {"", false},
       "[Match]\nName=ens3\n\n[Network]\nAddress=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\n"
       "DNS=198.51.100.54\n" + tail},
      {"matching nothing", {{"name", "eth0"}}, false, {"", true},
       "[Match]\nName=eth0\n\n[Network]\nAddress=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\n"
       "DNS=198.51.100.54\n" + tail},
      {"no gateway, the second resolver alone", {{"gateway", ""}, {"dns1", ""}}, false, {"52:54:00:ab:cd:03", false},
       byMac + "[Network]\nAddress=192.0.2.10/24\nDNS=198.51.100.54\n" + tail},
      {"no address, no resolvers", {{"ip", ""}, {"dns1", ""}, {"dns2", ""}}, false, {"52:54:00:ab:cd:03", false},
       byMac + "[Network]\nGateway=192.0.2.1\n" + tail},
      {"a mask that is no netmask", {{"mask", "255.0.255.0"}}, false, {"52:54:00:ab:cd:03", false},
       byMac + "[Network]\nAddress=192.0.2.10/0\nGateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\n" + tail},
      {"the second", {}, true, {"52:54:00:ab:cd:04", false},
       "[Match]\nMACAddress=52:54:00:ab:cd:04\n\n[Network]\nAddress=203.0.113.10/23\n" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = NamedTestIpInfo();
    for (const auto& [key, value] : c.changes) info[key] = value;
    const RecordInterfaces interfaces = TestInterfaces(info);
    // An ASSERT, since element 1 would be out of bounds below if only one interface were
    // configured. No case changes "ip1" or "name1", so the second stays configured.
    ASSERT_EQ(interfaces.configured.size(), 2u);
    EXPECT_EQ(RenderNetworkdFile(interfaces.configured[c.second], c.link), c.text);
  }
  EXPECT_EQ(NetworkdFilePath("ens3"), "/etc/systemd/network/09-dorvane-ens3.network");
}

}  // namespace
}  // namespace dorvane
