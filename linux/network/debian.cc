#include "linux/network/debian.h"

#include <algorithm>
#include <string_view>

#include "linux/identity/distribution.h"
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

constexpr const char* kNetplanIndent = "            ";  // a key of an interface's block
constexpr const char* kNameserver = "nameserver";
constexpr const char* kNetworkingCommands[] = {"/etc/init.d/networking restart", "/etc/init.d/networking stop",
                                               "/etc/init.d/networking start"};
constexpr const char* kRemoveNetplanFiles = "sudo rm -r /etc/netplan/*.yaml";
constexpr const char* kNetplanApplyCommands[] = {"sudo netplan apply;sudo service network-manager stop",
                                                 "sudo netplan apply"};
constexpr std::string_view kSudoWord = "sudo ";
constexpr const char* kSudo = "sudo";

// Lines joined by line feeds, with none after the last; values are escaped as HTML text.
class Lines {
 public:
  void Add(const std::string& line) {
    if (!text_.empty()) text_ += '\n';
    text_ += line;
  }
  // `head` and the escaped `value`, only when the value is not empty: ifupdown and netplan reject
  // options without a value, and with them the whole file.
  void AddIfSet(const std::string& head, const std::string& value, const std::string& tail = "") {
    if (!value.empty()) Add(head + EscapeHtml(value) + tail);
  }
  const std::string& Text() const { return text_; }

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

void ConfigureInterfaces(const RecordInterfaces& interfaces, NetworkFiles& files) {
  files.Write(kInterfacesPath, OpenMode::kTruncate, kInterfacesMode, RenderInterfaces(interfaces));
  // Opening follows a link in the file's place, as a resolver managed elsewhere expects; closed at once.
  if (std::unique_ptr<WritableFile> resolv =
          Sys().OpenForWrite(kResolvConfPath, OpenMode::kTruncate, kResolvConfMode)) {
    resolv->Write(RenderResolvConf(interfaces.first()));
  }
  RunShell(CyclingCommand(interfaces.first().name, interfaces.secondName));
  for (const char* command : kNetworkingCommands) RunShell(command);
}

void ConfigureNetplan(const RecordInterfaces& interfaces, NetworkFiles& files) {
  RunShell(AsRoot(kRemoveNetplanFiles));
  WritableFile* netplan = files.Open(kNetplanPath, OpenMode::kTruncate, kNetplanMode);
  if (netplan) netplan->Write(RenderNetplan(interfaces));  // complete before netplan reads it
  for (const char* command : kNetplanApplyCommands) RunShell(AsRoot(command));
  RunShell(CyclingCommand(interfaces.first().name, interfaces.secondName));
}

std::string RenderInterfaces(const RecordInterfaces& interfaces) {
  const ConfiguredInterface& first = interfaces.first();
  const std::string name = EscapeHtml(first.name);
  Lines lines;
  for (const std::string& line : {std::string("auto lo"), std::string("iface lo inet loopback"), "auto " + name,
                                  "iface " + name + " inet static"}) {
    lines.Add(line);
  }
  lines.AddIfSet("address ", first.address);
  lines.AddIfSet("netmask ", first.netmask);
  lines.AddIfSet("gateway ", first.gateway);
  // One resolver keeps the line as it always was, with its blank; none leaves it out.
  if (!SetResolvers(first).empty()) {
    lines.Add("dns-nameservers " + EscapeHtml(first.resolvers[0]) + " " + EscapeHtml(first.resolvers[1]));
  }
  if (const ConfiguredInterface* second = interfaces.second()) {
    const std::string name1 = EscapeHtml(second->name);
    lines.Add("auto " + name1);
    lines.Add("iface " + name1 + " inet static");
    lines.Add("address " + EscapeHtml(second->address));
    lines.AddIfSet("netmask ", second->netmask);
  }
  return lines.Text();
}

// Addresses go with their prefix lengths.
std::string RenderNetplan(const RecordInterfaces& interfaces) {
  const ConfiguredInterface& first = interfaces.first();
  const std::string indent = kNetplanIndent;
  Lines lines;
  for (const std::string& line : {std::string("network:"), std::string("    renderer: networkd"),
                                  std::string("    ethernets:"), "        " + EscapeHtml(first.name) + ":",
                                  indent + "dhcp4: false"}) {
    lines.Add(line);
  }
  lines.AddIfSet(indent + "addresses: [", first.address, "/" + EscapeHtml(first.prefixLength) + "]");
  lines.AddIfSet(indent + "gateway4: ", first.gateway);
  const std::string resolvers = JoinResolvers(first, ", ");
  if (!resolvers.empty()) {
    lines.Add(indent + "nameservers:");
    lines.Add(indent + "    addresses: [" + EscapeHtml(resolvers) + "]");
    lines.Add(indent + "    search: []");
  }
  lines.Add(indent + "optional: true");
  if (const ConfiguredInterface* second = interfaces.second()) {
    lines.Add("        " + EscapeHtml(second->name) + ":");
    lines.Add(indent + "addresses: [" + EscapeHtml(second->address) + "/" + EscapeHtml(second->prefixLength) + "]");
    lines.Add(indent + "optional: true");
  }
  lines.Add("    version: 2");
  return lines.Text();
}

// The resolver takes the addresses as they stand: they are not escaped.
std::string RenderResolvConf(const ConfiguredInterface& first) {
  return NameserverLine(first.resolvers[0]) + NameserverLine(first.resolvers[1]);
}

bool ServesDebian(const std::string& os_, const std::string& ver) {
  const std::string lowerOs = LowerCase(os_);
  return (lowerOs == kUbuntu || lowerOs == kDebian) && !ver.empty();
}

void ConfigureDebian(IpInfo& ipInfo, const RecordInterfaces& interfaces, const std::string& os_,
                     const std::string& ver, NetworkFiles& files) {
  if (!ServesDebian(os_, ver)) return;
  const std::string lowerOs = LowerCase(os_);
  double version = ReadVersion(ver);
  bool interfacesFile = version <= kLastInterfacesVersion || lowerOs == kDebian;
  bool netplan = version > kLastInterfacesVersion;
  // An interfaces file that nothing reads configures nothing: a guest without ifupdown but with
  // netplan gets its network through netplan.
  if (interfacesFile && !netplan && !Sys().FindProgram(kIfup) && Sys().FindProgram(kNetplan)) {
    interfacesFile = false;
    netplan = true;
  }
  if (interfacesFile) ConfigureInterfaces(interfaces, files);
  if (netplan) {
    ipInfo["mask"] = MASK2CIDR(ipInfo["mask"]);
    ipInfo["mask1"] = MASK2CIDR(ipInfo["mask1"]);
    ConfigureNetplan(interfaces, files);
  }
}

}  // namespace dorvane
