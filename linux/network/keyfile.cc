#include "linux/network/keyfile.h"

#include <uuid/uuid.h>

#include <cctype>
#include <vector>

#include "linux/network/mask.h"

namespace dorvane {
namespace {

constexpr const char* kIdPrefix = "dorvane-";
// Every connection id is named within this namespace of the agent's own.
constexpr const char* kUuidNamespace = "9c271867-0e19-4d2c-8185-1f984e7fa906";
// NetworkManager's own profiles have priority 0 and another provisioning agent's, which templates often
// keep, 120: the agent's win over both when they could take the same interface. Below the highest, 999,
// an administrator's profile can still win over ours.
constexpr const char* kAutoconnectPriority = "200";
constexpr const char* kNoPrefix = "0";

// The keys within each group stand in the order NetworkManager writes them, so a file it reads and
// writes back comes out the same.
std::string Render(const std::string& name, const std::string& mac, const std::string& address,
                   const std::string& gateway, const std::vector<std::string>& dns, bool second) {
  const std::string id = ConnectionId(name);
  std::string text = "[connection]\nid=" + id + "\nuuid=" + ConnectionUuid(id) +
                     "\ntype=ethernet\nautoconnect-priority=" + kAutoconnectPriority + "\n";
  if (mac.empty()) text += "interface-name=" + name + "\n";
  text += "\n[ethernet]\n";
  if (!mac.empty()) text += "mac-address=" + mac + "\n";
  text += "\n[ipv4]\naddress1=" + address;
  if (!gateway.empty()) text += "," + gateway;
  text += "\n";
  if (!second) {
    if (!dns.empty()) {
      text += "dns=";
      for (const std::string& server : dns) text += server + ";";
      text += "\n";
    }
    text += "ignore-auto-dns=true\n";
  }
  text += "method=manual\n";
  if (second) text += "never-default=true\n";
  // As IPV6INIT=no in an ifcfg file: NetworkManager leaves IPv6 alone.
  text += "\n[ipv6]\nmethod=ignore\n\n[proxy]\n";
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ConnectionId(const std::string& name) { return kIdPrefix + name; }

std::string ConnectionUuid(const std::string& id) {
  uuid_t space;
  uuid_t uuid;
  uuid_parse(kUuidNamespace, space);
  uuid_generate_sha1(uuid, space, id.data(), id.size());
  char text[37];
  uuid_unparse_lower(uuid, text);
  return text;
}

std::optional<std::string> RenderKeyfile(const ConfiguredInterface& interface, const std::string& mac) {
  if (!IsPlainIpv4(interface.address) || !IsPlainIpv4(interface.netmask)) return std::nullopt;
  if (interface.prefixLength == kNoPrefix) return std::nullopt;  // not a netmask at all
  if (!interface.gateway.empty() && !IsPlainIpv4(interface.gateway)) return std::nullopt;
  const std::vector<std::string> dns = SetResolvers(interface);
  for (const std::string& server : dns) {
    if (!IsPlainIpv4(server)) return std::nullopt;
  }
  return Render(interface.name, UpperCase(mac), interface.address + "/" + interface.prefixLength,
                interface.gateway, dns, interface.second);
}

}  // namespace dorvane
