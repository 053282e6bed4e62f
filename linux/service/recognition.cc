#include "linux/service/recognition.h"

#include <string>

#include "linux/service/init_rows.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kInitComm = "/proc/1/comm";
constexpr std::string_view kCommTrim = " \r\n";
// What the kernel starts at boot; in an image, a link to the init system's own program, or that
// program itself.
constexpr const char* kInitProgram = "/sbin/init";

// Process 1's name without the blanks and line ends around it; empty when it cannot be read.
std::string InitProcessName() {
  std::string comm;
  if (!Sys().ReadFile(kInitComm, &comm)) return "";
  size_t first = comm.find_first_not_of(kCommTrim);
  if (first == std::string::npos) return "";
  return comm.substr(first, comm.find_last_not_of(kCommTrim) - first + 1);
}

bool RunningPathExists(const InitRow& row) {
  return !row.runningPath.empty() && Sys().Stat(std::string(row.runningPath)) == PathStatus::kExists;
}

// The row's signs in their order: that it runs, then what it has installed.
bool Holds(const InitRow& row, const std::string& processName) {
  if (RunningPathExists(row)) return true;
  if (row.nameTells && processName == row.processName) return true;
  return row.installed && row.installed();
}

bool AnyInitRuns(const std::string& processName) {
  for (const InitRow& row : InitRows()) {
    if (!processName.empty() && processName == row.processName) return true;
    if (RunningPathExists(row)) return true;
  }
  return false;
}

// The row whose own program the image's /sbin/init leads to.
const InitRow* BootedByImage() {
  const std::string target = Sys().ResolvePath(kInitProgram);
  const std::string_view file = std::string_view(target).substr(target.rfind('/') + 1);
  if (file.empty()) return nullptr;
  for (const InitRow& row : InitRows()) {
    if (row.initProgram == file) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view InitSystemName(InitSystem init) { return RowOf(init).name; }

RecognizedInit RecognizeInit() {
  const std::string processName = InitProcessName();
  const bool running = AnyInitRuns(processName);
  if (!running) {
    if (const InitRow* row = BootedByImage()) return {row->init, false};
  }
  for (const InitRow& row : InitRows()) {
    if (Holds(row, processName)) return {row.init, running};
  }
  return {InitSystem::kSysV, running};
}

InitSystem RecognizeInitSystem() { return RecognizeInit().init; }

}  // namespace dorvane
