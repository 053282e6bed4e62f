#include "linux/identity/password.h"

#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kPasswordTool = "chpasswd";

// The tool reads one account per line: a line feed would start a line for another account, and a NUL
// ends the line early in C-based readers.
bool FitsOneLine(const std::string& text) { return text.find_first_of(std::string("\n\0", 2)) == std::string::npos; }

}  // namespace

void SetPassword(const std::string& username, const std::string& password) {
  if (!FitsOneLine(password)) return;
  // Only on the tool's standard input: never in its arguments, the environment or a file.
  Sys().RunProgram({kPasswordTool, {}, username + ":" + password + "\n", false});
}

}  // namespace dorvane
