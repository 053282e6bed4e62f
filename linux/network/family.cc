#include "linux/network/family.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "linux/network/interfaces_tag.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr std::string_view kSlot = "%s";
constexpr std::string_view kCyclingFormat = "ifconfig %s down;ifconfig %s up;ifconfig %s down;ifconfig %s up";
constexpr std::string_view kDecimalCharacters = "0123456789+-.eE";
constexpr size_t kEthernetAddressSize = 6;

}  // namespace

double ReadVersion(std::string_view ver) {
  // Only decimal notation counts: no blanks, no hexadecimal, no words for infinity or not-a-number.
  if (ver.empty() || ver.find_first_not_of(kDecimalCharacters) != std::string_view::npos) return 0;
  std::string_view digits = ver;
  if (digits[0] == '+') {  // the reader below takes a minus sign only
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return 0;
  }
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return 0;
  if (error == std::errc::result_out_of_range) {
    // A number too large or too small for a double still is one: it reads as the nearest one there is.
    return std::strtod(std::string(digits).c_str(), nullptr);
  }
  if (error != std::errc()) return 0;
  return value;
}

std::string Value(const IpInfo& ipInfo, const std::string& key) {
  auto it = ipInfo.find(key);
  return it == ipInfo.end() ? std::string() : it->second;
}

// Interface names come from the kernel, never from the record, so they go in as they are.
std::string FillNames(std::string_view format, const std::string& first, const std::string& second) {
  const std::string* names[] = {&first, &first, &second, &second};
  std::string text;
  for (const std::string* name : names) {
    size_t slot = format.find(kSlot);
    if (slot == std::string_view::npos) break;
    text += format.substr(0, slot);
    text += *name;
    format.remove_prefix(slot + kSlot.size());
  }
  text += format;
  return text;
}

bool HasSecondInterface(const IpInfo& ipInfo) {
  return !Value(ipInfo, "ip1").empty() && Value(ipInfo, "name1") != Value(ipInfo, "name");
}

std::vector<ConfiguredInterface> ConfiguredInterfaces(const IpInfo& ipInfo) {
  std::vector<ConfiguredInterface> configured = {{false, Value(ipInfo, "name")}};
  if (HasSecondInterface(ipInfo)) configured.push_back({true, Value(ipInfo, "name1")});
  return configured;
}

std::vector<std::string> Resolvers(const IpInfo& ipInfo) {
  std::vector<std::string> resolvers;
  for (const char* key : {"dns1", "dns2"}) {
    std::string server = Value(ipInfo, key);
    if (!server.empty()) resolvers.push_back(std::move(server));
  }
  return resolvers;
}

LinkMatch MatchLink(const std::vector<Interface>& interfaces, const IpInfo& ipInfo, bool second) {
  const std::string name = Value(ipInfo, second ? "name1" : "name");
  const std::string wanted = Value(ipInfo, second ? "mac1" : "mac");
  const Interface* match = MatchInterface(interfaces, wanted);
  LinkMatch link;
  if (match && match->name == name && match->hardwareAddress.size() == kEthernetAddressSize) {
    link.mac = MacText(match->hardwareAddress);
  }
  link.byName = !match || !MatchesByAddress(*match, wanted);
  return link;
}

std::vector<Interface> CurrentInterfaces() {
  std::vector<Interface> interfaces;
  if (!Sys().ListInterfaces(&interfaces)) interfaces.clear();
  return interfaces;
}

std::vector<std::string> RemoveOwnFiles(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours,
                                        const std::vector<std::string>& keep) {
  std::vector<std::string> names;
  std::vector<std::string> removed;
  if (!Sys().ListDirectory(folder, &names)) return removed;  // no folder: nothing of ours in it
  for (const std::string& name : names) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end() || !ours(name)) continue;
    if (Sys().Remove(folder + "/" + name)) removed.push_back(name);
  }
  return removed;
}

std::string CyclingCommand(const std::string& first, const std::string& second) {
  return FillNames(kCyclingFormat, first, second);
}

NetworkFiles::~NetworkFiles() {
  while (!files_.empty()) files_.pop_back();  // failures to close are of no consequence
}

WritableFile* NetworkFiles::Open(const std::string& path, OpenMode how, unsigned mode) {
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(path, how, mode);
  if (!file) return nullptr;
  files_.push_back(std::move(file));
  return files_.back().get();
}

// The whole text in one write: the file is complete on disk before any later command reads it. A
// failed write ends that file's text where it stopped.
void NetworkFiles::Write(const std::string& path, OpenMode how, unsigned mode, std::string_view text) {
  if (WritableFile* file = Open(path, how, mode)) file->Write(text);
}

}  // namespace dorvane
