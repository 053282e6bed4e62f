#include "linux/system/test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace dorvane {

ProgramResult Exited(int status, std::string output) {
  ProgramResult result;
  result.started = true;
  result.exitStatus = status;
  result.output = std::move(output);
  return result;
}

std::optional<std::string> FixtureText(const std::string& name) {
  std::ifstream in(std::string(DORVANE_RELEASE_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> EntryNames(const std::string& hostDir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(hostDir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dorvane
