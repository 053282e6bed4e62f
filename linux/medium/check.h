// What the agent makes of a record, field by field: what takes effect, and what it silently ignores.
#ifndef DORVANE_LINUX_MEDIUM_CHECK_H_
#define DORVANE_LINUX_MEDIUM_CHECK_H_

#include <string>

namespace dorvane {

struct Style;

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

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_CHECK_H_
