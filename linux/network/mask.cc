/*
 * Two separate readings of dotted text. MASK2CIDR is lenient: it splits the mask, cuts each part
 * to a byte and counts the leading ones, so badly written parts still give a number. IsPlainIpv4
 * is strict and only accepts or refuses. A "0" from MASK2CIDR means either the zero mask or no
 * mask, which a caller cannot tell apart.
 */
#include "linux/network/mask.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr size_t kMaskBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr uint8_t kFullByte = 0xff;
constexpr size_t kIpv4Parts = 4;
constexpr int kLargestPart = 255;

// A signed decimal integer, clamped to the 64-bit range; 0 for anything else (blanks, other bases, empty).
int64_t ReadPart(std::string_view part) {
  bool negative = false;
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
    negative = part[0] == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  // Accumulated as a negative number, whose range reaches one further than the positive one.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool saturated = false;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    // The loop runs on after clamping, because a later character that is no digit still makes the
    // whole part 0.
    if (saturated) continue;
    // Tests before multiplying, since signed overflow is undefined. Division rounds towards zero,
    // so -922337203685477580 still takes an 8, giving the minimum exactly, but a 9 saturates.
    if (value < (kMin + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (negative) return saturated ? kMin : value;
  // The minimum has no positive counterpart, so negating it would overflow.
  if (saturated || value == kMin) return std::numeric_limits<int64_t>::max();
  return -value;
}

// The first four parts between points; nothing when there are fewer.
bool SplitMask(std::string_view mask, std::array<std::string_view, kMaskBytes>* parts) {
  for (size_t i = 0; i < kMaskBytes; ++i) {
    size_t point = mask.find('.');
    (*parts)[i] = mask.substr(0, point);
    if (point == std::string_view::npos) return i + 1 == kMaskBytes;
    mask.remove_prefix(point + 1);
  }
  return true;
}

int LeadingOnes(uint8_t byte) {
  int ones = 0;
  while (ones < kBitsPerByte && (byte & (0x80 >> ones))) ++ones;
  return ones;
}

int PrefixLength(const std::array<uint8_t, kMaskBytes>& bytes) {
  int length = 0;
  size_t i = 0;
  while (i < kMaskBytes && bytes[i] == kFullByte) {
    length += kBitsPerByte;
    ++i;
  }
  if (i == kMaskBytes) return length;
  int ones = LeadingOnes(bytes[i]);
  // The cast drops the ones shifted out: 254 has seven and leaves 0, while 253 has six and leaves
  // 0x40, so it is refused.
  if (static_cast<uint8_t>(bytes[i] << ones) != 0) return 0;  // a one after a zero
  for (size_t later = i + 1; later < kMaskBytes; ++later) {
    if (bytes[later] != 0) return 0;
  }
  return length + ones;
}

}  // namespace

bool IsPlainIpv4(std::string_view text) {
  size_t parts = 0;
  while (true) {
    size_t end = text.find('.');
    std::string_view part = text.substr(0, end);
    // At most three digits also keeps value within 999, so it cannot overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > kLargestPart) return false;
    ++parts;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts == kIpv4Parts;
}

std::string MASK2CIDR(const std::string& mask) {
  std::array<std::string_view, kMaskBytes> parts;
  if (!SplitMask(mask, &parts)) return "0";
  std::array<uint8_t, kMaskBytes> bytes;
  for (size_t i = 0; i < kMaskBytes; ++i) bytes[i] = static_cast<uint8_t>(ReadPart(parts[i]));  // low 8 bits
  return std::to_string(PrefixLength(bytes));
}

}  // namespace dorvane
