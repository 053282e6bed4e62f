#include "linux/medium/tool.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "linux/medium/test_record.h"
#include "linux/provisioning/base64.h"
#include "linux/provisioning/syscfg.h"
#include "linux/system/real_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

// The machine as the tool sees it, with every call that would change it or start a program counted.
class WatchedSystem : public RealSystem {
 public:
  std::vector<std::string> changes;
  std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                             std::string* error) override {
    changes.push_back("write " + path);
    return RealSystem::OpenForWrite(path, how, mode, error);
  }
  bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) override {
    changes.push_back("replace " + path);
    return RealSystem::ReplaceFile(path, content, error);
  }
  bool Remove(const std::string& path, std::string*) override {
    changes.push_back("remove " + path);
    return false;
  }
  bool Chmod(const std::string& path, unsigned, std::string*) override {
    changes.push_back("chmod " + path);
    return false;
  }
  bool Symlink(const std::string&, const std::string& link, std::string*) override {
    changes.push_back("symlink " + link);
    return false;
  }
  ProgramResult RunProgram(const ProgramCall& call) override {
    changes.push_back("run " + call.program);
    return {};
  }
  void Sleep(int seconds) override { changes.push_back("sleep " + std::to_string(seconds)); }
};

class ToolTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& content) { return dir_.Write(name, content); }

  int Run(const std::vector<std::string>& args, bool color = false) {
    output_ = {};
    ScopedSystem scoped(machine_);
    return RunMediumTool(args, color, &output_);
  }

  ScopedTempDir dir_;
  WatchedSystem machine_;
  ToolOutput output_;
};

// preview reads the record and nothing else changes on the machine: no file written, no program
// started, no pause; the pass ran entirely on the guest in memory.
TEST_F(ToolTest, PreviewChangesNothing) {
  std::string record = File("record.json", TestRecord());
  EXPECT_EQ(Run({"preview", record, "--distro", "ubuntu:22.04"}), 0) << output_.err;
  EXPECT_EQ(machine_.changes, std::vector<std::string>{});
  EXPECT_NE(output_.out.find("write  /etc/netplan/50-cloud-init.yaml"), std::string::npos) << output_.out;
  EXPECT_NE(output_.out.find("wait   20 s"), std::string::npos) << output_.out;
}

// The help of each command, and errors that name what is wrong, on standard error with exit status 3.
TEST_F(ToolTest, HelpAndUsageErrors) {
  std::string record = File("record.json", TestRecord());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // a piece of each
  } cases[] = {
      {{"--help"}, 0, "Usage: dorvane-medium COMMAND RECORD", ""},
      {{"check", "--help"}, 0, "Usage: dorvane-medium check RECORD\n", ""},
      {{"preview", "--help"}, 0, "ubuntu:22.04, ubuntu:24.04, debian:10", ""},
      {{"make", "-h"}, 0, "Usage: dorvane-medium make RECORD -o FILE\n", ""},
      {{}, 3, "", "a command is missing"},
      {{"burn", record}, 3, "", "no command named \"burn\""},
      {{"preview", record}, 3, "", "preview needs a guest: --distro NAME or --root DIR"},
      {{"preview", record, "--distro", "slackware:15"}, 3, "", "no built-in guest named \"slackware:15\""},
      {{"preview", record, "--distro", "debian:12", "--nic", "eth0=52:54:00"}, 3, "", "--nic wants NAME=MAC"},
      {{"preview", record, "--root", dir_.Path("none")}, 3, "", "is not a folder"},
      {{"preview", record, "--distro", "debian:12", "--read-only", "/opt/"}, 0,
       "Token kept: /var/lib/dorvane/log.log", ""},
      {{"preview", record, "--distro", "debian:12", "--read-only", "opt"}, 3, "", "--read-only wants a folder"},
      {{"make", record}, 3, "", "make needs a record file and -o FILE"},
      {{"check", dir_.Path("missing.json")}, 3, "",
       "cannot read the record: open " + dir_.Path("missing.json") + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_NE(output_.out.find(c.out), std::string::npos) << output_.out;
    EXPECT_NE(output_.err.find(c.err), std::string::npos) << output_.err;
  }
}

// Colours go to a terminal only, and never when NO_COLOR is set to anything; with them, findings and
// diff lines are painted, without them no escape byte is written, whatever the record holds.
TEST_F(ToolTest, ColoursOnlyWhereWanted) {
  EXPECT_TRUE(WantsColor(true, nullptr));
  EXPECT_TRUE(WantsColor(true, ""));
  EXPECT_FALSE(WantsColor(true, "1"));
  EXPECT_FALSE(WantsColor(false, nullptr));

  // An escape sequence in a record's values is shown escaped, never passed to the terminal.
  std::string json = TestRecord();
  json.insert(json.size() - 1, R"(,"IsMount":1,"DiskPartStr":"mkfs.ext4 /dev/vdb",)"
                                R"("DiskPartCmd":"echo \u001b[2J \u001b]0;x\u0007","Passwd2":"")");
  std::string record = File("record.json", json);
  struct Case {
    std::vector<std::string> args;
    std::string painted;
  } cases[] = {
      {{"check", record}, "\x1b[33mignored\x1b[0m"},
      {{"preview", record, "--distro", "debian:12"}, "\x1b[32m+tok-1\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Run(c.args);
    EXPECT_EQ(output_.out.find('\x1b'), std::string::npos) << output_.out;
    EXPECT_NE(output_.out.find("\\x1b"), std::string::npos) << output_.out;
    Run(c.args, true);
    EXPECT_NE(output_.out.find(c.painted), std::string::npos) << output_.out;
  }
}

// make writes an ISO 9660 image with Rock Ridge whose file syscfg, read back by an independent reader,
// is the Base64 of the record and decodes to it; a syscfg file goes in as it stands.
TEST_F(ToolTest, MakeWritesTheMedium) {
  struct Case {
    const char* name;
    std::string input;
    std::string syscfg;
  } cases[] = {
      {"JSON", TestRecord(), EncodeBase64(TestRecord())},
      {"syscfg", EncodeBase64(TestRecord()) + "\n", EncodeBase64(TestRecord()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record = File("record", c.input);
    std::string image = dir_.Path("medium.iso");
    ASSERT_EQ(Run({"make", record, "-o", image}), 0) << output_.err;
    EXPECT_EQ(machine_.changes, std::vector<std::string>{"write " + image});
    ProgramResult extracted = RunTool("isoinfo", {"-R", "-x", "/syscfg", "-i", image});
    ASSERT_TRUE(extracted.started) << extracted.error;
    ASSERT_EQ(extracted.exitStatus, 0);
    EXPECT_EQ(extracted.output, c.syscfg);
    std::optional<Syscfg> decoded = ParseSyscfg(extracted.output);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Token, "tok-1");
    EXPECT_EQ(decoded->Mac1, "52:54:00:ab:cd:ef");
    std::string description = RunTool("isoinfo", {"-d", "-i", image}).output;
    EXPECT_NE(description.find("Rock Ridge signatures version 1 found"), std::string::npos) << description;
    std::string listing = RunTool("isoinfo", {"-R", "-l", "-i", image}).output;
    EXPECT_NE(listing.find("-r--r--r--"), std::string::npos) << listing;
    machine_.changes.clear();
  }
}

// A record that cannot be decoded gets no medium.
TEST_F(ToolTest, MakeRefusesAnUndecodableRecord) {
  std::string record = File("record", "not base64!");
  std::string image = dir_.Path("medium.iso");
  EXPECT_EQ(Run({"make", record, "-o", image}), 2);
  EXPECT_NE(output_.err.find("no medium written"), std::string::npos) << output_.err;
  EXPECT_FALSE(fs::exists(image));
  EXPECT_EQ(machine_.changes, std::vector<std::string>{});
}

}  // namespace
}  // namespace dorvane
