#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {


// A medium made by dorvane-medium, its syscfg read back from the ISO image by an independent reader,
// is applied by the real agent in a guest, which starts the programs that the preview of the same
// guest's folder foretold. (The image itself is not mounted: kernels without iso9660,
// like many build machines', cannot; the guest's drive gets the extracted file on an ext2 medium.)
TEST(MediumE2eTest, MadeMediumIsAppliedByTheAgent) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  std::string record = guest.Folder() + "/record.json";
  std::string image = guest.Folder() + "/medium.iso";
  std::ofstream(record) << R"({"Token":"t-iso","Username":"root","Passwd":"s3cret-Pw","HostName":"db02"})";
  ProgramResult made = RunTool(DORVANE_MEDIUM, {"make", record, "-o", image});
  ASSERT_TRUE(made.started) << made.error;
  ASSERT_EQ(made.exitStatus, 0);
  ProgramResult syscfg = RunTool("isoinfo", {"-R", "-x", "/syscfg", "-i", image});
  ASSERT_TRUE(syscfg.started) << syscfg.error;
  ASSERT_EQ(syscfg.exitStatus, 0);

  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  // The folder holds the programs the guest has, as an image's tree would: the preview looks for them
  // there, not on this machine.
  std::filesystem::create_directories(guest.Folder() + "/root/usr/bin");
  for (const char* program : {"bash", "hostname", "eject"}) std::ofstream(guest.Folder() + "/root/usr/bin/" + program);
  ProgramResult preview = RunTool(DORVANE_MEDIUM, {"preview", record, "--root", guest.Folder() + "/root"});
  ASSERT_TRUE(preview.started) << preview.error;
  ASSERT_EQ(preview.exitStatus, 0);
  EXPECT_NE(preview.output.find("\n  run    chpasswd  (standard input: \"root:******\\n\")\n  write  /etc/hosts\n"
                                "  write  /etc/hostname\n  run    hostname db02\n"),
            std::string::npos)
      << preview.output;

  guest.SetMedium(syscfg.output);
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(guest.StopServing(), 0);
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/log.log"), "t-iso");
  EXPECT_EQ(guest.HostName(), "db02");
  std::vector<std::string> calls = guest.CallTexts();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "chpasswd"), calls.end()) << ::testing::PrintToString(calls);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "hostname db02"), calls.end()) << ::testing::PrintToString(calls);
}

}  // namespace
}  // namespace dorvane
