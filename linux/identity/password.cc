#include "linux/identity/password.h"

#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kPasswordTool = "chpasswd";

}  // namespace

// The tool reads one account per line: a line feed would start a line for another account, and a NUL
// ends the line early in C-based readers.
bool IsSettablePassword(const std::string& password) {
  return password.find_first_of(std::string("\n\0", 2)) == std::string::npos;
}

void SetPassword(const std::string& username, const std::string& password) {
  if (!IsSettablePassword(password)) return;
  // Only on the tool's standard input: never in its arguments, the environment or a file.
  Sys().RunProgram({kPasswordTool, {}, username + ":" + password + "\n", false});
}

}  // namespace dorvane
