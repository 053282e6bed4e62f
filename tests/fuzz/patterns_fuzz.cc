// The release-file scanners on any text agree with std::regex searches of the patterns they stand for,
// and TrimChar takes the character from both ends and nothing else.
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "linux/identity/patterns.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::fuzz::Show;

// Release files are short; longer texts only slow the std::regex references down (and their recursive
// matcher could overflow the stack on long lines).
constexpr size_t kMaxText = 1024;
// The keys the agent looks for; a fuzzed key of such characters joins them.
constexpr std::string_view kKeys[] = {"ID=", "VERSION_ID=", "HOSTNAME="};
constexpr size_t kMaxKey = 16;
constexpr std::string_view kKeyCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_=";

// `.` of the patterns stops at a line feed only; std::regex's would stop at a carriage return too.
constexpr const char* kRestOfLine = "([^\\n]*)";

std::optional<std::string> Search(const std::string& text, const std::string& pattern) {
  static std::map<std::string, std::regex> compiled;  // the fixed keys' patterns come back every run
  if (compiled.size() > 64) compiled.clear();
  auto [it, added] = compiled.try_emplace(pattern);
  if (added) it->second = std::regex(pattern);
  std::smatch match;
  if (!std::regex_search(text, match, it->second)) return std::nullopt;
  return match[1].str();
}

void CheckAgree(const char* scanner, std::string_view key, const std::string& text,
                const std::optional<std::string>& found, const std::optional<std::string>& expected) {
  FUZZ_CHECK(found == expected, std::string(scanner) + " key " + Show(key) + " in " + Show(text) + " gave " +
                                    (found ? Show(*found) : "nothing") + ", the reference " +
                                    (expected ? Show(*expected) : "nothing"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxText) return 0;
  dorvane::fuzz::Pieces pieces(data + 1, size - 1);
  std::string_view fuzzedKey = pieces.Next();
  const std::string text(pieces.Rest());
  std::string_view key = kKeys[data[0] % std::size(kKeys)];
  bool plainKey = fuzzedKey.find_first_not_of(kKeyCharacters) == std::string_view::npos;
  if (!fuzzedKey.empty() && fuzzedKey.size() <= kMaxKey && plainKey) {
    key = fuzzedKey;
  }
  const std::string k(key);

  CheckAgree("FindUnprefixedKey", key, text, dorvane::FindUnprefixedKey(text, key),
             Search(text, "(?:^|[^_])" + k + "\"?" + kRestOfLine));
  CheckAgree("FindQuotedValue", key, text, dorvane::FindQuotedValue(text, key),
             Search(text, k + "\"" + kRestOfLine + "\""));
  CheckAgree("FindDigitPointDigit", "", text, dorvane::FindDigitPointDigit(text), Search(text, "([0-9]{1}\\.[0-9])"));

  const char c = static_cast<char>(data[0]);
  const std::string trimmed = dorvane::TrimChar(text, c);
  // The trimmed text stands in the text after the leading run of `c`, and only `c` follows it.
  size_t leading = text.find_first_not_of(c);
  bool fits = leading == std::string::npos
                  ? trimmed.empty()
                  : !trimmed.empty() && trimmed.front() != c && trimmed.back() != c &&
                        text.compare(leading, trimmed.size(), trimmed) == 0 &&
                        text.find_first_not_of(c, leading + trimmed.size()) == std::string::npos;
  FUZZ_CHECK(fits, "TrimChar " + Show(std::string(1, c)) + " of " + Show(text) + " gave " + Show(trimmed));
  return 0;
}
