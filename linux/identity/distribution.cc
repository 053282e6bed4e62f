#include "linux/identity/distribution.h"

#include <charconv>
#include <cstdlib>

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
constexpr std::string_view kDecimalCharacters = "0123456789+-.eE";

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

double ReadVersion(std::string_view ver) {
  // Only decimal notation counts: no blanks, no hexadecimal, no words for infinity or not-a-number.
  if (ver.empty() || ver.find_first_not_of(kDecimalCharacters) != std::string_view::npos) return 0;
  std::string_view digits = ver;
  if (digits[0] == '+') {  // the reader below takes a minus sign only
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return 0;
  }
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return 0;
  if (error == std::errc::result_out_of_range) {
    // A number too large or too small for a double still is one: it reads as the nearest one there is.
    return std::strtod(std::string(digits).c_str(), nullptr);
  }
  if (error != std::errc()) return 0;
  return value;
}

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
