#include "linux/provisioning/cycle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "linux/provisioning/base64.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kSyscfg = "/mnt/cdrom/syscfg";
constexpr const char* kTokenFile = "/opt/dorvane/log.log";
constexpr const char* kDiskScript = "/opt/dorvane/diskpart.sh";
constexpr const char* kStateFolder = "/var/lib/dorvane";
constexpr const char* kKeptToken = "/var/lib/dorvane/log.log";
constexpr const char* kKeptScript = "/var/lib/dorvane/diskpart.sh";
// The guest's one link, 02:00:00:00:00:01 as the records name it.
const std::string kMac("\x02\0\0\0\0\x01", 6);

template <typename T>
std::vector<T> Join(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const std::vector<T>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// More virtual seconds than any test here sleeps: a few passes.
constexpr int64_t kSleepBudget = 600;

// Thrown from a recorded command to leave a scan that never sleeps.
struct StopScan {};

// A guest with a drive at /dev/cdrom whose medium shows its record once the agent mounts it. A scan that
// never finds it ends the test at once rather than spinning until the test's own timeout.
class CycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.sleepBudget = kSleepBudget;
    fake_.WriteFile("/dev/cdrom", "");
    fake_.MakeDir("/mnt/cdrom");
    fake_.onRun = [this](const Command& c) {
      if (c == Shell("mount /dev/cdrom /mnt/cdrom 2>/dev/null") && medium_) fake_.WriteFile(kSyscfg, *medium_);
      if (c == Shell("eject -t") && ++ejects_ == ejectLimit_) throw StopScan{};
      return Exited(0);
    };
  }

  void InsertRecord(const std::string& json) { medium_ = EncodeBase64(json); }

  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
  std::optional<std::string> medium_;
  int ejects_ = 0;
  int ejectLimit_ = -1;
};

// A new record is mounted, applied with its disk preparation, its token stored last, then ejected.
TEST_F(CycleTest, AppliesANewRecordAndStoresItsToken) {
  InsertRecord(R"({"Token":"tok-1","IsMount":1,"DiskPartStr":"#!/bin/sh\nmkfs.ext4 /dev/vdb\n",)"
               R"("DiskPartCmd":"mount /dev/vdb /data"})");
  cloudInit();

  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{
                                    "umount /dev/cdrom>/dev/null",
                                    "mount /dev/cdrom /mnt/cdrom 2>/dev/null",
                                    "chmod 700 /opt/dorvane/diskpart.sh && /opt/dorvane/diskpart.sh ",
                                    "mount /dev/vdb /data",
                                    "eject",
                                    "eject -t",
                                }));
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{2, 5, 20}));
  EXPECT_EQ(fake_.FileText(kTokenFile), "tok-1");
  EXPECT_EQ(fake_.Mode(kTokenFile), 0644u);
  EXPECT_EQ(fake_.FileText(kDiskScript), "#!/bin/sh\nmkfs.ext4 /dev/vdb\n");
}

// A record whose token is stored is ejected and looked for again after the no-medium pause, so a drive
// that keeps it is not hammered; a new medium is then applied.
TEST_F(CycleTest, KnownRecordIsOnlyEjectedUntilANewOneComes) {
  fake_.WriteFile(kTokenFile, "tok-1");
  fake_.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"tok-1","HostName":"web01","IsMount":1,)"
                                  R"("DiskPartStr":"#!/bin/sh\nexit 0\n"})"));
  fake_.onRun = [this](const Command& c) {
    // The second eject of the known medium brings a new one into the drive.
    if (c == Shell("eject -t") && ++ejects_ == 2) fake_.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"tok-2"})"));
    return Exited(0);
  };
  cloudInit();

  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{"eject", "eject -t", "eject", "eject -t", "eject",
                                                          "eject -t"}));
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{2, 10, 10, 20}));
  EXPECT_EQ(fake_.FileText(kTokenFile), "tok-2");
  EXPECT_FALSE(fake_.Exists(kDiskScript));
}

// Tokens compare byte for byte: a stored line feed makes the record new, and it is stored without one.
TEST_F(CycleTest, TokenComparisonIsExact) {
  fake_.WriteFile(kTokenFile, "tok-1\n");
  InsertRecord(R"({"Token":"tok-1"})");
  cloudInit();
  EXPECT_EQ(fake_.FileText(kTokenFile), "tok-1");
  EXPECT_EQ(fake_.ShellTexts().back(), "eject -t");
}

// A record that is no JSON object is applied once as the empty record and then counts as known.
TEST_F(CycleTest, EmptyRecordIsAppliedOnceThenKnown) {
  InsertRecord("[1,2]");
  cloudInit();
  EXPECT_EQ(fake_.FileText(kTokenFile), "");
  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{"umount /dev/cdrom>/dev/null",
                                                          "mount /dev/cdrom /mnt/cdrom 2>/dev/null", "eject",
                                                          "eject -t"}));

  // The medium is still mounted: the next pass finds it known and only ejects it.
  fake_.commands.clear();
  fake_.sleeps.clear();
  ejects_ = 0;
  ejectLimit_ = 3;
  EXPECT_THROW(cloudInit(), StopScan);
  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{"eject", "eject -t", "eject", "eject -t", "eject",
                                                          "eject -t"}));
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{2, 10, 10}));
}

// Each way an attempt can fail waits its own pause and tries again; none spins without a pause.
TEST_F(CycleTest, FailedAttemptsPauseAndRetry) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> guest;
    std::vector<std::string> firstAttemptCommands;
    std::vector<int> sleeps;
  } cases[] = {
      {"no drive at all: the third device is probed anyway", [](FakeSystem& f) { f.Delete("/dev/cdrom"); }, {},
       {2, 10, 10}},
      {"drive without a medium", [](FakeSystem& f) { f.drivesWithoutMedium.insert("/dev/cdrom"); }, {},
       {2, 10, 10}},
      {"mount that brings no file, mount point missing",
       [](FakeSystem& f) { f.Delete("/mnt/cdrom"); },
       {"umount /dev/cdrom>/dev/null", "mkdir /mnt/cdrom >/dev/null", "mount /dev/cdrom /mnt/cdrom 2>/dev/null"},
       {2, 5, 5, 5, 5}},
      {"file that is not Base64", [](FakeSystem& f) { f.WriteFile(kSyscfg, "not base64!"); }, {}, {2, 5, 5, 5, 5}},
      {"file that cannot be read", [](FakeSystem& f) { f.MakeDir(kSyscfg); }, {}, {2, 5, 5, 5, 5}},
      {"a FIFO, which would block a plain open",
       [](FakeSystem& f) { f.MakeFifo(kSyscfg); }, {}, {2, 5, 5, 5, 5}},
      {"a link to a FIFO",
       [](FakeSystem& f) {
         f.MakeFifo("/mnt/fifo");
         f.MakeSymlink("../fifo", kSyscfg);
       },
       {}, {2, 5, 5, 5, 5}},
      {"a record of 1 MiB and a byte",
       [](FakeSystem& f) { f.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t"})") + std::string(1 << 20, '\n')); },
       {}, {2, 5, 5, 5, 5}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile("/dev/cdrom", "");
    fake.MakeDir("/mnt/cdrom");
    c.guest(fake);
    fake.sleepBudget = 20;
    EXPECT_THROW(cloudInit(), SleepBudgetExhausted);
    EXPECT_EQ(fake.sleeps, c.sleeps);
    std::vector<std::string> shell = fake.ShellTexts();
    shell.resize(std::min(shell.size(), c.firstAttemptCommands.size()));
    EXPECT_EQ(shell, c.firstAttemptCommands);
    EXPECT_FALSE(fake.Exists(kTokenFile));
  }
}

// A record of exactly 1 MiB is still read.
TEST_F(CycleTest, RecordOfOneMebibyteIsRead) {
  std::string text = EncodeBase64(R"({"Token":"big"})");
  fake_.WriteFile(kSyscfg, text + std::string((1 << 20) - text.size(), '\n'));
  cloudInit();
  EXPECT_EQ(fake_.FileText(kTokenFile), "big");
}

// The first device that exists is used, chosen afresh at every attempt.
TEST_F(CycleTest, DeviceChoiceFollowsWhatExists) {
  // An empty first drive keeps the scan on it, even while the second holds a medium.
  fake_.drivesWithoutMedium.insert("/dev/cdrom");
  fake_.WriteFile("/dev/cdrom1", "");
  fake_.sleepBudget = 30;
  EXPECT_THROW(cloudInit(), SleepBudgetExhausted);
  EXPECT_TRUE(fake_.commands.empty());

  // Without the first drive the second is mounted; when the first comes back, it is used again.
  fake_.Delete("/dev/cdrom");
  fake_.drivesWithoutMedium.clear();
  fake_.sleeps.clear();
  fake_.clock = 0;
  fake_.sleepBudget = kSleepBudget;
  fake_.onSleep = [this](int seconds) {
    if (seconds == 5 && fake_.clock == 12) fake_.WriteFile("/dev/cdrom", "");
  };
  fake_.onRun = [this](const Command& c) {
    if (c == Shell("mount /dev/cdrom /mnt/cdrom 2>/dev/null")) fake_.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t"})"));
    return Exited(0);
  };
  cloudInit();
  EXPECT_EQ(fake_.ShellTexts(), (std::vector<std::string>{
                                    "umount /dev/cdrom1>/dev/null",
                                    "mount /dev/cdrom1 /mnt/cdrom 2>/dev/null",
                                    "mount -t iso9660 -o ro /dev/cdrom1 /mnt/cdrom 2>/dev/null",
                                    "umount /dev/cdrom>/dev/null",
                                    "mount /dev/cdrom /mnt/cdrom 2>/dev/null",
                                    "eject",
                                    "eject -t",
                                }));
  EXPECT_EQ(fake_.sleeps, (std::vector<int>{2, 5, 5, 5, 20}));
}

// Length gates of the disk preparation count bytes: 10 and 5 are too short, 11 and 6 are enough.
TEST_F(CycleTest, DiskPreparationGates) {
  struct Case {
    const char* record;
    std::vector<std::string> diskCommands;
  } cases[] = {
      {R"({"IsMount":1,"DiskPartStr":"0123456789","DiskPartCmd":"reboot now"})", {}},
      {R"({"IsMount":1,"DiskPartStr":"0123456789a","DiskPartCmd":"12345"})",
       {"chmod 700 /opt/dorvane/diskpart.sh && /opt/dorvane/diskpart.sh "}},
      {R"({"IsMount":1,"DiskPartStr":"0123456789a","DiskPartCmd":"123456"})",
       {"chmod 700 /opt/dorvane/diskpart.sh && /opt/dorvane/diskpart.sh ", "123456"}},
      {R"({"IsMount":2,"DiskPartStr":"0123456789a","DiskPartCmd":"123456"})", {}},
      {R"({"IsMount":"1","DiskPartStr":"0123456789a","DiskPartCmd":"123456"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = kSleepBudget;
    fake.WriteFile("/dev/cdrom", "");
    fake.WriteFile(kSyscfg, EncodeBase64(c.record));
    cloudInit();
    std::vector<std::string> expected = c.diskCommands;
    expected.push_back("eject");
    expected.push_back("eject -t");
    EXPECT_EQ(fake.ShellTexts(), expected);
  }
}

// Each apply step runs only under its own gate, and a gate that fails leaves out its step alone.
TEST_F(CycleTest, ApplyStepGates) {
  struct Case {
    const char* name;
    std::string members;  // JSON members besides the token
    bool network, password, hostName;
  } cases[] = {
      {"all three", R"("Mac":"02:00:00:00:00:01","Ip":"192.0.2.10","Username":"u","Passwd":"secret","HostName":"db")",
       true, true, true},
      {"a 6-byte Mac", R"("Mac":"eth0ab","Username":"u","Passwd":"secret","HostName":"db")", false, true, true},
      {"a 7-byte Mac", R"("Mac":"eth0abc")", true, false, false},
      {"no Username", R"("Passwd":"secret1","HostName":"db")", false, false, true},
      {"a 5-byte Passwd", R"("Username":"u","Passwd":"12345")", false, false, false},
      {"a 1-byte HostName", R"("HostName":"d")", false, false, false},
      {"a 64-byte HostName", R"("HostName":")" + std::string(64, 'h') + "\"", false, false, true},
      {"a 65-byte HostName", R"("HostName":")" + std::string(65, 'h') + "\"", false, false, false},
      {"a line feed in HostName", R"("HostName":"db\n10.6.6.6 victim.example","Username":"u","Passwd":"secret")",
       false, true, false},
      {"a slash in HostName", R"("HostName":"db/02")", false, false, false},
      {"a NUL in HostName", R"("HostName":"db\u000002")", false, false, false},
      {"a leading hyphen in HostName", R"("HostName":"-db")", false, false, false},
      {"a leading dot in HostName", R"("HostName":".db")", false, false, false},
  };
  auto run = [](const Case& c) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = kSleepBudget;
    fake.WriteFile("/dev/cdrom", "");
    fake.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t",)" + c.members + "}"));
    fake.interfaceScript.push_back(std::vector<Interface>{{"eth0", kMac}});
    cloudInit();
    auto ran = [&](const std::string& program) {
      for (const Command& command : fake.commands) {
        if (command.program == program || (!command.args.empty() && command.args[0] == program)) return true;
      }
      return false;
    };
    EXPECT_EQ(fake.enumerations > 0, c.network);
    EXPECT_EQ(ran("chpasswd"), c.password);
    EXPECT_EQ(ran("hostname"), c.hostName);
    EXPECT_EQ(fake.FileText(kTokenFile), "t");
  };
  for (const Case& c : cases) run(c);

  // A blank, a control character or a character a shell acts on in any network value leaves the
  // network step out; the rest goes on.
  for (const char* key : {"Ip", "NetMask", "Gateway", "Dns1", "Dns2", "Ip1", "NetMask1", "Mac", "Mac1"}) {
    for (const char* bad : {"192.0.2.1 ", "192.0.2.1\\n", "\\t192.0.2.1", "192.0.2.1\\r", "192.0.\\u00012.1",
                            "192.0.2.1\\u007f", "192.0.2.1;reboot", "192.0.2.1$(reboot)", "192.0.2.1\\\"'"}) {
      std::string name = std::string(key) + " = " + bad;
      run({name.c_str(),
           R"("Mac":"02:00:00:00:00:01","Username":"u","Passwd":"secret","HostName":"db",")" + std::string(key) +
               R"(":")" + bad + "\"",
           false, true, true});
    }
  }
}

// Every apply step runs while the token of the last applied record is still stored, so a pass cut
// short anywhere among them is applied again in full.
TEST_F(CycleTest, TokenIsStoredAfterEveryApplyStep) {
  fake_.WriteFile(kTokenFile, "old");
  InsertRecord(R"({"Token":"new","Mac":"02:00:00:00:00:01","Username":"u","Passwd":"secret","HostName":"db",)"
               R"("IsMount":1,"DiskPartStr":"#!/bin/sh\nexit 0\n","DiskPartCmd":"echo done"})");
  fake_.interfaceScript.push_back(std::vector<Interface>{{"eth0", kMac}});
  std::vector<std::string> tokenAtEachCommand;
  fake_.onRun = [&](const Command& c) {
    if (c == Shell("mount /dev/cdrom /mnt/cdrom 2>/dev/null")) fake_.WriteFile(kSyscfg, *medium_);
    tokenAtEachCommand.push_back(fake_.FileText(kTokenFile).value_or("(none)"));
    return Exited(0);
  };
  cloudInit();
  // umount, mount, chpasswd, hostname, the disk script, its command, then the two eject commands.
  EXPECT_EQ(tokenAtEachCommand,
            (std::vector<std::string>{"old", "old", "old", "old", "old", "old", "new", "new"}));
  EXPECT_EQ(fake_.ShellTexts().back(), "eject -t");
}

// The disk script is owner-only from its first byte, whatever the umask, wherever it is kept: an
// existing script that others could read is closed to them by the agent itself before the new text goes
// in, not only by the shell command after it, also the one in /var/lib/dorvane that a read-only
// executable folder sends it to.
TEST_F(CycleTest, DiskScriptIsOwnerOnly) {
  struct Case {
    const char* name;
    const char* script;  // where it is written
    bool existing;       // an earlier script is there, mode 0644
  } cases[] = {
      {"new script", kDiskScript, false},
      {"earlier script", kDiskScript, true},
      {"new script in /var/lib/dorvane", kKeptScript, false},
      {"earlier script in /var/lib/dorvane", kKeptScript, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = kSleepBudget;
    fake.WriteFile("/dev/cdrom", "");
    fake.WriteFile(kSyscfg, EncodeBase64(R"({"IsMount":1,"DiskPartStr":"#!/bin/sh\necho s3cret\n"})"));
    fake.MakeDir("/var/lib");
    if (c.script == kKeptScript) fake.unwritableFolders["/opt/dorvane"] = EROFS;
    if (c.existing) {
      fake.WriteFile(c.script, "#!/bin/sh\necho an older and longer script\n");
      fake.SetMode(c.script, 0644);
    }
    std::vector<unsigned> modesAtOpen;
    fake.onOpen = [&](const std::string& path, std::unique_ptr<WritableFile> file) {
      if (path == c.script) modesAtOpen.push_back(fake.Mode(path));
      return file;
    };
    ScopedUmask umask(0);
    cloudInit();
    EXPECT_EQ(fake.FileText(c.script), "#!/bin/sh\necho s3cret\n");
    EXPECT_EQ(modesAtOpen, std::vector<unsigned>{0700u});
    EXPECT_EQ(fake.Mode(c.script), 0700u);
  }
}

// An install folder with a blank or a quote still names the one disk script in the command.
TEST_F(CycleTest, DiskScriptPathIsOneShellWord) {
  fake_.MakeDir("/opt/it's mine");
  fake_.executablePath = "/opt/it's mine/dorvane";
  fake_.WriteFile(kSyscfg, EncodeBase64(R"({"IsMount":1,"DiskPartStr":"#!/bin/sh\nexit 0\n"})"));
  cloudInit();
  EXPECT_EQ(fake_.ShellTexts().front(),
            "chmod 700 '/opt/it'\\''s mine/diskpart.sh' && '/opt/it'\\''s mine/diskpart.sh' ");
  EXPECT_EQ(fake_.FileText("/opt/it's mine/diskpart.sh"), "#!/bin/sh\nexit 0\n");
}

// The token and the disk script go beside the executable; where that folder cannot take them (a read-only
// /opt, a full file system) they go to /var/lib/dorvane, and where nothing can be written the process
// remembers the token. Each record is applied once per guest, or once per start where nothing can be
// kept, and a record whose token is in any of these places is left alone.
TEST_F(CycleTest, ARecordIsAppliedOnceWhereverItsTokenIsKept) {
  enum Place { kNowhere, kBeside, kKept, kMemory, kMemoryOfAnother };
  constexpr int kWritable = 0;
  struct Case {
    const char* name;
    int folder;    // the executable folder's file system: kWritable, EROFS or ENOSPC
    int varLib;    // the same for /var/lib
    Place token;   // where the record's token is before the first pass
    bool applied;  // once; a later pass of the same process finds it known
    std::optional<std::string> beside, kept;  // the token files after
    const char* scriptRun;                    // the path the disk script runs from when applied
    bool remembered;                          // the process holds the token in memory after, and no other
  } cases[] = {
      {"writable folder", kWritable, kWritable, kNowhere, true, "t-1", std::nullopt, kDiskScript, false},
      {"writable folder, read-only /var/lib", kWritable, EROFS, kNowhere, true, "t-1", std::nullopt, kDiskScript,
       false},
      {"read-only folder", EROFS, kWritable, kNowhere, true, std::nullopt, "t-1", kKeptScript, false},
      // The full file system's open still leaves an empty file.
      {"full folder", ENOSPC, kWritable, kNowhere, true, "", "t-1", kKeptScript, false},
      {"read-only folder and /var/lib", EROFS, EROFS, kNowhere, true, std::nullopt, std::nullopt, kDiskScript, true},
      {"full folder and /var/lib", ENOSPC, ENOSPC, kNowhere, true, "", std::nullopt, kDiskScript, true},
      {"nothing writable, another token in memory", EROFS, EROFS, kMemoryOfAnother, true, std::nullopt,
       std::nullopt, kDiskScript, true},
      // The token stored, the one in memory is forgotten: kept, it would have its record, brought back
      // later, taken for known and ignored.
      {"another token in memory, folder writable again", kWritable, kWritable, kMemoryOfAnother, true, "t-1",
       std::nullopt, kDiskScript, false},
      {"another token in memory, kept in /var/lib", EROFS, kWritable, kMemoryOfAnother, true, std::nullopt, "t-1",
       kKeptScript, false},
      {"token beside", kWritable, kWritable, kBeside, false, "t-1", std::nullopt, nullptr, false},
      {"token beside a read-only folder", EROFS, kWritable, kBeside, false, "t-1", std::nullopt, nullptr, false},
      {"token kept in /var/lib, folder writable again", kWritable, kWritable, kKept, false, std::nullopt, "t-1",
       nullptr, false},
      {"token kept in /var/lib, read-only folder", EROFS, kWritable, kKept, false, std::nullopt, "t-1", nullptr,
       false},
      {"token in memory, nothing writable", EROFS, EROFS, kMemory, false, std::nullopt, std::nullopt, nullptr, true},
      {"token in memory, full", ENOSPC, ENOSPC, kMemory, false, std::nullopt, std::nullopt, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = kSleepBudget;
    fake.WriteFile("/dev/cdrom", "");
    fake.MakeDir("/var/lib");
    fake.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t-1","Username":"u","Passwd":"secret","IsMount":1,)"
                                         R"("DiskPartStr":"#!/bin/sh\nexit 0\n"})"));
    PassMemory memory;
    if (c.token == kBeside) fake.WriteFile(kTokenFile, "t-1");
    if (c.token == kKept) {
      ASSERT_TRUE(fake.MakeDirectory(kStateFolder, 0755));
      fake.WriteFile(kKeptToken, "t-1");
    }
    if (c.token == kMemory) memory.unstoredToken = "t-1";
    if (c.token == kMemoryOfAnother) memory.unstoredToken = "t-0";
    if (c.folder != kWritable) fake.unwritableFolders["/opt/dorvane"] = c.folder;
    if (c.varLib != kWritable) fake.unwritableFolders["/var/lib"] = c.varLib;
    int ejects = 0;
    fake.onRun = [&](const Command& command) {
      if (command == Shell("eject -t") && ++ejects == 2) throw StopScan{};
      return Exited(0);
    };
    // Passes of one process until the medium, left in the drive, has been ejected twice.
    EXPECT_THROW(for (;;) cloudInit(memory), StopScan);

    int applications = 0;
    std::vector<std::string> scriptRuns;
    for (const Command& command : fake.commands) applications += command.program == "chpasswd";
    for (const std::string& text : fake.ShellTexts()) {
      if (text.starts_with("chmod 700")) scriptRuns.push_back(text);
    }
    EXPECT_EQ(applications, c.applied ? 1 : 0);
    std::vector<std::string> expectedRuns;
    if (c.scriptRun) expectedRuns.push_back(std::string("chmod 700 ") + c.scriptRun + " && " + c.scriptRun + " ");
    EXPECT_EQ(scriptRuns, expectedRuns);
    if (c.scriptRun == kKeptScript) {
      EXPECT_EQ(fake.FileText(kKeptScript), "#!/bin/sh\nexit 0\n");
      EXPECT_EQ(fake.Mode(kKeptScript), 0700u);
    }
    EXPECT_EQ(fake.FileText(kTokenFile), c.beside);
    EXPECT_EQ(fake.FileText(kKeptToken), c.kept);
    // Made only to hold something, root's and open to read like the rest of /var/lib.
    EXPECT_EQ(fake.Exists(kStateFolder), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ(fake.Mode(kStateFolder), 0755u);
      EXPECT_EQ(fake.Mode(kKeptToken), 0644u);
    }
    EXPECT_EQ(memory.unstoredToken, c.remembered ? std::optional<std::string>("t-1") : std::nullopt);
  }
}

// The executable folder is resolved through links, and is "/" when it cannot be resolved.
TEST(GetCurrentAbPathTest, ResolvesTheExecutableFolder) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.MakeDir("/usr/lib/dorvane");
  fake.MakeSymlink("usr/lib/dorvane", "/agent");
  fake.executablePath = "/agent/dorvane";
  EXPECT_EQ(GetCurrentAbPath(), "/usr/lib/dorvane/");
  fake.executablePath = "/gone/dorvane";
  EXPECT_EQ(GetCurrentAbPath(), "/");
}

// Without the executable's path the pass reports it on standard error and ends before touching a device.
TEST(GetCurrentAbPathTest, UnknownExecutableEndsTheProcess) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/dev/cdrom", "");
  fake.executablePath.reset();
  ::testing::internal::CaptureStderr();
  try {
    cloudInit();
    ADD_FAILURE() << "the pass went on";
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "2026/12/16 09:05:07 readlink /proc/self/exe: no such file or directory\n");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(fake.sleeps, std::vector<int>{2});
}

// The path probe counts only a status that can be had; a dangling link is absent.
TEST(IsPathExitsTest, OnlyReachablePathsExist) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/file", "");
  fake.MakeSymlink("nowhere", "/etc/dangling");
  EXPECT_TRUE(IsPathExits("/etc/file"));
  EXPECT_TRUE(IsPathExits("/etc"));
  EXPECT_FALSE(IsPathExits("/etc/missing"));
  EXPECT_FALSE(IsPathExits("/etc/dangling"));
  EXPECT_FALSE(IsPathExits("/etc/file/below"));
}

// Where the guest lacks a program the agent stands in for it, choosing at every call from the search
// path; a guest that has them all sees the programs' texts. A mount that leaves no record (BusyBox's,
// which does not find ISO 9660 until its type is named) is followed at once by one that names the type.
TEST(StandInTest, ChosenFromTheSearchPathAtEveryCall) {
  const std::string script = "chmod 700 /opt/dorvane/diskpart.sh && /opt/dorvane/diskpart.sh ";
  auto shell = [](const char* runner, const std::string& text) { return Program(runner, {"-c", text}); };
  auto mounts = [&](const char* runner, const std::string& device) {
    return std::vector<Command>{shell(runner, "umount " + device + ">/dev/null"),
                                shell(runner, "mount " + device + " /mnt/cdrom 2>/dev/null")};
  };
  auto typed = [&](const char* runner, const std::string& device) {
    return shell(runner, "mount -t iso9660 -o ro " + device + " /mnt/cdrom 2>/dev/null");
  };
  auto apply = [&](const char* runner, Command rename) {
    return std::vector<Command>{rename, shell(runner, script), shell(runner, "echo ok")};
  };
  const std::vector<Command> ejects = {Shell("eject"), Shell("eject -t")};
  const Command sudoHostname = Program("sudo", {"hostname", "db02"});
  struct Case {
    const char* name;
    std::vector<std::string> missing;
    std::vector<Command> commands;
    bool mountFindsType = true;
    const char* drive = "/dev/cdrom";
    const char* bashGoesAfter = nullptr;  // the text after which the guest loses bash
  } cases[] = {
      {"a full install", {}, Join<Command>({mounts("bash", "/dev/cdrom"), apply("bash", sudoHostname), ejects})},
      {"no bash: sh", {"bash"},
       Join<Command>({mounts("sh", "/dev/cdrom"), apply("sh", sudoHostname), {shell("sh", "eject"), shell("sh", "eject -t")}})},
      {"no hostname: the system call, neither sudo nor hostname", {"hostname"},
       Join<Command>({mounts("bash", "/dev/cdrom"), apply("bash", Request("sethostname", {"db02"})), ejects})},
      {"no sudo: hostname itself", {"sudo"},
       Join<Command>({mounts("bash", "/dev/cdrom"), apply("bash", Program("hostname", {"db02"})), ejects})},
      {"no eject: unmounted, then the drive asked", {"eject"},
       Join<Command>({mounts("bash", "/dev/cdrom"), apply("bash", sudoHostname),
                      {Request("umount", {"/mnt/cdrom"}), Request("eject", {"/dev/cdrom"})}})},
      {"no eject, the second drive: that drive is asked", {"eject"},
       Join<Command>({mounts("bash", "/dev/cdrom1"), apply("bash", sudoHostname),
                      {Request("umount", {"/mnt/cdrom"}), Request("eject", {"/dev/cdrom1"})}}),
       true, "/dev/cdrom1"},
      {"a mount that does not find the type", {},
       Join<Command>({mounts("bash", "/dev/cdrom"), {typed("bash", "/dev/cdrom")}, apply("bash", sudoHostname), ejects}),
       false},
      {"as Alpine ships: no bash, no sudo, BusyBox's mount", {"bash", "sudo"},
       Join<Command>({mounts("sh", "/dev/cdrom"), {typed("sh", "/dev/cdrom")}, apply("sh", Program("hostname", {"db02"})),
                      {shell("sh", "eject"), shell("sh", "eject -t")}}),
       false},
      {"bash gone with the disk script: the next texts through sh", {},
       Join<Command>({mounts("bash", "/dev/cdrom"), {sudoHostname, shell("bash", script), shell("sh", "echo ok"),
                                                      shell("sh", "eject"), shell("sh", "eject -t")}}),
       true, "/dev/cdrom", "chmod 700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = kSleepBudget;
    for (const std::string& program : c.missing) fake.basePrograms.erase(program);
    fake.WriteFile("/etc/os-release", "ID=arch\n");
    fake.WriteFile("/etc/hostname", "web01\n");
    fake.WriteFile(c.drive, "");
    fake.MakeDir("/mnt/cdrom");
    const std::string record = EncodeBase64(R"({"Token":"t-1","HostName":"db02","IsMount":1,)"
                                            R"("DiskPartStr":"#!/bin/sh\nexit 0\n","DiskPartCmd":"echo ok"})");
    const std::string drive = c.drive;
    fake.onRun = [&](const Command& command) {
      std::string text = command.args.size() == 2 ? command.args[1] : "";
      if (text == "mount -t iso9660 -o ro " + drive + " /mnt/cdrom 2>/dev/null" ||
          (text == "mount " + drive + " /mnt/cdrom 2>/dev/null" && c.mountFindsType)) {
        fake.WriteFile(kSyscfg, record);
      }
      if (c.bashGoesAfter && text.starts_with(c.bashGoesAfter)) fake.basePrograms.erase("bash");
      return Exited(0);
    };
    cloudInit();
    EXPECT_EQ(fake.commands, c.commands);
    EXPECT_EQ(fake.sleeps, (std::vector<int>{2, 5, 20}));  // the typed mount looks again at once
    EXPECT_EQ(fake.FileText(kTokenFile), "t-1");
  }
}

// A guest with neither bash nor sh starts no shell: the texts go to bash, which cannot start, so the
// medium is never mounted and the scan waits, as before.
TEST(StandInTest, WithoutAnyShellNothingMounts) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.basePrograms.erase("bash");
  fake.basePrograms.erase("sh");
  fake.WriteFile("/dev/cdrom", "");
  fake.MakeDir("/mnt/cdrom");
  fake.onRun = [](const Command&) { return ProgramResult{}; };  // not started
  fake.sleepBudget = 11;
  EXPECT_THROW(cloudInit(), SleepBudgetExhausted);
  EXPECT_EQ(fake.commands, (std::vector<Command>{Shell("umount /dev/cdrom>/dev/null"),
                                                 Shell("mount /dev/cdrom /mnt/cdrom 2>/dev/null"),
                                                 Shell("mount -t iso9660 -o ro /dev/cdrom /mnt/cdrom 2>/dev/null")}));
  EXPECT_EQ(fake.sleeps, (std::vector<int>{2, 5, 5}));
}

}  // namespace
}  // namespace dorvane
