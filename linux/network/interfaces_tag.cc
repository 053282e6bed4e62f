#include "linux/network/interfaces_tag.h"

#include <vector>

#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kDefaultName = "eth0";
constexpr int kMaxRepeats = 200;
constexpr int kEmptyListPause = 5;

// The only characters beyond ASCII whose case folding reaches an ASCII letter.
constexpr std::string_view kLongS = "\xC5\xBF";           // U+017F, folds to s
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";  // U+212A, folds to k

// Case-folded for comparison. Kernel names and MAC texts are ASCII in practice, but the wanted text comes
// from the record, so the two characters above must meet the ASCII letters they fold to; any other
// character beyond ASCII matches only itself.
std::string Folded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  while (!text.empty()) {
    if (text.starts_with(kLongS)) {
      folded += 's';
      text.remove_prefix(kLongS.size());
    } else if (text.starts_with(kKelvinSign)) {
      folded += 'k';
      text.remove_prefix(kKelvinSign.size());
    } else {
      char c = text[0];
      folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      text.remove_prefix(1);
    }
  }
  return folded;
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

  const std::string foldedWanted = Folded(wanted);

  std::vector<Interface> interfaces = EnumerateWhenListed();
  // The first entry, normally the loopback link, is never a candidate.
  for (size_t i = 1; i < interfaces.size(); ++i) {
    const Interface& candidate = interfaces[i];
    if (Folded(MacText(candidate.hardwareAddress)) == foldedWanted) return candidate.name;
    if (Folded(candidate.name) == foldedWanted) return candidate.name;
  }
  return kDefaultName;
}

}  // namespace dorvane
