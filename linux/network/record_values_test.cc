// The record's interfaces as every way takes them: each map value in its one place.
#include "linux/network/record_values.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "linux/network/test_record.h"

namespace dorvane {
namespace {

// Every value lands on its own interface and field; the second carries neither the first one's gateway
// and resolvers nor its own record gateway, which no way writes.
TEST(RecordInterfacesTest, PutsEachValueInItsPlace) {
  const RecordInterfaces interfaces = TestInterfaces();
  ASSERT_EQ(interfaces.configured.size(), 2u);
  const ConfiguredInterface& first = interfaces.first();
  EXPECT_FALSE(first.second);
  EXPECT_EQ(first.name, "ens3");
  EXPECT_EQ(first.mac, "52:54:00:AB:CD:03");
  EXPECT_EQ(first.address, "192.0.2.10");
  EXPECT_EQ(first.netmask, "255.255.255.0");
  EXPECT_EQ(first.prefixLength, "24");
  EXPECT_EQ(first.gateway, "192.0.2.1");
  EXPECT_EQ(first.resolvers, (std::array<std::string, 2>{"198.51.100.53", "198.51.100.54"}));
  const ConfiguredInterface& second = *interfaces.second();
  EXPECT_TRUE(second.second);
  EXPECT_EQ(second.name, "ens4");
  EXPECT_EQ(second.mac, "52:54:00:ab:cd:04");
  EXPECT_EQ(second.address, "203.0.113.10");
  EXPECT_EQ(second.netmask, "255.255.254.0");
  EXPECT_EQ(second.prefixLength, "23");
  EXPECT_EQ(second.gateway, "");
  EXPECT_EQ(second.resolvers, (std::array<std::string, 2>{}));
  EXPECT_EQ(interfaces.secondName, "ens4");
}

// The second interface is configured only with an address of its own on another interface; its name
// stays known for the commands either way. Resolvers keep their places; the set ones keep their order.
TEST(RecordInterfacesTest, ConfiguresTheSecondOnlyWithItsOwnAddress) {
  struct Case {
    std::string what;
    IpInfo changes;
    size_t configured;
  } cases[] = {
      {"both", {}, 2},
      {"no second address", {{"ip1", ""}}, 1},
      {"both on one name", {{"name1", "ens3"}}, 1},
      {"no second netmask", {{"mask1", ""}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = NamedTestIpInfo();
    for (const auto& [key, value] : c.changes) info[key] = value;
    const RecordInterfaces interfaces = BuildRecordInterfaces(info);
    EXPECT_EQ(interfaces.configured.size(), c.configured);
    EXPECT_EQ(interfaces.secondName, info["name1"]);
  }
  IpInfo info = NamedTestIpInfo();
  info["dns1"] = "";
  const ConfiguredInterface first = BuildRecordInterfaces(info).first();
  EXPECT_EQ(first.resolvers, (std::array<std::string, 2>{"", "198.51.100.54"}));
  EXPECT_EQ(SetResolvers(first), std::vector<std::string>{"198.51.100.54"});
  EXPECT_EQ(BuildRecordInterfaces({}).first().prefixLength, "0");
}

}  // namespace
}  // namespace dorvane
