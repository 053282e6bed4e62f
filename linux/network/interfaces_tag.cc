#include "linux/network/interfaces_tag.h"

#include <vector>

#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kDefaultName = "eth0";
constexpr int kMaxRepeats = 200;
constexpr int kEmptyListPause = 5;

// A freshly booted machine may list nothing yet: the first repeat comes at once, later ones after a pause.
std::vector<Interface> EnumerateWhenListed() {
  std::vector<Interface> interfaces = CurrentInterfaces();
  for (int repeat = 1; interfaces.empty() && repeat <= kMaxRepeats; ++repeat) {
    if (repeat > 1) Sys().Sleep(kEmptyListPause);
    interfaces = CurrentInterfaces();
  }
  return interfaces;
}

// The record's text as it is compared: its first line feed removed, letter case folded.
std::string Wanted(const std::string& name) {
  std::string wanted = name;
  size_t lineFeed = wanted.find('\n');
  if (lineFeed != std::string::npos) wanted.erase(lineFeed, 1);
  return FoldCase(wanted);
}

}  // namespace

// A failed enumeration counts as an empty list.
std::vector<Interface> CurrentInterfaces() {
  std::vector<Interface> interfaces;
  if (!Sys().ListInterfaces(&interfaces)) interfaces.clear();
  return interfaces;
}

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

const Interface* MatchInterface(const std::vector<Interface>& interfaces, const std::string& name) {
  const std::string foldedWanted = Wanted(name);
  // The first entry, normally the loopback link, is never a candidate.
  for (size_t i = 1; i < interfaces.size(); ++i) {
    const Interface& candidate = interfaces[i];
    if (FoldCase(MacText(candidate.hardwareAddress)) == foldedWanted) return &candidate;
    if (FoldCase(candidate.name) == foldedWanted) return &candidate;
  }
  return nullptr;
}

bool MatchesByAddress(const Interface& candidate, const std::string& name) {
  return FoldCase(MacText(candidate.hardwareAddress)) == Wanted(name);
}

LinkMatch MatchLink(const std::vector<Interface>& interfaces, const ConfiguredInterface& interface) {
  const Interface* match = MatchInterface(interfaces, interface.mac);
  LinkMatch link;
  if (match && match->name == interface.name && match->hardwareAddress.size() == kEthernetAddressSize) {
    link.mac = MacText(match->hardwareAddress);
  }
  link.byName = !match || !MatchesByAddress(*match, interface.mac);
  return link;
}

std::string InterfacesTag(const std::string& name) {
  std::vector<Interface> interfaces = EnumerateWhenListed();
  const Interface* match = MatchInterface(interfaces, name);
  return match ? match->name : kDefaultName;
}

}  // namespace dorvane
