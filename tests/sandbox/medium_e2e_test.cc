#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/sandbox/sandbox.h"

namespace dorvane {
namespace {

std::string Output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  *status = ::pclose(pipe);
  return out;
}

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
  int status = -1;
  Output(std::string(DORVANE_MEDIUM) + " make " + record + " -o " + image, &status);
  ASSERT_EQ(status, 0);
  std::string syscfg = Output("isoinfo -R -x /syscfg -i " + image, &status);
  ASSERT_EQ(status, 0);

  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  std::string preview = Output(std::string(DORVANE_MEDIUM) + " preview " + record + " --root " + guest.Folder() + "/root",
                              &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(preview.find("\n  run    chpasswd  (standard input: \"root:******\\n\")\n  write  /etc/hosts\n"
                         "  write  /etc/hostname\n  run    hostname db02\n"),
            std::string::npos)
      << preview;

  guest.SetMedium(syscfg);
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
