/*
 * Holds the checker's wording and status to a table of records, then compares its verdicts with a
 * real pass of the agent on a fake system. Both tables vary one base record by adding JSON members
 * after those TestRecord already has, so an added member overrides an earlier one for the same
 * field. The second test runs the pass first, notes which steps left a trace, and then measures
 * both the report and StepRefusal against that. Changing a step's limits, its reason or the
 * report's layout therefore means looking at these tables too.
 */
#include "linux/medium/check.h"

#include <gtest/gtest.h>

#include "linux/medium/preview.h"
#include "linux/medium/terminal.h"
#include "linux/medium/test_record.h"
#include "linux/provisioning/base64.h"
#include "linux/provisioning/cycle.h"
#include "linux/provisioning/steps.h"
#include "linux/system/system.h"
#include "tests/support/fake_system.h"

namespace dorvane {
namespace {

// Each way the agent silently ignores part of a record is reported with the field and the reason, and
// turns the exit status to 1; a record that does what it asks gives 0, one that cannot be decoded 2.
TEST(CheckTest, FindingsAndStatus) {
  // Each row gives the whole input file and one piece of text that must appear in the report. Most
  // pieces start with the mark and its padding, so they check the verdict along with the reason.
  // The rows that end in kRecordUndecodable bypass or break TestRecord, since it yields a good
  // object.
  struct Case {
    const char* name;
    std::string syscfg;
    CheckStatus status;
    std::string finding;  // a piece of the report
  } cases[] = {
      {"as meant", EncodeBase64(TestRecord()), kRecordAsMeant, "ok       host name: takes effect: the guest is renamed \"db02\""},
      {"disk script and command", EncodeBase64(TestRecord(R"(,"IsMount":1,"DiskPartStr":"mkfs.ext4 /dev/vdb","DiskPartCmd":"mount -a")")),
       kRecordAsMeant, "ok       DiskPartCmd: takes effect: run after the disk script"},
      {"IsMount as a text", EncodeBase64(TestRecord(R"(,"IsMount":"1","DiskPartStr":"mkfs.ext4 /dev/vdb")")), kRecordIgnored,
       "ignored  \"IsMount\": IsMount given as a text: the agent takes only a whole number"},
      {"IsMount not 1", EncodeBase64(TestRecord(R"(,"IsMount":2,"DiskPartStr":"mkfs.ext4 /dev/vdb")")), kRecordIgnored,
       "ignored  disk: IsMount is 2; it must be 1: no disk script runs"},
      {"short disk command", EncodeBase64(TestRecord(R"(,"IsMount":1,"DiskPartStr":"mkfs.ext4 /dev/vdb","DiskPartCmd":"ls")")),
       kRecordIgnored, "ignored  DiskPartCmd: is 2 bytes; it must be at least 6"},
      {"a text where text is wanted", EncodeBase64(TestRecord(R"(,"Dns2":8)")), kRecordIgnored,
       "ignored  \"Dns2\": Dns2 given as a number: the agent takes only a text here"},
      {"no such field", EncodeBase64(TestRecord(R"(,"mask":"255.255.255.0")")), kRecordIgnored,
       "ignored  \"mask\": no field has this name, so the agent ignores it (the field is NetMask)"},
      {"replaced", EncodeBase64(TestRecord(R"(,"hostname":"db03")")), kRecordIgnored,
       "ignored  \"HostName\": replaced by a later member that sets HostName too"},
      {"null", EncodeBase64(TestRecord(R"(,"Token":null)")), kRecordIgnored, "ignored  \"Token\": null leaves Token as it was"},
      {"short password", EncodeBase64(TestRecord(R"(,"Passwd":"12345")")), kRecordIgnored,
       "ignored  password: Passwd is 5 bytes; the agent sets it only when it is at least 6: root's password stays"},
      {"no user name", EncodeBase64(TestRecord(R"(,"Username":"")")), kRecordIgnored, "Username is empty"},
      {"short Mac", EncodeBase64(TestRecord(R"(,"Mac":"52:54:")")), kRecordIgnored,
       "ignored  network: Mac is 6 bytes; the network step runs only when Mac is at least 7"},
      {"netmask with holes", EncodeBase64(TestRecord(R"(,"NetMask1":"255.0.255.0")")), kRecordIgnored,
       "ignored  NetMask1: \"255.0.255.0\" is not a contiguous netmask: where a prefix length is written it becomes 0"},
      {"not IPv4", EncodeBase64(TestRecord(R"(,"Gateway":"192.0.2.256")")), kRecordIgnored,
       "ignored  Gateway: \"192.0.2.256\" is not an IPv4 address"},
      // Whether the agent leaves the step out or writes the value, the report names the value.
      {"blank in a network value", EncodeBase64(TestRecord(R"(,"Ip":"192.0.2.10 ")")), kRecordIgnored, "\"192.0.2.10 \""},
      {"a shell-active network value", EncodeBase64(TestRecord(R"(,"Dns1":"203.0.113.53;reboot")")), kRecordIgnored,
       "ignored  network: Dns1 \"203.0.113.53;reboot\" holds a character other than letters, digits and "
       ". : - _ / % + , @ =, so the agent leaves the network step out: no address, gateway or resolver is set"},
      {"a quote and a line feed in Mac1, shown escaped",
       EncodeBase64(TestRecord(R"(,"Mac1":"52:54:00:ab:cd:ef\"$(reboot)\n")")), kRecordIgnored,
       "network: Mac1 \"52:54:00:ab:cd:ef\\\"$(reboot)\\n\" holds"},
      {"refused host name", EncodeBase64(TestRecord(R"(,"HostName":"db02!")")), kRecordIgnored,
       "it holds !, not only letters, digits, hyphens, underscores and dots"},
      {"one-byte host name", EncodeBase64(TestRecord(R"(,"HostName":"d")")), kRecordIgnored,
       "ignored  host name: HostName \"d\" is refused: it is 1 byte, and the agent wants at least 2"},
      {"second gateway", EncodeBase64(TestRecord(R"(,"Gateway1":"198.51.100.1")")), kRecordIgnored,
       "ignored  Gateway1: the agent writes it into no file: ignored"},
      {"not Base64", "eyJ9*", kRecordUndecodable, "not strict Base64 text"},
      {"not JSON", EncodeBase64("{\"Token\":"), kRecordUndecodable, "the record is not well-formed JSON"},
      {"not an object", EncodeBase64("[1]"), kRecordUndecodable, "the record is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default Style adds no colour codes, which would otherwise split the mark from the subject
    // and defeat the searches below.
    CheckReport report = CheckRecord(c.syscfg, Style{});
    EXPECT_EQ(report.status, c.status) << report.text;
    EXPECT_NE(report.text.find(c.finding), std::string::npos) << report.text;
    // Checked for each row, including those where the password is not the subject, because the
    // member list mentions Passwd whenever it is set.
    EXPECT_EQ(report.text.find(kTestPassword), std::string::npos) << "the password is never shown";
    // Ties the word to the status in both directions: a report with status 0 or 2 must not contain
    // "ignored" anywhere, not even inside an explanation. Rewording a message with that word would
    // fail here.
    EXPECT_EQ(report.text.find("ignored") != std::string::npos, c.status == kRecordIgnored) << report.text;
  }
}

// What the checker says of each step is what the agent's own pass does: for every record of the table,
// a step the report calls in effect is one the pass takes on a guest, and a step it calls ignored is one
// the pass leaves out, for the reason the pass's own rule gives.
TEST(CheckTest, AgreesWithThePass) {
  // Many rows sit on either side of a limit, so a rule that moves by one byte is caught: "52:54:"
  // is 6 bytes and "eth0abc" 7, "mkfs /dev/" is 10 and "mkfs /dev/b" 11, "ls -l" is 5 and "ls -la"
  // 6. The text starts with a comma because it continues the base record's member list.
  struct Case {
    const char* name;
    std::string more;
  } cases[] = {
      {"as meant", ""},
      {"a 6-byte Mac", R"(,"Mac":"52:54:")"},
      {"a 7-byte Mac", R"(,"Mac":"eth0abc")"},
      {"a shell-active resolver", R"(,"Dns1":"203.0.113.53;reboot")"},
      {"a blank in Ip1", R"(,"Ip1":"198.51.100.10 ")"},
      {"no Username", R"(,"Username":"")"},
      {"another account", R"(,"Username":"admin")"},
      {"a 5-byte Passwd", R"(,"Passwd":"12345")"},
      {"a 6-byte Passwd", R"(,"Passwd":"123456")"},
      {"a line feed in Passwd", R"(,"Passwd":"s3cret\nroot:other")"},
      {"a NUL in Passwd", R"(,"Passwd":"s3cret\u0000Pw")"},
      {"a 1-byte HostName", R"(,"HostName":"d")"},
      {"a 2-byte HostName", R"(,"HostName":"db")"},
      {"a 65-byte HostName", R"(,"HostName":")" + std::string(65, 'h') + "\""},
      {"a line feed in HostName", R"(,"HostName":"db\n10.6.6.6 victim.example")"},
      {"a leading hyphen in HostName", R"(,"HostName":"-db")"},
      {"a leading dot in HostName", R"(,"HostName":".db")"},
      {"disk script and command", R"(,"IsMount":1,"DiskPartStr":"mkfs /dev/b","DiskPartCmd":"ls -la")"},
      {"a 10-byte DiskPartStr", R"(,"IsMount":1,"DiskPartStr":"mkfs /dev/","DiskPartCmd":"ls -la")"},
      {"IsMount 2", R"(,"IsMount":2,"DiskPartStr":"mkfs.ext4 /dev/vdb","DiskPartCmd":"mount -a")"},
      {"a 5-byte DiskPartCmd", R"(,"IsMount":1,"DiskPartStr":"mkfs.ext4 /dev/vdb","DiskPartCmd":"ls -l")"},
      {"a command without a script", R"(,"DiskPartCmd":"mount -a")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string syscfg = EncodeBase64(TestRecord(c.more));
    // Dereferenced without a check, so a row must decode to a record; undecodable input belongs in
    // the table of the test above.
    const Syscfg record = *ParseSyscfg(syscfg);

    // A new fake for each row, so commands and enumerations from one record cannot count for the
    // next. The files and the interface have to be in place before cloudInit runs, since the pass
    // reads them.
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.sleepBudget = 600;
    fake.WriteFile(kDevices[0], "");
    fake.WriteFile(kSyscfgPath, syscfg);
    // The hardware address is six raw bytes, 52:54:00:12:34:56, not text. The explicit length is
    // needed because the third byte is a NUL, which would otherwise end the string after two.
    fake.interfaceScript.push_back(std::vector<Interface>{{"eth0", std::string("\x52\x54\x00\x12\x34\x56", 6)}});
    cloudInit();
    // Looks at the first argument as well as the program, so a tool started through another
    // program is recognised too.
    auto ran = [&](const std::string& program) {
      for (const Command& command : fake.commands) {
        if (command.program == program || (!command.args.empty() && command.args[0] == program)) return true;
      }
      return false;
    };
    // Searches the texts handed to a shell, where the disk script and the disk command show up,
    // with a test supplied by the caller.
    auto shell = [&](auto matches) {
      for (const std::string& text : fake.ShellTexts()) {
        if (matches(text)) return true;
      }
      return false;
    };
    // The evidence for each step is an effect the fake recorded, not a rule: interfaces were
    // enumerated, chpasswd or hostname was run, a shell text names diskpart.sh, or a shell text
    // equals DiskPartCmd exactly. An empty DiskPartCmd is ruled out first, so that an empty shell
    // text could not pass for it.
    struct Step {
      ApplyStep step;
      std::string subject;
      // Stored as a plain bool before the checker is called, so the checker's own trial run cannot
      // change the answer.
      bool taken;  // by the pass, as the guest saw it
    } steps[] = {
        {ApplyStep::kNetwork, "network", fake.enumerations > 0},
        {ApplyStep::kPassword, "password", ran("chpasswd")},
        {ApplyStep::kHostName, "host name", ran("hostname")},
        {ApplyStep::kDisk, "disk", shell([](const std::string& t) { return t.find("diskpart.sh") != std::string::npos; })},
        {ApplyStep::kDiskCommand, "DiskPartCmd",
         shell([&](const std::string& t) { return !record.DiskPartCmd.empty() && t == record.DiskPartCmd; })},
    };

    const std::string report = CheckRecord(syscfg, Style{}).text;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.subject);
      // The words "takes effect" are needed: an accepted DiskPartCmd member also gives a line
      // starting with "ok" and the bare field name, but followed by its value. A step the record
      // does not ask for has no line at all, which reads as not in effect, and the pass must not
      // have taken it either.
      bool inEffect = report.find("ok       " + step.subject + ": takes effect") != std::string::npos;
      EXPECT_EQ(inEffect, step.taken) << report;
      std::optional<std::string> refusal = StepRefusal(step.step, record);
      // Asked for each step, even one the report is silent about, so the shared rule itself is
      // compared with what the pass did.
      EXPECT_EQ(!refusal, step.taken);
      // Matches step lines only. An ignored member has its key in double quotes, so a line for the
      // member "DiskPartCmd" is not mistaken for one about the step.
      bool ignored = report.find("ignored  " + step.subject + ": ") != std::string::npos;
      if (ignored) {
        // The reason goes through Printable as it does in the report, or one that quotes a line
        // feed would not be found. If the rule has no refusal for a step reported as ignored, the
        // search is for "(taken)", a text meant not to be there, and the check fails.
        EXPECT_NE(report.find(Printable(refusal.value_or("(taken)"))), std::string::npos) << report;
      }
    }
  }
}

}  // namespace
}  // namespace dorvane
