#include "linux/identity/password.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_system.h"

namespace dorvane {
namespace {

// Any password that fits on one line reaches chpasswd byte for byte on its standard input only.
TEST(SetPasswordTest, OneLineOnStandardInput) {
  const std::string passwords[] = {
      "s3cret!",
      "$6$ \"dq\" 'sq' \\ : ; | #  two  blanks",
      "$(reboot); `id` && echo hi > /tmp/x",
      "ends with a blank ",
      "\r\t\x7f\xc3\xa9",
  };
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    SetPassword("root", password);
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("chpasswd", {}, "root:" + password + "\n")});
  }
}

// A password with a line feed or a NUL would let the rest be read as another account's line, so the
// tool is not started; a tool that cannot be started is absorbed.
TEST(SetPasswordTest, RefusesWhatBreaksTheLine) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  SetPassword("root", "secret\nadmin:owned");
  SetPassword("root", std::string("secret\0more", 11));
  SetPassword("root", "secret\n");
  EXPECT_EQ(fake.commands, std::vector<Command>{});

  fake.onRun = [](const Command&) { return ProgramResult{}; };  // not started
  SetPassword("root", "secret");
  EXPECT_EQ(fake.commands, std::vector<Command>{Program("chpasswd", {}, "root:secret\n")});
}

}  // namespace
}  // namespace dorvane
