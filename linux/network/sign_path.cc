/*
 * Resolves a pattern with one Stat, or lists the folder before its first star and tries the names
 * in listing order until one path exists.
 */
#include "linux/network/sign_path.h"

#include <vector>

#include "linux/system/system.h"

namespace dorvane {

std::string FindSignPath(std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    const std::string path(pattern);
    return Sys().Stat(path) == PathStatus::kExists ? path : "";
  }
  const std::string folder(pattern.substr(0, star));
  std::vector<std::string> names;
  if (!Sys().ListDirectory(folder, &names)) return "";
  for (const std::string& name : names) {
    const std::string path = folder + name + std::string(pattern.substr(star + 1));
    if (Sys().Stat(path) == PathStatus::kExists) return path;
  }
  return "";
}

}  // namespace dorvane
