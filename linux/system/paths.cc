#include "linux/system/paths.h"

#include <cstdlib>

namespace dorvane {

std::vector<std::string> SearchCandidates(const std::string& program) {
  const char* env = std::getenv("PATH");
  return SearchCandidates(program, env ? env : kDefaultSearchPath);
}

std::vector<std::string> SearchCandidates(const std::string& program, std::string_view search) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  std::vector<std::string> paths;
  for (;;) {
    size_t end = search.find(':');
    std::string_view dir = search.substr(0, end);
    paths.push_back(std::string(dir.empty() ? "." : dir) + "/" + program);
    if (end == std::string_view::npos) return paths;
    search.remove_prefix(end + 1);
  }
}

}  // namespace dorvane
