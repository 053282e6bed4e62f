#include "linux/network/mask.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvane {
namespace {

// Dotted netmasks give their prefix length; parts are read as clamped signed integers cut to 8 bits,
// and anything that is not a contiguous mask of four parts gives "0".
TEST(Mask2CidrTest, ReadsDottedMasks) {
  struct Case {
    std::string mask;
    std::string expected;
  } cases[] = {
      {"255.255.255.0", "24"},
      {"255.255.255.255", "32"},
      {"255.255.254.0", "23"},
      {"255.255.255.252", "30"},
      {"255.128.0.0", "9"},
      {"128.0.0.0", "1"},
      {"0.0.0.0", "0"},
      {"255.0.255.0", "0"},  // not contiguous
      {"255.255.255.1", "0"},
      {"255.254.255.0", "0"},
      {"255.255.253.0", "0"},     // a one after a zero inside a byte
      {"255.255.255.0.9", "24"},  // a fifth part is ignored
      {"255.255.255.0.x.y", "24"},
      {"255.255.255.256", "24"},  // 256 becomes 0
      {"255.255.255.-1", "32"},   // -1 becomes 255
      {"255.255.255.+0", "24"},   // a plus sign is allowed
      {"255.255.255.-0", "24"},
      {"255.255.255.300", "0"},                     // 300 becomes 44
      {"511.255.255.0", "24"},                      // 511 becomes 255
      {"255.255.255.99999999999999999999", "32"},   // clamped to the largest, whose low byte is 255
      {"255.255.255.-99999999999999999999", "24"},  // clamped to the smallest, whose low byte is 0
      {"255.255.255.9223372036854775807", "32"},
      {"255.255.255.9223372036854775808", "32"},   // one beyond: clamped
      {"255.255.255.-9223372036854775808", "24"},  // the smallest itself
      {"255.255.255.-9223372036854775809", "24"},  // one beyond: clamped
      {"255.255.255.-9223372036854775553", "32"},  // the smallest plus 255: low byte 255
      {" 255.255.255.0", "0"},                     // a blank makes the first part unreadable
      {"255.255.255.0 ", "24"},                    // the last part unreadable counts as 0 too
      {"255.255.255. 1", "24"},
      {"0x ff.255.255.0", "0"},
      {"255.255.255.0x0", "24"},
      {"255.255.2_55.0", "16"},  // no underscores: 2_55 is 0
      {"255.255.255.+", "24"},   // a sign alone is unreadable
      {"255.255.255.+-1", "24"},
      {"255..255.0", "0"},  // an empty part counts as 0
      {"255.255.255.", "24"},
      {"255.255.255", "0"},  // three parts
      {"24", "0"},           // already a prefix length
      {"", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mask \"" + c.mask + "\"");
    EXPECT_EQ(MASK2CIDR(c.mask), c.expected);
  }
}

}  // namespace
}  // namespace dorvane
