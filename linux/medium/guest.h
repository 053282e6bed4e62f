// The guests that dorvane-medium can preview a record on without a disk image: a small file tree and
// the programs on the search path, as a fresh cloud image of each distribution has them.
#ifndef DORVANE_LINUX_MEDIUM_GUEST_H_
#define DORVANE_LINUX_MEDIUM_GUEST_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane {

struct GuestFile {
  std::string content;
  unsigned mode = 0644;
};

struct GuestTree {
  std::map<std::string, GuestFile> files;  // by absolute path
  std::set<std::string> directories;       // besides those that hold a file
  std::set<std::string> programs;          // names found on the search path
};

// "ubuntu:22.04", "centos:7", ...; nothing for a name that is not built in, or one whose image would run a
// network way the agent does not have.
std::optional<GuestTree> BuiltInGuest(const std::string& name);

// Every built-in name, in a stable order.
std::vector<std::string> BuiltInGuestNames();

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_GUEST_H_
