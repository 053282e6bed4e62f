// The sandbox library's own helpers, which need neither root nor a guest.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox/sandbox.h"

namespace dorvane {
namespace {

// A child whose name holds the characters that delimit it in /proc/PID/stat is found by its parent
// under that name, and names its parent; once reaped it has none.
TEST(ProcessTreeTest, ChildrenAndParentFromProc) {
  constexpr const char* kName = "a) b (c) d";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_NAME, kName);
    ::pause();
    ::_exit(0);
  }
  std::pair<pid_t, std::string> expected(child, kName);
  bool found = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !found && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::vector<std::pair<pid_t, std::string>> children = ChildrenOf(::getpid());
    found = std::find(children.begin(), children.end(), expected) != children.end();
  }
  EXPECT_TRUE(found) << ::testing::PrintToString(ChildrenOf(::getpid()));
  EXPECT_EQ(ParentOf(child), ::getpid());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(ParentOf(child), 0);
}

}  // namespace
}  // namespace dorvane
