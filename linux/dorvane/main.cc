#include <malloc.h>

#include <cstdio>
#include <string>

#include "linux/dorvane/command_line.h"
#include "linux/dorvane/program.h"
#include "linux/system/system.h"

int main(int argc, char** argv) {
  using namespace dorvane;
  // One heap for both threads: the worker's own arena would reserve 64 MiB of address space and map it
  // in piece by piece on its first pass, for a thread that never allocates at the same time as another.
  mallopt(M_ARENA_MAX, 1);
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
