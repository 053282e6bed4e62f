/*
 * Runs cloudInit() once per case against a FakeSystem and checks the commands, sleeps and files
 * that result. The cases share one guest, web01, and one record asking for db02. They vary the
 * os-release fixture and whether sudo can be found, which together decide the file that takes the
 * new name and how the hostname program is started. Each pass ends in the exception for a spent
 * sleep budget, so the checks after it see the finished work.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "linux/provisioning/cycle.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kHostsWeb01 = "127.0.0.1 localhost\n127.0.1.1 web01.lan web01\n";
// The new name replaces both the qualified and the short form; the .lan domain and the localhost
// line stay.
constexpr const char* kHostsDb02 = "127.0.0.1 localhost\n127.0.1.1 db02.lan db02\n";
constexpr const char* kSysconfigWeb01 = "NETWORKING=yes\nHOSTNAME=\"web01\"\n";
// Another account named, a short interface name (no network step), a password full of shell syntax.
constexpr const char* kRecord =
    R"({"Username":"admin","Passwd":"Pa$$ \"w0rd\" ';|#","HostName":"db02","Mac":"eth0","Token":"tok-7"})";
// Input expected for chpasswd: the account is root although the record names admin, and the
// password has its JSON escapes resolved but no shell quoting added.
constexpr const char* kPasswordLine = "root:Pa$$ \"w0rd\" ';|#\n";
constexpr int kRestPause = 20;

// A new record renames and re-passwords the guest the way its distribution wants, between the scan
// and the stored token.
TEST(PassIdentityTest, AppliesPasswordAndHostName) {
  struct Case {
    const char* name;
    const char* osRelease;
    std::optional<std::string> hostnameAfter, sysconfigAfter;
    Command rename;
    bool sudo = true;  // on the search path
  } cases[] = {
      {"CentOS: the sysconfig name", "centos7/os-release", "web01\n", "NETWORKING=yes\nHOSTNAME=\"db02\"\n",
       Program("sudo", {"hostname", "db02"})},
      {"Debian: the name file", "debian10/os-release", "db02\n", kSysconfigWeb01, Program("hostname", {"db02"})},
      {"unknown: the name file, through sudo", "arch/os-release", "db02\n", kSysconfigWeb01,
       Program("sudo", {"hostname", "db02"})},
      {"unknown without sudo: the program itself", "arch/os-release", "db02\n", kSysconfigWeb01,
       Program("hostname", {"db02"}), false},
      {"CentOS without sudo: the program itself", "centos7/os-release", "web01\n",
       "NETWORKING=yes\nHOSTNAME=\"db02\"\n", Program("hostname", {"db02"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    if (c.sudo) fake.programsOnPath = {"sudo"};
    if (!c.sudo) fake.basePrograms.erase("sudo");
    fake.WriteFile("/etc/os-release", FixtureText(c.osRelease).value());
    fake.WriteFile("/etc/hostname", "web01\n");
    fake.WriteFile("/etc/hosts", kHostsWeb01);
    fake.WriteFile("/etc/sysconfig/network", kSysconfigWeb01);
    fake.WriteFile("/dev/cdrom", "");
    fake.WriteFile("/mnt/cdrom/syscfg", EncodeBase64(kRecord));
    // The first sleep of 2 fits; the rest of 20 brings the total to 22 and throws.
    fake.sleepBudget = 21;  // the pass's own rest is the last sleep it may take

    EXPECT_THROW(cloudInit(), SleepBudgetExhausted);

    EXPECT_EQ(fake.sleeps, (std::vector<int>{2, kRestPause}));
    // Whole lists are compared, so order counts and a stray network command would fail the case.
    EXPECT_EQ(fake.commands, (std::vector<Command>{Program("chpasswd", {}, kPasswordLine), c.rename, Shell("eject"),
                                                   Shell("eject -t")}));
    // Both name files start with web01, so the one this distribution does not use must still hold
    // it.
    EXPECT_EQ(fake.FileText("/etc/hostname"), c.hostnameAfter);
    EXPECT_EQ(fake.FileText("/etc/sysconfig/network"), c.sysconfigAfter);
    EXPECT_EQ(fake.FileText("/etc/hosts"), kHostsDb02);
    EXPECT_EQ(fake.FileText("/opt/dorvane/log.log"), "tok-7");
  }
}

}  // namespace
}  // namespace dorvane
