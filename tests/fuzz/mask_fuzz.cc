// MASK2CIDR on any text: a prefix length from 0 to 32 in plain decimal, equal to what a reference
// built another way gives (std::from_chars for the parts, a 32-bit word for the contiguity test).
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/mask.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::fuzz::Show;

// The signed 64-bit value of a part, clamped at the ends of the range; 0 when unreadable.
int64_t PartValue(std::string_view part) {
  bool negative = !part.empty() && part[0] == '-';
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) part.remove_prefix(1);
  if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  // Read with the sign in place, so the most negative number is no overflow.
  std::string digits = (negative ? "-" : "") + std::string(part);
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return value;
}

std::string Reference(std::string_view mask) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t point = mask.find('.');
    parts.push_back(mask.substr(0, point));
    if (point == std::string_view::npos) break;
    mask.remove_prefix(point + 1);
  }
  if (parts.size() < 4) return "0";
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<uint8_t>(PartValue(parts[i]));
  // Contiguous: the complement is a run of low ones, so adding one to it leaves no bit in common.
  uint32_t inverse = ~word;
  if ((inverse & (inverse + 1)) != 0) return "0";
  return std::to_string(std::popcount(word));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string mask(reinterpret_cast<const char*>(data), size);
  const std::string cidr = dorvane::MASK2CIDR(mask);

  bool plainDecimal = !cidr.empty() && cidr.size() <= 2 && cidr.find_first_not_of("0123456789") == std::string::npos &&
                      (cidr.size() == 1 || cidr[0] != '0');
  FUZZ_CHECK(plainDecimal && std::stoi(cidr) <= 32, "mask " + Show(mask) + " gave " + Show(cidr));
  const std::string expected = Reference(mask);
  FUZZ_CHECK(cidr == expected, "mask " + Show(mask) + " gave " + Show(cidr) + ", the reference " + Show(expected));
  return 0;
}
