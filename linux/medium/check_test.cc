#include "linux/medium/check.h"

#include <gtest/gtest.h>

#include "linux/medium/preview.h"
#include "linux/medium/test_record.h"
#include "linux/provisioning/base64.h"

namespace dorvane {
namespace {

// Each way the agent silently ignores part of a record is reported with the field and the reason, and
// turns the exit status to 1; a record that does what it asks gives 0, one that cannot be decoded 2.
TEST(CheckTest, FindingsAndStatus) {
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
    CheckReport report = CheckRecord(c.syscfg, Style{});
    EXPECT_EQ(report.status, c.status) << report.text;
    EXPECT_NE(report.text.find(c.finding), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find(kTestPassword), std::string::npos) << "the password is never shown";
    EXPECT_EQ(report.text.find("ignored") != std::string::npos, c.status == kRecordIgnored) << report.text;
  }
}

}  // namespace
}  // namespace dorvane
