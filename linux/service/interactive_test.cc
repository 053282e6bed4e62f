/*
 * Runs IsInteractive against a fake system, one table row per outcome, with the cgroup file, the
 * parent's id and its stat file taken from the row.
 */
#include "linux/service/interactive.h"

#include <gtest/gtest.h>

#include "tests/support/fake_system.h"

namespace dorvane {
namespace {

// The interactive test: containers first, then the parent process, then the parent's name.
TEST(InteractiveTest, DecidesByContainerParentAndParentName) {
  struct Case {
    const char* name;
    // Without a value the file is not written and cannot be read. That row names a shell as
    // parent, which alone would be interactive, to show that the parent is not asked.
    std::optional<std::string> cgroup;
    int parent;
    std::optional<std::string> parentStat;
    bool interactive;
  } cases[] = {
      {"docker on the third line", "0::/\n1:x:/\n2:y:/docker/abc\n", 1, std::nullopt, true},
      {"lxc on the sixth line", "1\n2\n3\n4\n5\n6:lxc\n", 1, std::nullopt, true},
      {"docker only on the seventh line", "1\n2\n3\n4\n5\n6\n7:docker\n", 1, std::nullopt, false},
      {"unreadable cgroup file", std::nullopt, 4242, "4242 (bash) S", false},
      {"parent is process 1", "0::/init.scope\n", 1, std::nullopt, false},
      {"parent is systemd", "0::/\n", 4242, "4242 (systemd) S 1", false},
      {"parent is a shell", "0::/\n", 4242, "4242 (bash) S 1", true},
      {"parent name only starts with systemd", "0::/\n", 4242, "4242 (systemd-run) S", true},
      {"parent unreadable", "0::/\n", 4242, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake per row, so one row's files cannot answer for the next.
    FakeSystem fake;
    ScopedSystem scoped(fake);
    if (c.cgroup) fake.WriteFile("/proc/1/cgroup", *c.cgroup);
    // The path is fixed, so a row with a stat text must use 4242 as its parent.
    if (c.parentStat) fake.WriteFile("/proc/4242/stat", *c.parentStat);
    fake.parentPid = c.parent;
    EXPECT_EQ(IsInteractive(), c.interactive);
  }
}

}  // namespace
}  // namespace dorvane
