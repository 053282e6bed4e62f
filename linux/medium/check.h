// What the agent makes of a record, field by field: what takes effect, and what it silently ignores.
#ifndef DORVANE_LINUX_MEDIUM_CHECK_H_
#define DORVANE_LINUX_MEDIUM_CHECK_H_

#include <optional>
#include <string>

#include "linux/medium/terminal.h"
#include "linux/provisioning/syscfg.h"

namespace dorvane {

enum CheckStatus {
  kRecordAsMeant = 0,  // the record does what it seems to ask
  kRecordIgnored = 1,  // the agent silently ignores some of it
  kRecordUndecodable = 2,
};

struct CheckReport {
  CheckStatus status = kRecordAsMeant;
  std::string text;  // one line per finding, for people
};

// `syscfg` is the medium's file (Base64 of the JSON).
CheckReport CheckRecord(const std::string& syscfg, const Style& style);

// The report on a file whose record is not a JSON object (DecodeSyscfg's result); nothing when it is one.
std::optional<CheckReport> UndecodableReport(const std::optional<SyscfgDecoding>& decoding, const Style& style);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_CHECK_H_
