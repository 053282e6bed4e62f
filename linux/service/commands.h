// Starting the init system's own programs and turning their outcome into the texts that the command
// line prints.
#ifndef DORVANE_LINUX_SERVICE_COMMANDS_H_
#define DORVANE_LINUX_SERVICE_COMMANDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/service/service.h"
#include "linux/service/unit_files.h"
#include "linux/system/system.h"

namespace dorvane {

// Upstart's control program, which other init systems may ship too.
inline constexpr const char* kInitctlPath = "/sbin/initctl";

// One of the init system's own programs with its arguments.
struct ManagerCommand {
  std::string program;
  std::vector<std::string> args;
};

// `text` in double quotes, with a backslash before each double quote and backslash, and control
// characters written as backslash escapes.
std::string QuoteText(std::string_view text);

// The lower-case name of a signal, such as "terminated"; "signal N" for one without a name.
std::string SignalName(int signal);

// Nothing when `program` ended with status 0, else why not.
ServiceError DescribeOutcome(const std::string& program, const ProgramResult& result);

// Starts the command's program directly, without a shell, with its standard streams on the null device,
// and waits for it.
ServiceError RunManagerCommand(const ManagerCommand& command);

// The standard output of `/sbin/initctl --version`, or nothing when the query failed.
std::optional<std::string> QueryInitctlVersion();

// The version in that output; nothing when the query failed or the output holds no version.
std::optional<UpstartVersion> QueryUpstartVersion();

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_COMMANDS_H_
