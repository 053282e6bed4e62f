// Plain helpers on the paths the agent names; none of them touches the file system.
#ifndef DORVANE_LINUX_SYSTEM_PATHS_H_
#define DORVANE_LINUX_SYSTEM_PATHS_H_

#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// The search path a guest's services usually get; also taken when PATH is unset.
inline constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The paths a program's name stands for, in the order of `searchPath` (by default PATH, or the usual
// one when it is unset); an empty entry is the working directory. A name with a "/" is its own one path.
std::vector<std::string> SearchCandidates(const std::string& program, std::string_view searchPath);
std::vector<std::string> SearchCandidates(const std::string& program);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_PATHS_H_
