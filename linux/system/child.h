// Starting a program and waiting for its end.
//
// Each program the agent starts costs it more kernel work than all of its own code in a pass does. The
// usual way (posix_spawnp) suspends the caller until the child has replaced itself with the program,
// then again until it ends: two rounds through the scheduler per program. On x86-64 the child is
// instead started on a stack of its own in the agent's memory and the caller goes straight on, so it
// sleeps once per program. Such a child must not touch anything the caller may be using; it calls the
// kernel directly (no C library call, not even errno) and reports a failed start through a field the
// caller reads only once the child has ended.
#ifndef DORVANE_LINUX_SYSTEM_CHILD_H_
#define DORVANE_LINUX_SYSTEM_CHILD_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "linux/system/system.h"

namespace dorvane {

enum class StartWay {
  kSharedMemory,  // the cheap way, where the machine has it; posix_spawnp elsewhere
  kSpawn,         // posix_spawnp
};

// The search path a guest's services usually get; also taken when PATH is unset.
inline constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The paths a program's name stands for, in the order of `searchPath` (by default PATH, or the usual
// one when it is unset); an empty entry is the working directory. A name with a "/" is its own one path.
std::vector<std::string> SearchCandidates(const std::string& program, std::string_view searchPath);
std::vector<std::string> SearchCandidates(const std::string& program);

// One started program. Stays where it is until it has been waited for: the child may be using it.
class Child {
 public:
  explicit Child(StartWay way) : way_(way) {}
  ~Child();  // waits for a program still running: it may still be using this
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the program with `input` and `output` as its standard input and output (-1: the null
  // device), standard error on the null device, no signal blocked and the default reaction to those the
  // agent changes. 0, or the system's error number. A program that is not found or cannot be run may
  // instead be reported by Wait.
  int Start(const ProgramCall& call, int input, int output);

  // Waits for the program's end and records how it ended. A program that could not be run after all
  // leaves `started` false with the reason in `error`.
  void Wait(ProgramResult* result);

  // What the child needs, prepared beforehand so that it allocates nothing.
  // The child reads only plain pointers into it.
  struct Plan {
    std::vector<std::string> candidates;  // the paths to try, in the search path's order
    std::vector<const char*> paths;       // theirs, as the child reads them
    std::vector<char*> argv;
    const char* const* pathList = nullptr;
    size_t pathCount = 0;
    char* const* argList = nullptr;
    char* const* envList = nullptr;
    int input = -1;
    int output = -1;
    int failure = 0;  // written by the child: the error number of a start that failed
  };

 private:
  StartWay way_;
  pid_t pid_ = -1;
  Plan plan_;
  alignas(16) unsigned char stack_[16384];
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_CHILD_H_
