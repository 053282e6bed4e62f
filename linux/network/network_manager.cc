#include "linux/network/network_manager.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/interfaces_tag.h"
#include "linux/network/keyfile.h"
#include "linux/network/network_files.h"

namespace dorvane {
namespace {

constexpr const char* kNmcli = "nmcli";
constexpr const char* kKeyfileDirectory = "/etc/NetworkManager/system-connections";
constexpr std::string_view kKeyfileSuffix = ".nmconnection";
// NetworkManager refuses keyfiles that others can read or write.
constexpr unsigned kKeyfileMode = 0600;
// A link without carrier must not hold the pass for NetworkManager's own 90 s.
constexpr const char* kActivationWait = "30";

void RunNmcli(std::vector<std::string> args) { RunDirect(kNmcli, std::move(args)); }

std::string KeyfileName(const std::string& id) { return id + std::string(kKeyfileSuffix); }

std::string KeyfilePath(const std::string& id) { return std::string(kKeyfileDirectory) + "/" + KeyfileName(id); }

}  // namespace

// Each connection matches its interface by the hardware address the system reports for it, by its name
// when the record's text matched no interface. The agent's keyfiles of interfaces this record no
// longer configures go first; loading a path whose file is gone has NetworkManager forget its profile.
void ConfigureNetworkManager(const RecordInterfaces& interfaces, NetworkFiles& /*files*/) {
  struct Keyfile {
    std::string id;
    std::string text;
  };
  const std::vector<Interface> links = CurrentInterfaces();
  std::vector<Keyfile> keyfiles;
  for (const ConfiguredInterface& interface : interfaces.configured) {
    const LinkMatch link = MatchLink(links, interface);
    std::optional<std::string> text = RenderKeyfile(interface, link.mac);
    if (!text) continue;  // a value NetworkManager would silently drop
    keyfiles.push_back({ConnectionId(interface.name), *text});
  }
  // A keyfile this record does not write, an interface's whose value NetworkManager cannot take
  // included, would keep configuring the earlier record's address at every start.
  std::vector<std::string> keep;
  for (const Keyfile& keyfile : keyfiles) keep.push_back(KeyfileName(keyfile.id));
  const std::vector<std::string> removed = RemoveOwnFiles(
      kKeyfileDirectory,
      [](const std::string& name) { return name.starts_with(ConnectionId("")) && name.ends_with(kKeyfileSuffix); },
      keep);

  std::vector<std::string> paths;
  std::vector<std::string> ids;
  for (const Keyfile& keyfile : keyfiles) {
    const std::string path = KeyfilePath(keyfile.id);
    if (!Sys().InstallFile(path, keyfile.text, kKeyfileMode)) continue;
    paths.push_back(path);
    ids.push_back(keyfile.id);
  }
  for (const std::string& name : removed) RunNmcli({"connection", "load", std::string(kKeyfileDirectory) + "/" + name});
  for (const std::string& path : paths) RunNmcli({"connection", "load", path});
  for (const std::string& id : ids) RunNmcli({"--wait", kActivationWait, "connection", "up", "id", id});
}

}  // namespace dorvane
