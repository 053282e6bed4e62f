/*
 * Hands the arguments after the program name to the tool, which collects its texts in memory, then
 * writes standard output before standard error and returns the tool's status.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/medium/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool color = dorvane::WantsColor(::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
  dorvane::ToolOutput output;
  int status = dorvane::RunMediumTool(args, color, &output);
  std::fwrite(output.out.data(), 1, output.out.size(), stdout);
  std::fwrite(output.err.data(), 1, output.err.size(), stderr);
  return status;
}
