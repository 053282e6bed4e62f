// The provisioning record and its decoding from the medium's file.
#ifndef DORVANE_LINUX_PROVISIONING_SYSCFG_H_
#define DORVANE_LINUX_PROVISIONING_SYSCFG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/set_ip.h"

namespace dorvane {

// Texts are bytes as decoded, never trimmed or checked; lengths count bytes.
struct Syscfg {
  std::string Username;
  std::string Passwd;
  std::string HostName;
  std::string Ip;
  std::string Gateway;
  std::string NetMask;
  std::string Mac;
  std::string Ip1;
  std::string Gateway1;
  std::string NetMask1;
  std::string Mac1;
  std::string Dns1;
  std::string Dns2;
  std::string Token;
  int64_t IsMount = 0;
  std::string DiskPartStr;
  std::string DiskPartCmd;

  bool operator==(const Syscfg&) const = default;
};

// The record's fields in their declared order, by name: the one list the decoder, its checks and its
// tests read. `text` is null for IsMount, the one integer.
struct SyscfgField {
  std::string_view name;
  std::string Syscfg::*text;
};
inline constexpr SyscfgField kSyscfgFields[] = {
    {"Username", &Syscfg::Username}, {"Passwd", &Syscfg::Passwd},     {"HostName", &Syscfg::HostName},
    {"Ip", &Syscfg::Ip},             {"Gateway", &Syscfg::Gateway},   {"NetMask", &Syscfg::NetMask},
    {"Mac", &Syscfg::Mac},           {"Ip1", &Syscfg::Ip1},           {"Gateway1", &Syscfg::Gateway1},
    {"NetMask1", &Syscfg::NetMask1}, {"Mac1", &Syscfg::Mac1},         {"Dns1", &Syscfg::Dns1},
    {"Dns2", &Syscfg::Dns2},         {"Token", &Syscfg::Token},       {"IsMount", nullptr},
    {"DiskPartStr", &Syscfg::DiskPartStr}, {"DiskPartCmd", &Syscfg::DiskPartCmd},
};

// Nothing when the Base64 layer is broken. An inner layer that is not one well-formed JSON object
// gives the empty record.
std::optional<Syscfg> ParseSyscfg(std::string_view bytes);

// What became of one member of the record's JSON object, in the order the members stand.
enum class MemberFate {
  kSet,         // it set its field (a later member may replace it)
  kNoField,     // its key selects no field (also "mask" and "mask1", which are map keys)
  kWrongKind,   // a value of the wrong kind for its field: the field keeps its value
  kOutOfRange,  // IsMount given an integer outside the signed 64-bit range
  kNull,        // null leaves the field as it was
};

struct RecordMember {
  std::string key;    // as decoded: escapes resolved, invalid UTF-8 bytes as U+FFFD
  std::string field;  // the name of the field it selected ("Ip", "IsMount"); empty when none
  std::string kind;   // "string", "integer", "number", "true", "false", "null", "object" or "array"
  MemberFate fate;

  bool operator==(const RecordMember&) const = default;
};

enum class InnerLayer { kObject, kNotJson, kNotObject };

// The record with an account of how its inner layer was read.
struct SyscfgDecoding {
  Syscfg record;
  InnerLayer inner = InnerLayer::kObject;
  std::vector<RecordMember> members;  // empty unless inner is kObject
};

// Nothing when the Base64 layer is broken.
std::optional<SyscfgDecoding> DecodeSyscfg(std::string_view fileBytes);

// The inner layer alone: the JSON text of a record.
SyscfgDecoding DecodeRecordJson(std::string_view json);

// The text of the field named exactly `name` ("Ip"); nothing for IsMount, the one integer, or a name that
// is no field's.
const std::string* FieldText(const Syscfg& record, std::string_view name);

// The ten keys of the network settings map, each holding its field's text.
IpInfo BuildIpInfo(const Syscfg& record);

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_SYSCFG_H_
