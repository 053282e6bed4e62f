#include <signal.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/sandbox/sandbox.h"

namespace dorvane {
namespace {

using std::chrono::seconds;

const char kScript[] = "#!/bin/sh\necho script >> /tmp/order\n";
const std::string kRecord = std::string(R"({"Token":"t-1","IsMount":1,"DiskPartStr":)") +
                            R"("#!/bin/sh\necho script >> /tmp/order\n",)" +
                            R"("DiskPartCmd":"echo command >> /tmp/order"})";

// A new record is applied in serving mode: the disk script, then its command, the token file, the
// eject, in that order and with nothing else started; serving mode prints nothing and ends with
// status 0 on SIGTERM during the rest after the pass.
TEST(SpineE2eTest, NewRecordIsAppliedAndEjected) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.SetMedium(EncodeBase64(kRecord));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), (std::vector<std::string>{
                                   "umount /dev/cdrom",
                                   "mkdir /mnt/cdrom",
                                   "mount /dev/cdrom /mnt/cdrom",
                                   "chmod 700 /opt/dorvane/diskpart.sh",
                                   "eject",
                                   "eject -t",
                               }));
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/log.log"), "t-1");
  EXPECT_EQ(guest.FileMode("/opt/dorvane/log.log"), 0644u);
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/diskpart.sh"), kScript);
  EXPECT_EQ(guest.FileMode("/opt/dorvane/diskpart.sh"), 0700u);
  EXPECT_EQ(guest.ReadFile("/tmp/order"), "script\ncommand\n");
  EXPECT_EQ(guest.FileMode("/var/lib/dorvane"), std::nullopt);  // beside the executable, nowhere else

  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
  EXPECT_EQ(guest.ServingOutput(), "");
}

// With the executable's folder read-only, as on an image-mode guest, the token and the disk script go to
// /var/lib/dorvane and the script runs from there: the record is applied once while the medium stays in
// the drive for several passes, and an agent started again with the token only there leaves it alone.
TEST(SpineE2eTest, ReadOnlyFolderKeepsTheStateInVarLib) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.MakeReadOnly("/opt/dorvane");
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","IsMount":1,"DiskPartStr":"#!/bin/sh\necho \"$0\" >> /tmp/order\n",)"
                               R"("DiskPartCmd":"echo command >> /tmp/order"})"));
  auto ejects = [&] {
    std::vector<std::string> calls = guest.CallTexts();
    return std::count(calls.begin(), calls.end(), "eject -t");
  };
  guest.StartServing();
  // Applied at the first eject; the next pass finds the medium at the second and looks again at the third.
  ASSERT_TRUE(guest.WaitFor([&] { return ejects() >= 3; }, kApplied + seconds(50)))
      << ::testing::PrintToString(guest.CallTexts());

  const std::vector<std::string> known = {"umount /dev/cdrom", "mount /dev/cdrom /mnt/cdrom", "eject", "eject -t"};
  std::vector<std::string> expected = {"umount /dev/cdrom", "mkdir /mnt/cdrom", "mount /dev/cdrom /mnt/cdrom",
                                       "chmod 700 /var/lib/dorvane/diskpart.sh", "eject", "eject -t"};
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), known.begin(), known.end());
  std::vector<std::string> calls = guest.CallTexts();
  calls.resize(expected.size());
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(guest.ReadFile("/tmp/order"), "/var/lib/dorvane/diskpart.sh\ncommand\n");
  EXPECT_EQ(guest.FileMode("/var/lib/dorvane"), 0755u);
  EXPECT_EQ(guest.ReadFile("/var/lib/dorvane/log.log"), "t-1");
  EXPECT_EQ(guest.FileMode("/var/lib/dorvane/log.log"), 0644u);
  EXPECT_EQ(guest.FileMode("/var/lib/dorvane/diskpart.sh"), 0700u);
  EXPECT_EQ(guest.FileMode("/opt/dorvane/log.log"), std::nullopt);
  EXPECT_EQ(guest.FileMode("/opt/dorvane/diskpart.sh"), std::nullopt);
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);

  // A new process remembers nothing: only the file in /var/lib tells it the record is known.
  guest.StartServing();
  ASSERT_TRUE(guest.WaitFor([&] { return ejects() >= 4; }, kApplied)) << ::testing::PrintToString(guest.CallTexts());
  calls = guest.CallTexts();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(expected.size()), calls.end()), known);
  EXPECT_EQ(guest.ReadFile("/tmp/order"), "/var/lib/dorvane/diskpart.sh\ncommand\n");
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
  EXPECT_EQ(guest.ServingOutput(), "");
}

// A medium whose token is already stored is only ejected, found again and ejected again, and no guest
// file changes; the mount point is made only while it is missing.
TEST(SpineE2eTest, KnownRecordIsOnlyEjected) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.SetMedium(EncodeBase64(kRecord));
  guest.WriteFile("/opt/dorvane/log.log", "t-1");
  auto etc = guest.Snapshot("/etc"), opt = guest.Snapshot("/opt"), tmp = guest.Snapshot("/tmp");
  guest.StartServing();
  // The second round shows that the scan goes on after a known record.
  ASSERT_TRUE(guest.WaitFor([&] { return guest.CallTexts().size() >= 9; }, kApplied))
      << ::testing::PrintToString(guest.CallTexts());

  std::vector<std::string> calls = guest.CallTexts();
  calls.resize(9);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "umount /dev/cdrom",
                       "mkdir /mnt/cdrom",
                       "mount /dev/cdrom /mnt/cdrom",
                       "eject",
                       "eject -t",
                       "umount /dev/cdrom",
                       "mount /dev/cdrom /mnt/cdrom",
                       "eject",
                       "eject -t",
                   }));
  EXPECT_EQ(guest.Snapshot("/etc"), etc);
  EXPECT_EQ(guest.Snapshot("/opt"), opt);
  EXPECT_EQ(guest.Snapshot("/tmp"), tmp);
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// SIGTERM and SIGINT end serving mode at once with status 0 while a pass sleeps (here after mounting a
// medium that cannot be decoded).
TEST(SpineE2eTest, TerminationSignalDuringAPauseEndsWithStatusZero) {
  SKIP_WITHOUT_SANDBOX();
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    SandboxGuest guest;
    guest.SetMedium("this is no Base64 text\n");
    guest.StartServing();
    ASSERT_TRUE(guest.WaitForCall("mount /dev/cdrom /mnt/cdrom", seconds(20)));
    auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(guest.StopServing(signal), 0);
    // The pause after the mount lasts 5 s; ending well before shows that nothing waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(3));
    EXPECT_EQ(guest.ServingOutput(), "");
  }
}

// A first argument that is not a command word prints nothing, ends with status 0 and touches nothing,
// not even a medium in the drive.
TEST(SpineE2eTest, OtherFirstArgumentDoesNothing) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.SetMedium(EncodeBase64(kRecord));
  const std::vector<std::vector<std::string>> cases = {
      {"Install"}, {"stop "}, {""}, {"serve"}, {"--help"}, {"bogus", "install"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    GuestRun run = guest.Run(args, seconds(10));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
  }
  EXPECT_EQ(guest.CallTexts(), std::vector<std::string>{});
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/log.log"), std::nullopt);
}

}  // namespace
}  // namespace dorvane
