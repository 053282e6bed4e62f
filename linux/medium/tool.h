// The command line of dorvane-medium.
#ifndef DORVANE_LINUX_MEDIUM_TOOL_H_
#define DORVANE_LINUX_MEDIUM_TOOL_H_

#include <string>
#include <vector>

namespace dorvane {

struct ToolOutput {
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs one command word with its arguments (the program's name not included) and gives its exit
// status. Files are read and written through Sys(); `color` allows colours on standard output.
int RunMediumTool(const std::vector<std::string>& args, bool color, ToolOutput* output);

// Colours only for a person at a terminal who has not asked for none: standard output is a terminal
// and NO_COLOR (`noColor`, null when unset) is unset or empty.
bool WantsColor(bool outputIsTerminal, const char* noColor);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_TOOL_H_
