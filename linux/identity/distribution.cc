#include "linux/identity/distribution.h"

#include "linux/identity/patterns.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kOsRelease = "/etc/os-release";
constexpr const char* kCentosRelease = "/etc/centos-release";
constexpr const char* kIdKey = "ID=";
constexpr const char* kVersionIdKey = "VERSION_ID=";
constexpr const char* kCentosName = "CentOS";
constexpr char kQuote = '"';

DistributionIdentity FromOsRelease(const std::string& text) {
  return {FindUnprefixedKey(text, kIdKey).value_or(""), FindQuotedValue(text, kVersionIdKey).value_or("")};
}

DistributionIdentity FromCentosRelease(const std::string& text) {
  DistributionIdentity identity;
  if (text.find(kCentosName) != std::string::npos) identity.osStr = kCentosName;
  identity.verStr = FindDigitPointDigit(text).value_or("");
  return identity;
}

}  // namespace

DistributionIdentity OsAndVer() {
  DistributionIdentity identity;
  // Only a missing file is absent: one that is there but cannot be reached or read still decides, as
  // empty text, and the other file is not asked.
  if (IsFileExist(kOsRelease)) {
    identity = FromOsRelease(ReadOrEmpty(kOsRelease));
  } else if (IsFileExist(kCentosRelease)) {
    identity = FromCentosRelease(ReadOrEmpty(kCentosRelease));
  }
  return {TrimChar(identity.osStr, kQuote), TrimChar(identity.verStr, kQuote)};
}

bool IsFileExist(const std::string& filename) {
  return Sys().Stat(filename) != PathStatus::kMissing;  // a failure other than missing counts as there
}

}  // namespace dorvane
