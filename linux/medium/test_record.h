// The record the tests of dorvane-medium start from: two interfaces with every value, so that what
// they assert does not hang on how records for one interface are handled.
#ifndef DORVANE_LINUX_MEDIUM_TEST_RECORD_H_
#define DORVANE_LINUX_MEDIUM_TEST_RECORD_H_

#include <string>

namespace dorvane {

inline constexpr const char* kTestPassword = "s3cret-Pw";

// The record's JSON with `more` members added at its end (each starting with a comma).
inline std::string TestRecord(const std::string& more = "") {
  return std::string(R"({"Username":"root","Passwd":"s3cret-Pw","HostName":"db02","Ip":"192.0.2.10",)") +
         R"("NetMask":"255.255.255.0","Gateway":"192.0.2.1","Mac":"52:54:00:12:34:56","Ip1":"198.51.100.10",)" +
         R"("NetMask1":"255.255.255.0","Mac1":"52:54:00:ab:cd:ef","Dns1":"203.0.113.53","Dns2":"203.0.113.54",)" +
         R"("Token":"tok-1")" + more + "}";
}

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_TEST_RECORD_H_
