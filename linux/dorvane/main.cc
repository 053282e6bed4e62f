#include <cstdio>
#include <string>

#include "linux/dorvane/command_line.h"
#include "linux/dorvane/program.h"
#include "linux/system/system.h"

int main(int argc, char** argv) {
  using namespace dorvane;
  std::string error;
  std::optional<Service> service = NewService(DorvaneService(), &error);
  if (!service) {
    std::printf("service New failed, err: %s\n\n", error.c_str());
    Sys().Exit(1);
  }

  if (argc > 1) {
    std::string output;
    int status = RunCommandWord(*service, argv[1], &output);
    std::fwrite(output.data(), 1, output.size(), stdout);
    Sys().Exit(status);
  }

  program callbacks;
  // The worker may still be mid-pass: end without running static destructors under it.
  Sys().Exit(Run(*service, callbacks) ? 1 : 0);
}
