#include "linux/network/interfaces_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// A record's text finds an interface by MAC text or name, letter case aside, after its first line
// feed is dropped; the kernel's spelling is returned, "eth0" when nothing matches.
TEST(InterfacesTagTest, MatchesMacTextOrName) {
  const std::vector<Interface> links = {{"lo", ""}, {"ens3", kMac3}, {"ENS4", kMac4}, {"tun0", ""}, {"ens5", kMac3}};
  struct Case {
    std::string wanted;
    std::string expected;
  } cases[] = {
      {"52:54:00:ab:cd:03", "ens3"},    // the first of two with that address
      {"52:54:00:AB:CD:04", "ENS4"},    // upper-case letters
      {"52:54:00:ab:cd:04\n", "ENS4"},  // one line feed is dropped
      {"\n52:54:00:ab:cd:04", "ENS4"},  // wherever it stands
      {"52:54:00:ab\n:cd:04", "ENS4"},
      {"52:54:00:ab:cd:04\n\n", "eth0"},  // only the first
      {"52:54:00:ab:cd:04\r\n", "eth0"},  // a carriage return stays
      {"52:54:00:ab:cd:04 ", "eth0"},     // so does a blank
      {"52-54-00-ab-cd-04", "eth0"},      // other separators match nothing
      {"ens4", "ENS4"},                   // names in any case, spelled as the kernel spells them
      {"Ens3", "ens3"},
      {"lo", "eth0"},              // the first entry is never a candidate
      {"", "tun0"},                // the first later entry without an address
      {"52:54:00:ab:cd", "eth0"},  // a prefix is no match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wanted \"" + c.wanted + "\"");
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = {links};
    EXPECT_EQ(InterfacesTag(c.wanted), c.expected);
    EXPECT_EQ(fake.enumerations, 1);
    EXPECT_TRUE(fake.sleeps.empty());
  }
}

// Entries are tried one by one, each by MAC text and then by name; the long s and the Kelvin sign fold
// to the ASCII letters they stand for, while other letters beyond ASCII match only themselves.
TEST(InterfacesTagTest, MatchesEntryByEntryWithCaseFolding) {
  const std::vector<Interface> links = {
      {"lo", ""}, {"52:54:00:ab:cd:04", kMac3}, {"x", kMac4}, {"sit0", ""}, {"k8s", ""}, {"\xC3\xA9th0", ""}};
  struct Case {
    std::string wanted;
    std::string expected;
  } cases[] = {
      {"52:54:00:AB:CD:04", "52:54:00:ab:cd:04"},  // a name that reads as a MAC text, met first
      {"\xC5\xBFit0", "sit0"},                     // long s
      {"\xE2\x84\xAA" "8S", "k8s"},                // Kelvin sign
      {"\xC3\x89TH0", "eth0"},                     // capital E with acute: no folding, the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wanted \"" + c.wanted + "\"");
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = {links};
    EXPECT_EQ(InterfacesTag(c.wanted), c.expected);
  }
}

// The first entry is skipped even when it is the very interface asked for, and an empty text with no
// address-less candidate gives the default.
TEST(InterfacesTagTest, SkipsTheFirstEntry) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.interfaceScript = {std::vector<Interface>{{"ens3", kMac3}, {"ens4", kMac4}}};
  EXPECT_EQ(InterfacesTag("52:54:00:ab:cd:03"), "eth0");
  EXPECT_EQ(InterfacesTag("ens3"), "eth0");
  EXPECT_EQ(InterfacesTag(""), "eth0");
  EXPECT_EQ(InterfacesTag("ens4"), "ens4");
}

// While the machine lists nothing (or the enumeration fails), resolution enumerates again, the first
// time at once and then every 5 seconds, 200 repeats at most.
TEST(InterfacesTagTest, WaitsForTheInterfacesToAppear) {
  using Entry = std::optional<std::vector<Interface>>;
  const Entry listed = std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}};
  const Entry empty = std::vector<Interface>{};
  const Entry failed = std::nullopt;
  auto script = [](std::vector<Entry> front, Entry last) {
    std::deque<Entry> entries(front.begin(), front.end());
    entries.push_back(last);
    return entries;
  };
  struct Case {
    std::string label;
    std::deque<Entry> script;
    std::string expected;
    int enumerations;
    int pauses;
  } cases[] = {
      {"listed at once", script({}, listed), "ens3", 1, 0},
      {"listed at the second", script({empty}, listed), "ens3", 2, 0},
      {"listed at the tenth", script(std::vector<Entry>(9, empty), listed), "ens3", 10, 8},
      {"failures count as empty", script({failed, failed, empty}, listed), "ens3", 4, 2},
      {"listed at the last chance", script(std::vector<Entry>(200, empty), listed), "ens3", 201, 199},
      {"never listed", script({}, empty), "eth0", 201, 199},
      {"always failing", script({}, failed), "eth0", 201, 199},
      {"too late", script(std::vector<Entry>(201, failed), listed), "eth0", 201, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.interfaceScript = c.script;
    EXPECT_EQ(InterfacesTag("52:54:00:ab:cd:03"), c.expected);
    EXPECT_EQ(fake.enumerations, c.enumerations);
    EXPECT_EQ(fake.sleeps, std::vector<int>(static_cast<size_t>(c.pauses), 5));
  }
}

// Addresses of any length are written as lower-case hexadecimal pairs joined by colons.
TEST(MacTextTest, WritesLowerCaseHexPairs) {
  EXPECT_EQ(MacText(""), "");
  EXPECT_EQ(MacText(std::string("\x00\x0f\xa0\xff\x5e\x01", 6)), "00:0f:a0:ff:5e:01");
  EXPECT_EQ(MacText("\xab"), "ab");
  EXPECT_EQ(MacText(std::string(20, '\x80')).size(), 59u);
}

}  // namespace
}  // namespace dorvane
