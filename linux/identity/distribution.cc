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
constexpr std::string_view kCapitalDottedI = "\xc4\xb0";  // U+0130, whose lower case is "i"
constexpr std::string_view kKelvinSign = "\xe2\x84\xaa";  // U+212A, whose lower case is "k"

std::string ReadOrEmpty(const std::string& path) {
  std::string text;
  if (!Sys().ReadFile(path, &text)) text.clear();  // unreadable, a directory: searched as empty text
  return text;
}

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
  if (IsFileExist(kOsRelease)) {
    identity = FromOsRelease(ReadOrEmpty(kOsRelease));  // even when empty, the other file is not asked
  } else if (IsFileExist(kCentosRelease)) {
    identity = FromCentosRelease(ReadOrEmpty(kCentosRelease));
  }
  return {TrimChar(identity.osStr, kQuote), TrimChar(identity.verStr, kQuote)};
}

// Beyond ASCII only two characters lower-case to an ASCII letter; every other one stays non-ASCII, so
// it can neither make nor break a match with an ASCII name.
std::string LowerCaseName(std::string_view name) {
  std::string lower;
  lower.reserve(name.size());
  while (!name.empty()) {
    if (name.starts_with(kCapitalDottedI)) {
      lower += 'i';
      name.remove_prefix(kCapitalDottedI.size());
    } else if (name.starts_with(kKelvinSign)) {
      lower += 'k';
      name.remove_prefix(kKelvinSign.size());
    } else {
      char c = name[0];
      lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      name.remove_prefix(1);
    }
  }
  return lower;
}

bool IsFileExist(const std::string& filename) { return Sys().Stat(filename) != PathStatus::kMissing; }

}  // namespace dorvane
