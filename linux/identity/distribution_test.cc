#include "linux/identity/distribution.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kOsRelease = "/etc/os-release";
constexpr const char* kCentosRelease = "/etc/centos-release";
constexpr const char* kNameLine = "NAME=\"Some Linux\"\n";

void ExpectIdentity(const std::string& name, const std::string& version) {
  DistributionIdentity identity = OsAndVer();
  EXPECT_EQ(identity.osStr, name);
  EXPECT_EQ(identity.verStr, version);
}

// Name and version come out of /etc/os-release exactly as a whole-file pattern search gives them.
TEST(OsAndVerTest, ReadsOsRelease) {
  struct Case {
    const char* name;
    std::string lines;  // after a NAME line, unless `first` is set
    std::string osStr;
    const char* verStr;
    bool first = false;
  } cases[] = {
      {"both quoted", "ID=\"centos\"\nVERSION_ID=\"7\"\n", "centos", "7"},
      {"bare name, quoted version", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", "ubuntu", "22.04"},
      {"bare version is no version", "ID=fedora\nVERSION_ID=36\n", "fedora", ""},
      {"single-quoted version is no version", "ID=fedora\nVERSION_ID='36'\n", "fedora", ""},
      {"keys ending in _ID do not count", "VARIANT_ID=server\nID=fedora\n", "fedora", ""},
      {"ID_LIKE is not ID", "ID_LIKE=\"rhel fedora\"\n", "", ""},
      {"single quotes stay", "ID='arch'\n", "'arch'", ""},
      {"a carriage return stays in the name", "ID=centos\r\n", "centos\r", ""},
      {"the version ends at the last quote, past a carriage return", "VERSION_ID=\"7\"\r\n", "", "7"},
      {"the version runs to the line's last quote", "VERSION_ID=\"7\" # \"lts\"\n", "", "7\" # \"lts"},
      {"a closing quote on the next line does not count", "VERSION_ID=\"7\nPRETTY=\"x\"\n", "", ""},
      {"a later quoted version counts", "VERSION_ID=8\nVERSION_ID=\"9\"\n", "", "9"},
      {"the first ID wins", "ID=one\nID=two\n", "one", ""},
      {"a trailing quote and blanks stay", "ID=\"centos\"  \n", "centos\"  ", ""},
      {"every quote at both ends goes", "ID=\"\"centos\"\"\nVERSION_ID=\"\"7\"\"\n", "centos", "7"},
      {"inner quotes stay", "ID=\"a\"b\"\n", "a\"b", ""},
      {"an empty value", "ID=\nVERSION_ID=\"\"\n", "", ""},
      {"the last line without a line end", "VERSION_ID=\"10\"\nID=debian", "debian", "10"},
      {"binary bytes are plain bytes", std::string("\x01\xff\0ID=a\0b\n", 10), std::string("a\0b", 3), ""},
      {"ID on the very first line", "ID=debian\nVERSION_ID=\"11\"\n", "debian", "11", true},
      {"VERSION_ID on the very first line", "VERSION_ID=\"11\"\nID=debian\n", "debian", "11", true},
      {"an empty file", "", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kOsRelease, c.first ? c.lines : kNameLine + c.lines);
    fake.WriteFile(kCentosRelease, "CentOS release 6.10 (Final)\n");  // never read beside os-release
    ExpectIdentity(c.osStr, c.verStr);
  }
}

// Without /etc/os-release the name is CentOS when the word stands anywhere, and the version the first
// digit, point and digit.
TEST(OsAndVerTest, ReadsCentosRelease) {
  struct Case {
    std::optional<std::string> text;
    const char* osStr;
    const char* verStr;
  } cases[] = {
      {"CentOS release 6.10 (Final)\n", "CentOS", "6.1"},
      {"CentOS Linux release 7.9.2009 (Core)\n", "CentOS", "7.9"},
      {"CentOS Stream release 8\n", "CentOS", ""},
      {"Some Linux release 8.6 (Green)\n", "", "8.6"},
      {"centos release 8.6\n", "", "8.6"},
      {"release 12.34\nby CentOS\n", "CentOS", "2.3"},
      {"1.\n2 then 3.4\n", "", "3.4"},
      {std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(missing)"));
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.MakeDir("/etc");
    if (c.text) fake.WriteFile(kCentosRelease, *c.text);
    ExpectIdentity(c.osStr, c.verStr);
  }
}

// Real release files, quoting quirks included, give the identities the rest of the agent branches on.
TEST(OsAndVerTest, ReadsShippedReleaseFiles) {
  struct Case {
    const char* dir;
    bool withOsRelease;
    const char* osStr;
    const char* verStr;
  } cases[] = {
      {"almalinux10", true, "almalinux", "10.0"},
      {"almalinux10", false, "", "0.0"},  // one digit, a point and one digit
      {"arch", true, "arch", ""},
      {"centosstream10", true, "centos", "10"},
      {"centos5", false, "CentOS", "5.1"},
      {"centos7", true, "centos", "7"},
      {"centos7", false, "CentOS", "7.1"},
      {"debian10", true, "debian", "10"},
      {"fedora30", true, "fedora", ""},
      {"rocky9", true, "rocky", "9.3"},
      {"rocky9", false, "", "9.3"},
      {"ubuntu16", true, "ubuntu", "16.04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + (c.withOsRelease ? "" : " without os-release"));
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.MakeDir("/etc");
    std::string dir = std::string(c.dir) + "/";
    std::optional<std::string> osRelease = FixtureText(dir + "os-release");
    std::optional<std::string> centosRelease = FixtureText(dir + "centos-release");
    ASSERT_TRUE(osRelease || centosRelease);
    if (c.withOsRelease) {
      ASSERT_TRUE(osRelease);
      fake.WriteFile(kOsRelease, *osRelease);
    }
    if (centosRelease) fake.WriteFile(kCentosRelease, *centosRelease);
    ExpectIdentity(c.osStr, c.verStr);
  }
}

// Only a missing /etc/os-release hands over to /etc/centos-release; one that exists but cannot be read
// gives two empty texts.
TEST(OsAndVerTest, OsReleaseThatCannotBeRead) {
  struct Case {
    const char* name;
    void (*make)(FakeSystem&);
    const char* osStr;
    const char* verStr;
  } cases[] = {
      {"dangling link counts as missing", [](FakeSystem& f) { f.MakeSymlink("gone", kOsRelease); }, "CentOS", "7.9"},
      {"link to a real file", [](FakeSystem& f) {
         f.WriteFile("/usr/lib/os-release", "ID=debian\n");
         f.MakeSymlink("../usr/lib/os-release", kOsRelease);
       }, "debian", ""},
      {"directory", [](FakeSystem& f) { f.MakeDir(kOsRelease); }, "", ""},
      {"link loop", [](FakeSystem& f) { f.MakeSymlink("os-release", kOsRelease); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kCentosRelease, "CentOS Linux release 7.9.2009 (Core)\n");
    c.make(fake);
    ExpectIdentity(c.osStr, c.verStr);
  }
}

// A huge release file is searched whole: a key past 50 MB of near misses is still found.
TEST(OsAndVerTest, HugeOsRelease) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  std::string filler;
  std::string line = "_ID=x VERSION_ID=\"unclosed\n";  // an underscored key, a version never closed
  while (filler.size() < 50u * 1024 * 1024) filler += line;
  fake.WriteFile(kOsRelease, filler + "ID=\"alpine\"\nVERSION_ID=\"3.19\"\n");
  DistributionIdentity identity = OsAndVer();
  // Compared without printing: a wrong result could be megabytes long.
  EXPECT_TRUE(identity.osStr == "alpine") << identity.osStr.size() << " bytes";
  EXPECT_TRUE(identity.verStr == "3.19") << identity.verStr.size() << " bytes";
}

// The probe counts only a missing path as absent.
TEST(IsFileExistTest, OnlyMissingIsAbsent) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/file", "");
  fake.MakeDir("/etc/dir");
  fake.MakeSymlink("gone", "/etc/dangling");
  fake.MakeSymlink("loop", "/etc/loop");
  EXPECT_TRUE(IsFileExist("/etc/file"));
  EXPECT_TRUE(IsFileExist("/etc/dir"));
  EXPECT_TRUE(IsFileExist("/etc/loop"));
  EXPECT_TRUE(IsFileExist("/etc/file/below"));  // not a directory: another failure than missing
  EXPECT_FALSE(IsFileExist("/etc/dangling"));
  EXPECT_FALSE(IsFileExist("/etc/none"));
}

// Version texts count only when the whole text is one decimal number.
TEST(ReadVersionTest, ReadsWholeDecimalNumbers) {
  struct Case {
    std::string ver;
    double expected;
  } cases[] = {
      {"7", 7},   {"7.9", 7.9}, {"18.04", 18.04}, {"17.10", 17.1}, {"+8", 8},        {"-1.5", -1.5}, {".5", 0.5},
      {"5.", 5},  {"1e1", 10},  {"2E+1", 20},     {"", 0},         {"7 ", 0},        {" 7", 0},      {"7.9.2009", 0},
      {"7a", 0},  {"abc", 0},   {"0x10", 0},      {"inf", 0},      {"-Infinity", 0}, {"nan", 0},     {"1_0", 0},
      {"+-7", 0}, {"++7", 0},   {"-", 0},         {".", 0},        {"1e", 0},        {"e5", 0},      {"7\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version \"" + c.ver + "\"");
    EXPECT_EQ(ReadVersion(c.ver), c.expected);
  }
  EXPECT_EQ(ReadVersion("1e400"), HUGE_VAL);  // a number too large reads as the largest there is
  EXPECT_EQ(ReadVersion("1e-400"), 0);
}

}  // namespace
}  // namespace dorvane
