#include "linux/provisioning/base64.h"

#include <array>
#include <cstdint>

namespace dorvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// What each byte is to the decoder: a 6-bit value, or one of these classes.
constexpr int8_t kLineEnd = -1;
constexpr int8_t kPadClass = -2;
constexpr int8_t kInvalid = -3;

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  table['\r'] = kLineEnd;
  table['\n'] = kLineEnd;
  table[static_cast<unsigned char>(kPad)] = kPadClass;
  return table;
}

constexpr std::array<int8_t, 256> kTable = MakeTable();

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Sized for the longest result and cut to length at the end: bytes are stored, not appended.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  char* next = out.data();
  uint32_t group = 0;  // the data characters of the group being read, 6 bits each
  int inGroup = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // Fast path: whole groups of four data characters, as they stand between the line ends.
    while (inGroup == 0 && i + 4 <= text.size()) {
      int8_t a = kTable[static_cast<unsigned char>(text[i])];
      int8_t b = kTable[static_cast<unsigned char>(text[i + 1])];
      int8_t c = kTable[static_cast<unsigned char>(text[i + 2])];
      int8_t d = kTable[static_cast<unsigned char>(text[i + 3])];
      if ((a | b | c | d) < 0) break;  // a line end, a pad or a foreign byte: one at a time below
      uint32_t whole = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                       static_cast<uint32_t>(c) << 6 | static_cast<uint32_t>(d);
      next[0] = static_cast<char>(whole >> 16);
      next[1] = static_cast<char>(whole >> 8);
      next[2] = static_cast<char>(whole);
      next += 3;
      i += 4;
    }
    if (i == text.size()) break;
    int8_t value = kTable[static_cast<unsigned char>(text[i])];
    if (value >= 0) {
      group = group << 6 | static_cast<uint32_t>(value);
      if (++inGroup == 4) {
        next[0] = static_cast<char>(group >> 16);
        next[1] = static_cast<char>(group >> 8);
        next[2] = static_cast<char>(group);
        next += 3;
        group = 0;
        inGroup = 0;
      }
      continue;
    }
    if (value == kLineEnd) continue;
    if (value == kPadClass) break;
    return std::nullopt;  // a blank, a tab, "-", "_", a byte-order mark, NUL, ...
  }
  if (i == text.size()) {
    if (inGroup != 0) return std::nullopt;  // a last group without its pads
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
  }

  // At the first pad: only a group of two or three data characters may be filled up, with exactly the
  // pads it lacks, and nothing but line ends may follow.
  if (inGroup < 2) return std::nullopt;
  int padsNeeded = 4 - inGroup;
  int pads = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == kPad && pads < padsNeeded) {
      ++pads;
      continue;
    }
    return std::nullopt;
  }
  if (pads != padsNeeded) return std::nullopt;
  if (inGroup == 2) {
    *next++ = static_cast<char>(group >> 4);  // the low 4 bits are left over
  } else {
    *next++ = static_cast<char>(group >> 10);  // the low 2 bits are left over
    *next++ = static_cast<char>(group >> 2);
  }
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += kAlphabet[group >> 6 & 63];
    out += kAlphabet[group & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out += kAlphabet[group >> 18 & 63];
  out += kAlphabet[group >> 12 & 63];
  out += rest == 2 ? kAlphabet[group >> 6 & 63] : kPad;
  out += kPad;
  return out;
}

}  // namespace dorvane
