#include "linux/identity/hostname.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kHostname = "/etc/hostname";
constexpr const char* kHosts = "/etc/hosts";
constexpr const char* kSysconfig = "/etc/sysconfig/network";
constexpr const char* kHostsWeb01 = "127.0.0.1 localhost\n127.0.1.1 web01.lan web01\n";
constexpr const char* kHostsDb02 = "127.0.0.1 localhost\n127.0.1.1 db02.lan db02\n";
// kHostsWeb01 where the old name was not known: the new one resolves all the same.
constexpr const char* kHostsNamed = "127.0.0.1 localhost\n127.0.1.1 db02\n";

using Text = std::optional<std::string>;  // nothing: the file is missing

void WriteIf(FakeSystem& fake, const char* path, const Text& text) {
  if (text) fake.WriteFile(path, *text);
}

// Whole occurrences are replaced left to right; occurrences inside a longer name are not.
TEST(ReplaceWholeNameTest, ReplacesWholeOccurrencesOnly) {
  struct Case {
    const char* text;
    const char* oldName;
    const char* newName;
    const char* expected;
  } cases[] = {
      {kHostsWeb01, "web01", "db02", kHostsDb02},
      {"webdb myweb web-1 1web web_x web.lan (web) web", "web", "db", "webdb myweb web-1 1web db_x db.lan (db) db"},
      {"web web,web\tweb", "web", "db", "db db,db\tdb"},
      {"web", "web", "db", "db"},
      {"WEB01 Web01 web01", "web01", "db02", "WEB01 Web01 db02"},
      {"axb a.b", "a.b", "db", "axb db"},
      {"x a.a.a", "a.a", "db", "x db.a"},
      {"xa.a.a", "a.a", "db", "xa.db"},
      {"aaa", "aa", "db", "aaa"},
      {"web01", "web01", "web01 web01", "web01 web01"},
      {"web01\r\nweb01\n", "web01", "db02", "db02\r\ndb02\n"},
      {"no name here\n", "web01", "db02", "no name here\n"},
      {"web01", "", "db02", "web01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.oldName);
    EXPECT_EQ(ReplaceWholeName(c.text, c.oldName, c.newName), c.expected);
  }
}

// Each distribution finds the old name in its own place, edits its own two files and sets the running
// name with its own program.
TEST(SetHostNameTest, Branches) {
  struct Case {
    const char* name;
    const char* os;
    Text hostname, sysconfig;
    Text hostnameAfter, sysconfigAfter, hostsAfter;
    std::vector<Command> commands;
  } cases[] = {
      {"centos: quoted sysconfig name", "centos", "other\n", "NETWORKING=yes\nHOSTNAME=\"web01\"\n",
       "other\n", "NETWORKING=yes\nHOSTNAME=\"db02\"\n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"CentOS: bare sysconfig name", "CentOS", "other\n", "NETWORKING=yes\nHOSTNAME=web01 \n",
       "other\n", "NETWORKING=yes\nHOSTNAME=db02 \n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"centos: blanks go before quotes", "centos", "other\n", "NETWORKING=yes\nHOSTNAME= \"web01\" \n",
       "other\n", "NETWORKING=yes\nHOSTNAME= \"db02\" \n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"centos: a commented line counts", "centos", std::nullopt, "NETWORKING=yes\n#HOSTNAME=web01\n",
       std::nullopt, "NETWORKING=yes\n#HOSTNAME=db02\n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"centos: the key on the first line", "centos", std::nullopt, "HOSTNAME=web01\n",
       std::nullopt, "HOSTNAME=db02\n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"centos: empty value edits nothing, the name resolves", "centos", "web01\n",
       "NETWORKING=yes\nHOSTNAME=\"\"\n",
       "web01\n", "NETWORKING=yes\nHOSTNAME=\"\"\n", kHostsNamed, {Program("sudo", {"hostname", "db02"})}},
      {"centos: no key, the name file instead", "centos", "web01\n", "NETWORKING=yes\nDHCP_HOSTNAME=web01\n",
       "db02\n", "NETWORKING=yes\nDHCP_HOSTNAME=web01\n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"centos: no sysconfig, no name file: one is made", "centos", std::nullopt, std::nullopt,
       "db02\n", std::nullopt, kHostsNamed, {Program("sudo", {"hostname", "db02"})}},
      {"debian: name file with blanks and line feeds", "debian", "\n web01 \n\n", "NETWORKING=yes\nHOSTNAME=web01\n",
       "\n db02 \n\n", "NETWORKING=yes\nHOSTNAME=web01\n", kHostsDb02, {Program("hostname", {"db02"})}},
      {"debian: no name file: one is made", "debian", std::nullopt, std::nullopt,
       "db02\n", std::nullopt, kHostsNamed, {Program("hostname", {"db02"})}},
      {"debian: a carriage return is part of the old name", "debian", "web01\r\n", std::nullopt,
       "db02\n", std::nullopt, kHostsNamed, {Program("hostname", {"db02"})}},
      {"fedora: empty name file, sysconfig name; the file then keeps the new one", "fedora", "",
       "NETWORKING=yes\nHOSTNAME=web01\n", "db02\n", "NETWORKING=yes\nHOSTNAME=web01\n", kHostsDb02, {Program("hostname", {"db02"})}},
      {"fedora: short name file, no sysconfig key", "fedora", "x\n", "NETWORKING=yes\n",
       "db02\n", "NETWORKING=yes\n", kHostsNamed, {Program("hostname", {"db02"})}},
      {"fedora: a 1-byte name file gives way to sysconfig", "fedora", "x\n", "NETWORKING=yes\nHOSTNAME=web01\n",
       "x\n", "NETWORKING=yes\nHOSTNAME=web01\n", kHostsDb02, {Program("hostname", {"db02"})}},
      {"fedora: name file wins", "fedora", "web01\n", "NETWORKING=yes\nHOSTNAME=other\n",
       "db02\n", "NETWORKING=yes\nHOSTNAME=other\n", kHostsDb02, {Program("hostname", {"db02"})}},
      {"dotted capital I lower-cases to i", "DEB\xC4\xB0" "AN", "web01\n", std::nullopt,
       "db02\n", std::nullopt, kHostsDb02, {Program("hostname", {"db02"})}},
      {"ubuntu takes the default branch", "ubuntu", "web01\n", "NETWORKING=yes\nHOSTNAME=other\n",
       "db02\n", "NETWORKING=yes\nHOSTNAME=other\n", kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"rhel takes the default branch", "rhel", "web01\n", std::nullopt,
       "db02\n", std::nullopt, kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
      {"no name takes the default branch", "", "web01", std::nullopt,
       "db02", std::nullopt, kHostsDb02, {Program("sudo", {"hostname", "db02"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.programsOnPath = {"sudo"};
    fake.WriteFile(kHosts, kHostsWeb01);
    WriteIf(fake, kHostname, c.hostname);
    WriteIf(fake, kSysconfig, c.sysconfig);
    SetHostName(c.os, "db02");
    EXPECT_EQ(fake.FileText(kHostname), c.hostnameAfter);
    EXPECT_EQ(fake.FileText(kSysconfig), c.sysconfigAfter);
    EXPECT_EQ(fake.FileText(kHosts), c.hostsAfter);
    EXPECT_EQ(fake.commands, c.commands);
  }
}

// A guest whose /etc/hostname names nothing keeps the new name there, on every branch that reads that
// file first, so the name outlives the next boot; a file that names something is edited as before, and
// centos keeps its name in sysconfig where a HOSTNAME line stands.
TEST(SetHostNameTest, FileThatNamesNothingKeepsTheNewName) {
  const char* sysconfigWeb01 = "NETWORKING=yes\nHOSTNAME=web01\n";
  struct Case {
    const char* os;
    Text hostname, sysconfig;
    Text hostnameAfter;
    const char* hostsBefore;
    const char* hostsAfter;
  } cases[] = {
      {"debian", std::nullopt, std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"debian", "", std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"debian", " \n\n  \n", std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      // Blanks and line feeds are no old name: the blank line of /etc/hosts stays.
      {"debian", "\n\n", std::nullopt, "db02\n", "127.0.0.1 localhost\n\n127.0.1.1 web01.lan web01\n",
       "127.0.0.1 localhost\n\n127.0.1.1 db02\n"},
      // Trimmed as a name file's text is, this one would leave its inner line feed, which stands alone
      // after the comment.
      {"arch", " \n ", std::nullopt, "db02\n", "# See hosts(5) for details.\n\n127.0.0.1 localhost\n",
       "# See hosts(5) for details.\n\n127.0.0.1 localhost\n127.0.1.1\tdb02\n"},
      {"debian", "web01\n", std::nullopt, "db02\n", kHostsWeb01, kHostsDb02},
      {"fedora", std::nullopt, sysconfigWeb01, "db02\n", kHostsWeb01, kHostsDb02},
      {"fedora", "\n", sysconfigWeb01, "db02\n", kHostsWeb01, kHostsDb02},
      {"fedora", "", std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"ubuntu", std::nullopt, std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"", " ", std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"arch", "web01", std::nullopt, "db02", kHostsWeb01, kHostsDb02},
      {"centos", "", "NETWORKING=yes\n", "db02\n", kHostsWeb01, kHostsNamed},
      {"centos", std::nullopt, std::nullopt, "db02\n", kHostsWeb01, kHostsNamed},
      {"centos", "", sysconfigWeb01, "", kHostsWeb01, kHostsDb02},
      {"centos", std::nullopt, sysconfigWeb01, std::nullopt, kHostsWeb01, kHostsDb02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.os) + " with " + ::testing::PrintToString(c.hostname) + " and " +
                 ::testing::PrintToString(c.sysconfig));
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.MakeDir("/etc");
    fake.WriteFile(kHosts, c.hostsBefore);
    WriteIf(fake, kHostname, c.hostname);
    WriteIf(fake, kSysconfig, c.sysconfig);
    SetHostName(c.os, "db02");
    EXPECT_EQ(fake.FileText(kHostname), c.hostnameAfter);
    EXPECT_EQ(fake.FileText(kHosts), c.hostsAfter);
    if (!c.hostname && c.hostnameAfter) {
      EXPECT_EQ(fake.Mode(kHostname), 0644u);
    }
    EXPECT_EQ(fake.commands.size(), 1u);  // the running name is set as before
  }
}

// The kept name goes where a link in the file's place leads, as the other host-name writes do; a
// folder in its place is left alone.
TEST(SetHostNameTest, KeptNameFollowsALink) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/run/hostname", "\n");
  fake.MakeSymlink("../run/hostname", kHostname);
  fake.WriteFile(kHosts, kHostsWeb01);
  SetHostName("debian", "db02");
  EXPECT_EQ(fake.FileText("/run/hostname"), "db02\n");
  EXPECT_EQ(fake.LinkTarget(kHostname), "../run/hostname");

  fake.Delete(kHostname);
  fake.MakeDir(kHostname);
  SetHostName("debian", "web01");
  EXPECT_TRUE(fake.IsFolder(kHostname));
}

// Without sudo on the search path every branch starts the program itself, with the same arguments;
// the files change as they do with it.
TEST(SetHostNameTest, WithoutSudoTheProgramItself) {
  struct Case {
    const char* os;
    std::string newName;
    std::vector<std::string> args;
  } cases[] = {
      {"centos", "db02", {"db02"}},  {"debian", "db02", {"db02"}},          {"fedora", "db02", {"db02"}},
      {"arch", "db02", {"db02"}},    {"", "db02", {"db02"}},                {"alpine", "-db02", {"--", "-db02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.os) + " " + c.newName);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.programsOnPath = {"hostname"};
    fake.basePrograms.erase("sudo");
    fake.WriteFile(kHostname, "web01\n");
    fake.WriteFile(kHosts, kHostsWeb01);
    SetHostName(c.os, c.newName);
    EXPECT_EQ(fake.FileText(kHostname), c.newName + "\n");
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("hostname", c.args)});
  }
}

// A new name equal to the old one leaves both files as they were and still sets the running name.
TEST(SetHostNameTest, SameNameChangesNoFile) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile(kHostname, "web01\n");
  fake.WriteFile(kHosts, kHostsWeb01);
  SetHostName("debian", "web01");
  EXPECT_EQ(fake.FileText(kHostname), "web01\n");
  EXPECT_EQ(fake.FileText(kHosts), kHostsWeb01);
  EXPECT_EQ(fake.commands, std::vector<Command>{Program("hostname", {"web01"})});
}

// Names full of shell and file syntax reach both files and the program as data, one argument, and a
// leading hyphen cannot turn the name into an option.
TEST(SetHostNameTest, HostileNamesAreData) {
  struct Case {
    std::string newName;
    std::vector<std::string> args;
  } cases[] = {
      {"db 02", {"hostname", "db 02"}},
      {"db\"02'", {"hostname", "db\"02'"}},
      {"db;reboot", {"hostname", "db;reboot"}},
      {"$(reboot)`id`", {"hostname", "$(reboot)`id`"}},
      {"db\n02 evil", {"hostname", "db\n02 evil"}},
      {"-F/etc/shadow", {"hostname", "--", "-F/etc/shadow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newName);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.programsOnPath = {"sudo"};
    fake.WriteFile(kHostname, "web01\n");
    fake.WriteFile(kHosts, "127.0.1.1 web01\n");
    SetHostName("ubuntu", c.newName);
    EXPECT_EQ(fake.FileText(kHostname), c.newName + "\n");
    EXPECT_EQ(fake.FileText(kHosts), "127.0.1.1 " + c.newName + "\n");
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("sudo", c.args)});
  }
}

// Host-name files are replaced whole: a link stays a link to its rewritten target, owner and mode stay,
// and no temporary file is left behind.
TEST(SetHostNameTest, RewritesFilesInPlaceOfTheOld) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile(kHostname, "web01\n");
  fake.SetMode(kHostname, 0600);
  fake.SetOwner(kHostname, 1234, 5678);
  fake.WriteFile("/etc/hosts.d/hosts", kHostsWeb01);
  fake.SetMode("/etc/hosts.d/hosts", 0640);
  fake.MakeSymlink("hosts.d/hosts", kHosts);

  SetHostName("debian", "db02");

  EXPECT_EQ(fake.FileText(kHostname), "db02\n");
  EXPECT_EQ(fake.FileText("/etc/hosts.d/hosts"), kHostsDb02);
  EXPECT_EQ(fake.Mode(kHostname), 0600u);
  EXPECT_EQ(fake.Mode("/etc/hosts.d/hosts"), 0640u);
  EXPECT_EQ(fake.OwnerOf(kHostname), (FakeSystem::Owner{1234, 5678}));
  EXPECT_EQ(fake.LinkTarget(kHosts), "hosts.d/hosts");
  EXPECT_EQ(fake.Names("/etc"), (std::vector<std::string>{"hostname", "hosts", "hosts.d"}));
}

// The names in the loopback lines stay, so "localhost" still resolves, and the new name gets a line of
// its own; the name file and the running name change all the same. A longer name that only begins like
// them is an ordinary one.
TEST(SetHostNameTest, LoopbackNamesStayInHosts) {
  struct Case {
    const char* oldName;
    const char* hostsBefore;
    const char* hostsAfter;
  } cases[] = {
      {"localhost", "127.0.0.1 localhost\n::1 localhost ip6-localhost\n",
       "127.0.0.1 localhost\n::1 localhost ip6-localhost\n127.0.1.1\tdb02\n"},
      {"localhost.localdomain", "127.0.0.1 localhost.localdomain localhost\n",
       "127.0.0.1 localhost.localdomain localhost\n127.0.1.1\tdb02\n"},
      {"localhost-7", "127.0.0.1 localhost\n127.0.1.1 localhost-7\n", "127.0.0.1 localhost\n127.0.1.1 db02\n"},
      {"localhostx", "127.0.1.1 localhostx\n", "127.0.1.1 db02\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldName);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kHostname, std::string(c.oldName) + "\n");
    fake.WriteFile(kHosts, c.hostsBefore);
    SetHostName("debian", "db02");
    EXPECT_EQ(fake.FileText(kHostname), "db02\n");
    EXPECT_EQ(fake.FileText(kHosts), c.hostsAfter);
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("hostname", {"db02"})});
  }
}

// Where no line names the new host name, the line for 127.0.1.1 names it alone, keeping its address,
// the blanks after it and its comment; where there is no such line, one is added after the localhost
// lines at the top. A line that names it already, in any letter case, leaves the file as it was.
TEST(NameInHostsTest, TheNewNameResolves) {
  const char* debian = "127.0.0.1\tlocalhost\n127.0.1.1\tguest-base\n\n"
                       "# The following lines are desirable for IPv6 capable hosts\n"
                       "::1     localhost ip6-localhost ip6-loopback\nff02::1 ip6-allnodes\n";
  const char* fedora = "127.0.0.1   localhost localhost.localdomain localhost4 localhost4.localdomain4\n"
                       "::1         localhost localhost.localdomain localhost6 localhost6.localdomain6\n";
  struct Case {
    const char* name;
    const char* hosts;
    const char* expected;
  } cases[] = {
      {"Debian's build name", debian,
       "127.0.0.1\tlocalhost\n127.0.1.1\tprovisioned-01\n\n"
       "# The following lines are desirable for IPv6 capable hosts\n"
       "::1     localhost ip6-localhost ip6-loopback\nff02::1 ip6-allnodes\n"},
      {"Fedora's, without the line", fedora,
       "127.0.0.1   localhost localhost.localdomain localhost4 localhost4.localdomain4\n"
       "::1         localhost localhost.localdomain localhost6 localhost6.localdomain6\n"
       "127.0.1.1\tprovisioned-01\n"},
      {"every name of the line goes, its comment stays",
       "  127.0.1.1  guest-base.example guest-base   # build name\n",
       "  127.0.1.1  provisioned-01   # build name\n"},
      {"an address alone", "127.0.1.1\n127.0.1.1 second\n", "127.0.1.1\tprovisioned-01\n127.0.1.1 second\n"},
      {"an address before a comment", "127.0.1.1# none\n", "127.0.1.1\tprovisioned-01 # none\n"},
      {"commented out, the line is none", "#127.0.1.1 guest-base\n127.0.0.1 localhost\n",
       "#127.0.1.1 guest-base\n127.0.0.1 localhost\n127.0.1.1\tprovisioned-01\n"},
      {"only the first localhost lines", "127.0.0.1 localhost\n10.0.0.1 gw\n::1 localhost\n",
       "127.0.0.1 localhost\n127.0.1.1\tprovisioned-01\n10.0.0.1 gw\n::1 localhost\n"},
      {"no localhost line, no last line feed", "10.0.0.1 gw", "10.0.0.1 gw\n127.0.1.1\tprovisioned-01\n"},
      {"an empty file", "", "127.0.1.1\tprovisioned-01\n"},
      {"named already, as an alias", "192.0.2.10 www provisioned-01\n127.0.1.1 guest-base\n",
       "192.0.2.10 www provisioned-01\n127.0.1.1 guest-base\n"},
      {"named already, in capitals", "127.0.1.1 PROVISIONED-01\n", "127.0.1.1 PROVISIONED-01\n"},
      {"named only in a comment, or inside a longer name",
       "127.0.1.1 provisioned-01.lan # provisioned-01\n",
       "127.0.1.1 provisioned-01 # provisioned-01\n"},
      {"an address is no name", "provisioned-01 x\n127.0.1.1\tguest-base\r\n",
       "provisioned-01 x\n127.0.1.1\tprovisioned-01\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameInHosts(c.hosts, "provisioned-01"), c.expected);
  }
}

// The rename of /etc/hosts stands where the old name was known and found; only where it changed
// nothing does the new name get the line for 127.0.1.1. A name that no line could hold as one name
// leaves the file alone, as a missing or unreadable one is left.
TEST(SetHostNameTest, TheNewNameResolvesWhereTheRenameChangedNothing) {
  struct Case {
    const char* name;
    Text hostname;
    const char* newName;
    Text hosts, hostsAfter;
  } cases[] = {
      {"renamed, domain form kept", "web01\n", "db02", "127.0.1.1 web01.lan\n", "127.0.1.1 db02.lan\n"},
      {"old name elsewhere only", "web01\n", "db02", "127.0.1.1 guest-base\n", "127.0.1.1 db02\n"},
      {"same name, not in the file", "db02\n", "db02", "127.0.1.1 guest-base\n", "127.0.1.1 db02\n"},
      {"no name file", std::nullopt, "db02", "127.0.1.1 guest-base\n", "127.0.1.1 db02\n"},
      {"no host name", std::nullopt, "db 02", "127.0.1.1 guest-base\n", "127.0.1.1 guest-base\n"},
      {"no hosts file", std::nullopt, "db02", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.MakeDir("/etc");
    WriteIf(fake, kHostname, c.hostname);
    WriteIf(fake, kHosts, c.hosts);
    SetHostName("debian", c.newName);
    EXPECT_EQ(fake.FileText(kHosts), c.hostsAfter);
    EXPECT_EQ(fake.FileText(kHostname), std::string(c.newName) + "\n");
  }
}

// A rename cut short after /etc/hosts, with the old name still in the file it is read from, is
// finished by the next one.
TEST(SetHostNameTest, RenameCutShortAfterHostsIsFinishedNextTime) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile(kHostname, "web01\n");
  fake.WriteFile(kHosts, kHostsDb02);
  SetHostName("debian", "db02");
  EXPECT_EQ(fake.FileText(kHostname), "db02\n");
  EXPECT_EQ(fake.FileText(kHosts), kHostsDb02);
}

// A write that fails half-way (here at a file-size limit) leaves the old file whole and nothing
// beside it; the other file is still renamed.
TEST(SetHostNameTest, FailedWriteLeavesTheOldFileWhole) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile(kHostname, "web01\n");
  fake.WriteFile(kHosts, kHostsWeb01);
  const std::string newName = "db02-with-a-name-longer-than-the-limit";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only /etc/hosts outgrows the limit; the name file stays below it.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {40, 40};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    SetHostName("debian", newName);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(fake.FileText(kHosts), kHostsWeb01);
  EXPECT_EQ(fake.FileText(kHostname), newName + "\n");
  EXPECT_EQ(fake.Names("/etc"), (std::vector<std::string>{"hostname", "hosts"}));
}

// What counts as a host name: 1 to 64 letters, digits, hyphens, underscores and dots, not led by a
// hyphen or a dot.
TEST(IsHostNameTest, OnlyNamesOfTheRightBytes) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"db02", true},
      {"d", true},
      {"Db_02.lan-x", true},
      {"0db", true},
      {"db.", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"-db", false},
      {".db", false},
      {"db 02", false},
      {"db\n10.6.6.6 victim.example", false},
      {"db\t02", false},
      {"db/02", false},
      {std::string("db\0" "02", 5), false},
      {"db;reboot", false},
      {"d\xc3\xa9", false},
      {"db\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(IsHostName(c.name), c.valid);
  }
}

// A host-name file that cannot be read is passed over without a crash; the other file and the running
// name still change.
TEST(SetHostNameTest, UnreadableFilesArePassedOver) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile(kHostname, "web01\n");
  fake.MakeDir(kHosts);
  SetHostName("debian", "db02");
  EXPECT_EQ(fake.FileText(kHostname), "db02\n");
  EXPECT_EQ(fake.Exists(kHosts + std::string("/")), true);
  EXPECT_EQ(fake.commands, std::vector<Command>{Program("hostname", {"db02"})});
}

}  // namespace
}  // namespace dorvane
