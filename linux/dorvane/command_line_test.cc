#include "linux/dorvane/command_line.h"

#include <gtest/gtest.h>

#include "linux/dorvane/program.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// A systemd guest with the agent in place; the handle is made as the entry point makes it.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.MakeDir("/run/systemd/system");
    fake_.MakeDir("/etc/systemd/system");
    fake_.WriteFile("/opt/dorvane/dorvane", "agent");
    std::string error;
    std::optional<Service> service = NewService(DorvaneService(), &error);
    ASSERT_TRUE(service) << error;
    service_.emplace(*service);
  }

  int Run(std::string_view word) {
    output_.clear();
    return RunCommandWord(*service_, word, &output_);
  }

  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
  std::optional<Service> service_;
  std::string output_;
};

// A succeeding command word prints its 15-byte text with no line end and ends with status 0.
TEST_F(CommandLineTest, SuccessPrintsTheTextAlone) {
  struct Case {
    const char* word;
    std::string output;
    std::vector<Command> commands;
  } cases[] = {
      {"install", "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\xae\x89\xe8\xa3\x85",
       {Program("systemctl", {"enable", "dorvane.service"}), Program("systemctl", {"daemon-reload"})}},
      {"start", "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x90\xaf\xe5\x8a\xa8",
       {Program("systemctl", {"start", "dorvane.service"})}},
      {"stop", "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x85\xb3\xe9\x97\xad",
       {Program("systemctl", {"stop", "dorvane.service"})}},
      {"uninstall", "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x8d\xb8\xe8\xbd\xbd",
       {Program("systemctl", {"disable", "dorvane.service"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    fake_.commands.clear();
    EXPECT_EQ(Run(c.word), 0);
    EXPECT_EQ(output_, c.output);
    EXPECT_EQ(output_.size(), 15u);
    EXPECT_EQ(fake_.commands, c.commands);
  }
}

// A failing command word prints its failure line and one more line feed, and ends with status 1.
TEST_F(CommandLineTest, FailurePrintsTheLineAndEndsWithStatusOne) {
  fake_.WriteFile("/etc/systemd/system/dorvane.service", "installed");
  EXPECT_EQ(Run("install"), 1);
  EXPECT_EQ(output_, "Install service error:Init already exists: /etc/systemd/system/dorvane.service\n\n");
  EXPECT_EQ(fake_.commands, std::vector<Command>{});

  fake_.onRun = [](const Command&) { return Exited(5); };
  struct Case {
    const char* word;
    std::string output;
  } cases[] = {
      {"uninstall", "Uninstall service error:exit status 5\n\n"},
      {"start", "Start service error:exit status 5\n\n"},
      {"stop", "top service error:exit status 5\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Run(c.word), 1);
    EXPECT_EQ(output_, c.output);
  }
  EXPECT_EQ(fake_.FileText("/etc/systemd/system/dorvane.service"), "installed");
}

// Only the exact words act: other spellings print nothing, change nothing and end with status 0.
TEST_F(CommandLineTest, AnyOtherWordDoesNothing) {
  for (const char* word : {"", "Install", "INSTALL", "stop ", " start", "install\n", "run", "uninstal"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Run(word), 0);
    EXPECT_EQ(output_, "");
  }
  EXPECT_EQ(fake_.commands, std::vector<Command>{});
  EXPECT_FALSE(fake_.Exists("/etc/systemd/system/dorvane.service"));
}

}  // namespace
}  // namespace dorvane
