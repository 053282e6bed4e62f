#ifndef DORVANE_LINUX_IDENTITY_HOSTNAME_H_
#define DORVANE_LINUX_IDENTITY_HOSTNAME_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Renames the machine in its host-name files and sets the running host name; absorbs every failure.
void SetHostName(const std::string& os_, const std::string& newHostName);

// The longest host name the machine carries, in bytes.
inline constexpr size_t kMaxHostName = 64;

// A byte a host name may hold: a letter, a digit, a hyphen, an underscore or a dot.
bool IsHostNameCharacter(char c);

// Why `name` is no name the machine can carry in its files and as its running name (that is 1 to 64
// letters, digits, hyphens, underscores and dots, neither a hyphen nor a dot first), for people, the
// offending byte as it stands; nothing when it is one.
std::optional<std::string> HostNameFault(std::string_view name);

inline bool IsHostName(std::string_view name) { return !HostNameFault(name); }

// `text` with every whole occurrence of `oldName` replaced by `newName`, left to right. An occurrence
// joined on either side to a letter, a digit or a hyphen is part of another name and stays.
std::string ReplaceWholeName(std::string_view text, std::string_view oldName, std::string_view newName);

// The text of /etc/hosts with `name` resolving to the machine: unchanged where a line names it already
// (in any letter case, as the resolver compares names); otherwise the line for 127.0.1.1 names it alone,
// and where there is no such line, one is added after the first lines that name localhost, or at the end.
std::string NameInHosts(std::string_view hosts, std::string_view name);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_HOSTNAME_H_
