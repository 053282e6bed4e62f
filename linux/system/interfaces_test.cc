#include "linux/system/interfaces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_arp.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux/system/real_system.h"

namespace dorvane {

bool operator==(const Interface& a, const Interface& b) {
  return a.name == b.name && a.hardwareAddress == b.hardwareAddress;
}
void PrintTo(const Interface& link, std::ostream* os) {
  *os << link.name << " [";
  for (unsigned char byte : link.hardwareAddress) *os << ' ' << static_cast<unsigned>(byte);
  *os << " ]";
}

namespace {

// Moves the calling thread into a new, empty network namespace and back out when it goes.
class FreshNetworkNamespace {
 public:
  FreshNetworkNamespace() {
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ >= 0 && ::unshare(CLONE_NEWNET) == 0) entered_ = true;
  }
  ~FreshNetworkNamespace() {
    if (entered_ && ::setns(original_, CLONE_NEWNET) != 0) std::abort();  // never go on in the wrong namespace
    if (original_ >= 0) ::close(original_);
  }
  bool entered() const { return entered_; }

 private:
  int original_ = -1;
  bool entered_ = false;
};

bool Ip(std::vector<std::string> args) {
  ProgramResult result = RealSystem().RunProgram({"ip", std::move(args), std::nullopt, false});
  return result.started && !result.signaled && result.exitStatus == 0;
}

// The kernel's links come in its own order, with their names as given and their addresses as bytes;
// the loopback link's zeros give no address.
TEST(ListInterfacesTest, ListsTheKernelsLinksInOrder) {
  if (::geteuid() != 0) GTEST_SKIP() << "creating links needs root";
  if (!RealSystem().FindProgram("ip")) GTEST_SKIP() << "ip is missing";
  FreshNetworkNamespace netns;
  if (!netns.entered()) GTEST_SKIP() << "cannot make a network namespace";

  // The peer is made first, so the kernel lists it before the link named on the command line.
  ASSERT_TRUE(Ip({"link", "add", "v0a", "address", "02:00:5e:00:53:0a", "type", "veth", "peer", "name", "V0B",
                  "address", "02:00:5e:00:53:0b"}));
  ASSERT_TRUE(Ip({"link", "add", "a;b", "address", "02:00:5e:00:53:ff", "type", "veth", "peer", "name", "c$(x)",
                  "address", "02:00:5e:00:53:fe"}));

  std::vector<Interface> links{{"stale", "x"}};
  ASSERT_TRUE(RealSystem().ListInterfaces(&links));
  EXPECT_EQ(links, (std::vector<Interface>{
                       {"lo", ""},
                       {"V0B", std::string("\x02\x00\x5e\x00\x53\x0b", 6)},
                       {"v0a", std::string("\x02\x00\x5e\x00\x53\x0a", 6)},
                       {"c$(x)", std::string("\x02\x00\x5e\x00\x53\xfe", 6)},
                       {"a;b", std::string("\x02\x00\x5e\x00\x53\xff", 6)},
                   }));
}

// Tunnels whose link-layer address is really an IP address report none; other addresses stay as they are.
TEST(LinkHardwareAddressTest, DropsZerosAndTunnelEndpoints) {
  const std::string ipv4("\xc0\x00\x02\x01", 4);
  const std::string ipv6 = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01";
  const std::string mac("\x02\x00\x5e\x00\x53\x01", 6);
  struct Case {
    unsigned type;
    std::string address;
    std::string expected;
  } cases[] = {
      {ARPHRD_ETHER, mac, mac},
      {ARPHRD_ETHER, std::string(6, '\0'), ""},
      {ARPHRD_LOOPBACK, std::string(6, '\0'), ""},
      {ARPHRD_ETHER, "", ""},
      {ARPHRD_TUNNEL, ipv4, ""},
      {ARPHRD_SIT, ipv4, ""},
      {ARPHRD_IPGRE, ipv4, ""},
      {ARPHRD_TUNNEL6, ipv6, ""},
      {ARPHRD_IP6GRE, ipv6, ""},
      // Only the address length of each tunnel kind marks an endpoint.
      {ARPHRD_TUNNEL, ipv6, ipv6},
      {ARPHRD_IP6GRE, ipv4, ipv4},
      {ARPHRD_ETHER, ipv4, ipv4},
      {ARPHRD_INFINIBAND, std::string(20, '\x01'), std::string(20, '\x01')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.address.size() << " bytes");
    EXPECT_EQ(LinkHardwareAddress(c.type, c.address), c.expected);
  }
}

}  // namespace
}  // namespace dorvane
