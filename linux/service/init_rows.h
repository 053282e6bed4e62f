// The init systems the agent knows, one row each: how it tells that one runs the machine or that an
// image being built boots with it, and what registration does there. Every part of the agent that
// depends on the init system asks these rows.
#ifndef DORVANE_LINUX_SERVICE_INIT_ROWS_H_
#define DORVANE_LINUX_SERVICE_INIT_ROWS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linux/service/commands.h"
#include "linux/service/recognition.h"
#include "linux/service/service.h"

namespace dorvane {

// When install makes a script executable: OpenRC's before its content is written, System V's after.
enum class ScriptMode { kNone, kBeforeContent, kAfterContent };

// What registration does on one init system, for one service.
struct Registration {
  std::string path;
  unsigned creationMode;
  ScriptMode scriptMode = ScriptMode::kNone;
  std::string (*render)(const ServiceConfig& config, const std::string& executable);
  bool runLevelLinks = false;
  // runit: the folder that holds the file, made before it; uninstall removes it with all it holds.
  std::string folder = {};
  // The link that enables the service, made after the file is complete and removed first at uninstall
  // (one already gone is passed over); it leads to `enableTarget`. `makeLinkFolder`: the folder of the
  // link is made where it is missing, as systemctl makes a target's wants folder.
  std::string enableLink = {};
  std::string enableTarget = {};
  bool makeLinkFolder = false;
  std::vector<ManagerCommand> install = {};          // after the file is written
  std::vector<ManagerCommand> uninstallFirst = {};   // before anything else; its outcome is ignored
  std::vector<ManagerCommand> uninstallBefore = {};  // before the file is removed: a failure keeps it
  std::vector<ManagerCommand> uninstallAfter = {};   // after the file is removed
  ManagerCommand start;  // an empty program: nothing can start it here
  // What must be there before `start` can succeed, waited for a few seconds; empty: nothing.
  std::string startWaitsFor = {};
  ManagerCommand stop;
};

struct InitRow {
  InitSystem init;
  std::string_view name;  // as the agent's users read it
  std::string_view key;   // one lower-case word, as scripts and the package checks name it
  // Process 1's name while this init system runs; `nameTells`: that name alone tells it, as "init",
  // shared by System V init, Upstart and BusyBox, does not.
  std::string_view processName;
  bool nameTells = false;
  // A path that exists only while it runs; empty: none.
  std::string_view runningPath = {};
  // The file name that the image's /sbin/init leads to when the image boots with it; empty: none of
  // its own.
  std::string_view initProgram = {};
  // Its signs that hold in an image as well as on a running guest; nullptr: none.
  bool (*installed)() = nullptr;
  // Where it enables a guest's service by a link named after the service (a "*" stands for any
  // folder), and how it restarts a service it enables, given that link; nullptr where the agent never
  // restarts a guest's service through it (systemd restarts those enabled by no link of these).
  std::vector<std::string_view> enablingFolders = {};
  ManagerCommand (*restart)(const std::string& service, const std::string& link) = nullptr;
  // What registration does where it runs (`running`) or in an image being built that boots with it.
  Registration (*registration)(const ServiceConfig& config, bool running);
};

// In the order recognition tries them; System V init, which always holds, last.
std::span<const InitRow> InitRows();
const InitRow& RowOf(InitSystem init);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_INIT_ROWS_H_
