// The service files that registration writes, rendered from the service definition and the
// executable's path. Pure: nothing here touches the machine.
#ifndef DORVANE_LINUX_SERVICE_UNIT_FILES_H_
#define DORVANE_LINUX_SERVICE_UNIT_FILES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "linux/service/service.h"

namespace dorvane {

using UpstartVersion = std::array<int, 3>;

// Every space replaced by "\x20"; nothing else changes.
std::string EscapePath(std::string_view path);

// How Upstart's initctl begins the line with its version in `--version`, up to the version.
inline constexpr std::string_view kUpstartVersionLead = "initctl (upstart ";
// That lead without its blank: found anywhere in `initctl --version`, it tells Upstart's initctl apart.
inline constexpr std::string_view kUpstartMarker = kUpstartVersionLead.substr(0, kUpstartVersionLead.size() - 1);

// The version in the first `initctl \(upstart (\d+.\d+.\d+)\)` of `output` (the `.` there being any
// character but a line feed), split at points into three whole numbers; nothing when that fails.
std::optional<UpstartVersion> ParseUpstartVersion(std::string_view output);

std::string RenderSystemdUnit(const ServiceConfig& config, const std::string& executable);
// The kill stanza is left out for Upstart 0.6.5 and older, which do not know it.
std::string RenderUpstartJob(const ServiceConfig& config, const std::string& executable,
                             const std::optional<UpstartVersion>& version);
std::string RenderOpenRCScript(const ServiceConfig& config, const std::string& executable);
// The run script of runit's service folder.
std::string RenderRunitRun(const ServiceConfig& config, const std::string& executable);
std::string RenderSysVScript(const ServiceConfig& config, const std::string& executable);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_UNIT_FILES_H_
