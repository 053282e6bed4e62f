#include "linux/network/interfaces_tag.h"

#include <vector>

#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kDefaultName = "eth0";
constexpr int kMaxRepeats = 200;
constexpr int kEmptyListPause = 5;

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Kernel names and MAC texts are ASCII in practice; their letters are all that fold.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// A failed enumeration counts as an empty list.
std::vector<Interface> Enumerate() {
  std::vector<Interface> interfaces;
  if (!Sys().ListInterfaces(&interfaces)) interfaces.clear();
  return interfaces;
}

// A freshly booted machine may list nothing yet: the first repeat comes at once, later ones after a pause.
std::vector<Interface> EnumerateWhenListed() {
  std::vector<Interface> interfaces = Enumerate();
  for (int repeat = 1; interfaces.empty() && repeat <= kMaxRepeats; ++repeat) {
    if (repeat > 1) Sys().Sleep(kEmptyListPause);
    interfaces = Enumerate();
  }
  return interfaces;
}

}  // namespace

std::string MacText(std::string_view address) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : address) {
    if (!text.empty()) text += ':';
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

std::string InterfacesTag(const std::string& name) {
  std::string wanted = name;
  size_t lineFeed = wanted.find('\n');
  if (lineFeed != std::string::npos) wanted.erase(lineFeed, 1);

  std::vector<Interface> interfaces = EnumerateWhenListed();
  // The first entry, normally the loopback link, is never a candidate.
  for (size_t i = 1; i < interfaces.size(); ++i) {
    const Interface& candidate = interfaces[i];
    if (EqualFold(MacText(candidate.hardwareAddress), wanted)) return candidate.name;
    if (EqualFold(candidate.name, wanted)) return candidate.name;
  }
  return kDefaultName;
}

}  // namespace dorvane
