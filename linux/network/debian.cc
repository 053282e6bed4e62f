#include "linux/network/debian.h"

#include <algorithm>
#include <string_view>

#include "linux/network/mask.h"
#include "linux/network/render.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kInterfacesPath = "/etc/network/interfaces";
constexpr unsigned kInterfacesMode = 0644;
constexpr const char* kResolvConfPath = "/etc/resolv.conf";
constexpr unsigned kResolvConfMode = 0666;
constexpr const char* kNetplanPath = "/etc/netplan/50-cloud-init.yaml";
constexpr unsigned kNetplanMode = 0666;

constexpr const char* kUbuntu = "ubuntu";
constexpr const char* kDebian = "debian";
constexpr const char* kIfup = "ifup";
constexpr const char* kNetplan = "netplan";
// Versions above this one configure through netplan.
constexpr double kLastInterfacesVersion = 17;

// Template lines; a line whose value would be empty is left out, since ifupdown and netplan reject
// options without a value (and with them the whole file).
constexpr const char* kInterfacesHead[] = {"auto lo", "iface lo inet loopback", "auto {{.name}}",
                                           "iface {{.name}} inet static"};
constexpr const char* kInterfacesDns = "dns-nameservers {{.dns1}} {{.dns2}}";
constexpr const char* kInterfacesSecond[] = {"auto {{.name1}}", "iface {{.name1}} inet static", "address {{.ip1}}"};

constexpr const char* kNetplanHead[] = {"network:", "    renderer: networkd", "    ethernets:", "        {{.name}}:",
                                        "            dhcp4: false"};
constexpr const char* kNetplanAddress = "            addresses: [{{.ip}}/{{.mask}}]";
constexpr const char* kNetplanGateway = "            gateway4: {{.gateway}}";
// The resolvers that are set, in order, joined by ", " under a key of their own.
constexpr const char* kResolversKey = "resolvers";
constexpr const char* kNetplanNameservers[] = {"            nameservers:", "                addresses: [{{.resolvers}}]",
                                               "                search: []"};
constexpr const char* kNetplanOptional = "            optional: true";
constexpr const char* kNetplanSecond[] = {"        {{.name1}}:", "            addresses: [{{.ip1}}/{{.mask1}}]",
                                          kNetplanOptional};
constexpr const char* kNetplanTail = "    version: 2";

constexpr const char* kNameserver = "nameserver";
constexpr const char* kNetworkingCommands[] = {"/etc/init.d/networking restart", "/etc/init.d/networking stop",
                                               "/etc/init.d/networking start"};
constexpr const char* kRemoveNetplanFiles = "sudo rm -r /etc/netplan/*.yaml";
constexpr const char* kNetplanApplyCommands[] = {"sudo netplan apply;sudo service network-manager stop",
                                                 "sudo netplan apply"};
constexpr std::string_view kSudoWord = "sudo ";
constexpr const char* kSudo = "sudo";

// Lines joined by line feeds, with none after the last.
class Lines {
 public:
  template <size_t N>
  void Add(const char* const (&lines)[N]) {
    for (const char* line : lines) Add(line);
  }
  void Add(const char* line) {
    if (!text_.empty()) text_ += '\n';
    text_ += line;
  }
  // Only when the map's value for `key` is not empty.
  void AddIfSet(const IpInfo& ipInfo, const std::string& key, const char* line) {
    if (!Value(ipInfo, key).empty()) Add(line);
  }
  std::string Render(const IpInfo& ipInfo) const { return RenderTemplate(text_, ipInfo); }

 private:
  std::string text_;
};

// The agent is root: where the guest has no sudo, each command of its own text runs without the word
// rather than not at all.
std::string AsRoot(std::string_view text) {
  if (Sys().FindProgram(kSudo)) return std::string(text);
  std::string result;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find(';', start), text.size());
    std::string_view command = text.substr(start, end - start);
    if (command.starts_with(kSudoWord)) command.remove_prefix(kSudoWord.size());
    result.append(command);
    if (end < text.size()) result += ';';
    start = end + 1;
  }
  return result;
}

std::string NameserverLine(const std::string& address) {
  if (address.empty()) return std::string(kNameserver) + "\n";
  return std::string(kNameserver) + " " + address + "\n";
}

}  // namespace

void ConfigureInterfaces(const IpInfo& ipInfo, NetworkFiles& files) {
  files.Write(kInterfacesPath, OpenMode::kTruncate, kInterfacesMode, RenderInterfaces(ipInfo));
  // Opening follows a link in the file's place, as a resolver managed elsewhere expects; closed at once.
  if (std::unique_ptr<WritableFile> resolv =
          Sys().OpenForWrite(kResolvConfPath, OpenMode::kTruncate, kResolvConfMode)) {
    resolv->Write(RenderResolvConf(ipInfo));
  }
  RunShell(CyclingCommand(Value(ipInfo, "name"), Value(ipInfo, "name1")));
  for (const char* command : kNetworkingCommands) RunShell(command);
}

void ConfigureNetplan(IpInfo& ipInfo, NetworkFiles& files) {
  RunShell(AsRoot(kRemoveNetplanFiles));
  WritableFile* netplan = files.Open(kNetplanPath, OpenMode::kTruncate, kNetplanMode);
  ipInfo["mask"] = MASK2CIDR(ipInfo["mask"]);
  ipInfo["mask1"] = MASK2CIDR(ipInfo["mask1"]);
  if (netplan) netplan->Write(RenderNetplan(ipInfo));  // complete before netplan reads it
  for (const char* command : kNetplanApplyCommands) RunShell(AsRoot(command));
  RunShell(CyclingCommand(Value(ipInfo, "name"), Value(ipInfo, "name1")));
}

std::string RenderInterfaces(const IpInfo& ipInfo) {
  Lines lines;
  lines.Add(kInterfacesHead);
  lines.AddIfSet(ipInfo, "ip", "address {{.ip}}");
  lines.AddIfSet(ipInfo, "mask", "netmask {{.mask}}");
  lines.AddIfSet(ipInfo, "gateway", "gateway {{.gateway}}");
  // One resolver keeps the line as it always was; none leaves it out.
  if (!Resolvers(ipInfo).empty()) lines.Add(kInterfacesDns);
  if (HasSecondInterface(ipInfo)) {
    lines.Add(kInterfacesSecond);
    lines.AddIfSet(ipInfo, "mask1", "netmask {{.mask1}}");
  }
  return lines.Render(ipInfo);
}

std::string RenderNetplan(const IpInfo& ipInfo) {
  IpInfo values = ipInfo;
  std::string resolvers;
  for (const std::string& server : Resolvers(ipInfo)) {
    if (!resolvers.empty()) resolvers += ", ";
    resolvers += server;
  }
  values[kResolversKey] = resolvers;

  Lines lines;
  lines.Add(kNetplanHead);
  lines.AddIfSet(values, "ip", kNetplanAddress);
  lines.AddIfSet(values, "gateway", kNetplanGateway);
  if (!resolvers.empty()) lines.Add(kNetplanNameservers);
  lines.Add(kNetplanOptional);
  if (HasSecondInterface(values)) lines.Add(kNetplanSecond);
  lines.Add(kNetplanTail);
  return lines.Render(values);
}

// The resolver takes the addresses as they stand: it is no template.
std::string RenderResolvConf(const IpInfo& ipInfo) {
  return NameserverLine(Value(ipInfo, "dns1")) + NameserverLine(Value(ipInfo, "dns2"));
}

bool ServesDebian(const std::string& os_, const std::string& ver) {
  const std::string lowerOs = LowerCase(os_);
  return (lowerOs == kUbuntu || lowerOs == kDebian) && !ver.empty();
}

void ConfigureDebian(IpInfo& ipInfo, const std::string& os_, const std::string& ver, NetworkFiles& files) {
  if (!ServesDebian(os_, ver)) return;
  const std::string lowerOs = LowerCase(os_);
  double version = ReadVersion(ver);
  bool interfaces = version <= kLastInterfacesVersion || lowerOs == kDebian;
  bool netplan = version > kLastInterfacesVersion;
  // An interfaces file that nothing reads configures nothing: a guest without ifupdown but with
  // netplan gets its network through netplan.
  if (interfaces && !netplan && !Sys().FindProgram(kIfup) && Sys().FindProgram(kNetplan)) {
    interfaces = false;
    netplan = true;
  }
  if (interfaces) ConfigureInterfaces(ipInfo, files);
  if (netplan) ConfigureNetplan(ipInfo, files);
}

}  // namespace dorvane
