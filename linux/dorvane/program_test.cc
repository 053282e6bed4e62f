#include "linux/dorvane/program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// The serving worker runs a pass, rests 10 seconds and runs the next, for as long as it lives; each
// medium it ejects is followed by one with a new record.
TEST(ProgramTest, WorkerRestsTenSecondsBetweenPasses) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/dev/cdrom", "");
  fake.WriteFile("/mnt/cdrom/syscfg", EncodeBase64(R"({"Token":"tok-1"})"));
  int media = 1;
  fake.onRun = [&](const Command& command) {
    if (command == Shell("eject -t")) {
      fake.WriteFile("/mnt/cdrom/syscfg", EncodeBase64("{\"Token\":\"tok-" + std::to_string(++media) + "\"}"));
    }
    return Exited(0);
  };
  fake.sleepBudget = 64;  // two whole passes with their rests; the third pass's first pause ends the test

  program callbacks;
  EXPECT_THROW(callbacks.run(), SleepBudgetExhausted);

  EXPECT_EQ(fake.sleeps, (std::vector<int>{2, 20, 10, 2, 20, 10, 2}));
  EXPECT_EQ(fake.commands,
            (std::vector<Command>{Shell("eject"), Shell("eject -t"), Shell("eject"), Shell("eject -t")}));
  EXPECT_EQ(fake.FileText("/opt/dorvane/log.log"), "tok-2");
}

}  // namespace
}  // namespace dorvane
