// The network stacks of guests that neither family serves: one row per way, with the signs a guest
// shows when it runs that way and the step that configures the network through it. Adding a way is
// adding a row and its renderer, which takes the record's interfaces as RecordInterfaces gives them.
#ifndef DORVANE_LINUX_NETWORK_STACK_H_
#define DORVANE_LINUX_NETWORK_STACK_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// What a guest shows when it runs a way. Every sign given must hold.
struct WaySigns {
  const char* program = nullptr;  // on the search path
  const char* folder = nullptr;   // a folder
  // At least one of these paths exists (a "*" in one stands for any name in its folder; a link counts
  // only where it leads to something), or the unit `wantedUnit` is wanted by some target (a link to it
  // in a "*.wants" folder of /etc/systemd/system that leads to a unit); no condition when both are left
  // empty.
  std::vector<const char*> anyOf = {};
  const char* wantedUnit = nullptr;
};

// A step of a way: every one takes the record's interfaces and the files that stay open until SetIp
// returns, whether it needs them or not.
using NetworkStep = void (*)(const RecordInterfaces& interfaces, NetworkFiles& files);

struct NetworkWay {
  const char* name = nullptr;
  WaySigns signs;
  // Shell scripts source its files as root, so a value a shell would act on must never reach them (the
  // network step's gate holds for every way; these are why it must).
  bool sourcedByShell = false;
  std::vector<const char*> programs = {};  // the stack's own programs its step starts, besides signs.program
  std::vector<NetworkStep> steps = {};  // run in this order
};

// Every way, in the order they are probed.
std::span<const NetworkWay> NetworkWays();

// The way named `name`; nothing for a name no way has.
const NetworkWay* FindNetworkWay(std::string_view name);

// The way a guest runs: the first whose signs it shows, with those signs as people read them
// ("wicked on the search path", "/etc/sysconfig/network a folder"). No way when it shows none.
struct WayChoice {
  const NetworkWay* way = nullptr;
  std::vector<std::string> seen;
};
WayChoice ProbeNetworkWay();

// "wicked", ...; "none" for no way.
std::string_view NetworkWayName(const NetworkWay* way);

// The way's steps, in order (nothing for no way). SetIp lets the record's values through its gate first.
void ConfigureNetworkWay(const NetworkWay* way, const RecordInterfaces& interfaces, NetworkFiles& files);

// One path or program for each of the way's signs, for guests built to run it (the previews' and the
// tests'): the program, the folder, the unit as wanted by multi-user.target or else the first of anyOf.
struct WayDress {
  std::vector<std::string> programs;
  std::vector<std::string> folders;
  std::vector<std::string> files;
};
WayDress DressFor(const NetworkWay& way);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_STACK_H_
