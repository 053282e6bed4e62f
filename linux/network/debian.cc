#include "linux/network/debian.h"

#include "linux/network/mask.h"
#include "linux/network/render.h"
#include "linux/system/text.h"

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
// Versions above this one configure through netplan.
constexpr double kLastInterfacesVersion = 17;

constexpr const char* kInterfacesTemplate =
    "auto lo\n"
    "iface lo inet loopback\n"
    "auto {{.name}}\n"
    "iface {{.name}} inet static\n"
    "address {{.ip}}\n"
    "netmask {{.mask}}\n"
    "gateway {{.gateway}}\n"
    "dns-nameservers {{.dns1}} {{.dns2}}\n"
    "auto {{.name1}}\n"
    "iface {{.name1}} inet static\n"
    "address {{.ip1}}\n"
    "netmask {{.mask1}}";

constexpr const char* kNetplanTemplate =
    "network:\n"
    "    renderer: networkd\n"
    "    ethernets:\n"
    "        {{.name}}:\n"
    "            dhcp4: false\n"
    "            addresses: [{{.ip}}/{{.mask}}]\n"
    "            gateway4: {{.gateway}}\n"
    "            nameservers:\n"
    "                addresses: [{{.dns1}}, {{.dns2}}]\n"
    "                search: []\n"
    "            optional: true\n"
    "        {{.name1}}:\n"
    "            addresses: [{{.ip1}}/{{.mask1}}]\n"
    "            optional: true\n"
    "    version: 2";

constexpr const char* kNameserver = "nameserver";
constexpr const char* kNetworkingCommands[] = {"/etc/init.d/networking restart", "/etc/init.d/networking stop",
                                               "/etc/init.d/networking start"};
constexpr const char* kRemoveNetplanFiles = "sudo rm -r /etc/netplan/*.yaml";
constexpr const char* kNetplanApplyCommands[] = {"sudo netplan apply;sudo service network-manager stop",
                                                 "sudo netplan apply"};

std::string NameserverLine(const std::string& address) {
  if (address.empty()) return std::string(kNameserver) + "\n";
  return std::string(kNameserver) + " " + address + "\n";
}

void ConfigureInterfaces(const IpInfo& ipInfo, NetworkFiles& files) {
  files.Write(kInterfacesPath, OpenMode::kTruncate, kInterfacesMode, RenderInterfaces(ipInfo));
  // Opening follows a link in the file's place, as a resolver managed elsewhere expects; closed at once.
  if (std::unique_ptr<WritableFile> resolv =
          Sys().OpenForWrite(kResolvConfPath, OpenMode::kTruncate, kResolvConfMode)) {
    resolv->Write(RenderResolvConf(ipInfo));
  }
  Sys().RunShell(CyclingCommand(Value(ipInfo, "name"), Value(ipInfo, "name1")));
  for (const char* command : kNetworkingCommands) Sys().RunShell(command);
}

void ConfigureNetplan(IpInfo& ipInfo, NetworkFiles& files) {
  Sys().RunShell(kRemoveNetplanFiles);
  WritableFile* netplan = files.Open(kNetplanPath, OpenMode::kTruncate, kNetplanMode);
  ipInfo["mask"] = MASK2CIDR(ipInfo["mask"]);
  ipInfo["mask1"] = MASK2CIDR(ipInfo["mask1"]);
  if (netplan) netplan->Write(RenderNetplan(ipInfo));  // complete before netplan reads it
  for (const char* command : kNetplanApplyCommands) Sys().RunShell(command);
  Sys().RunShell(CyclingCommand(Value(ipInfo, "name"), Value(ipInfo, "name1")));
}

}  // namespace

std::string RenderInterfaces(const IpInfo& ipInfo) { return RenderTemplate(kInterfacesTemplate, ipInfo); }

std::string RenderNetplan(const IpInfo& ipInfo) { return RenderTemplate(kNetplanTemplate, ipInfo); }

// The resolver takes the addresses as they stand: it is no template.
std::string RenderResolvConf(const IpInfo& ipInfo) {
  return NameserverLine(Value(ipInfo, "dns1")) + NameserverLine(Value(ipInfo, "dns2"));
}

void ConfigureDebian(IpInfo& ipInfo, const std::string& os_, const std::string& ver, NetworkFiles& files) {
  const std::string lowerOs = LowerCase(os_);
  if (lowerOs != kUbuntu && lowerOs != kDebian) return;
  if (ver.empty()) return;
  double version = ReadVersion(ver);
  if (version <= kLastInterfacesVersion || lowerOs == kDebian) ConfigureInterfaces(ipInfo, files);
  if (version > kLastInterfacesVersion) ConfigureNetplan(ipInfo, files);
}

}  // namespace dorvane
