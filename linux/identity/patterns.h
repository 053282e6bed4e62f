// Fixed text patterns over the whole text of a release or configuration file. Each scanner gives the
// first match's captured text, with the results a regular expression search of the whole file would
// give: the earliest match wins, `.` stops at a line feed but takes a carriage return, and a negated
// class takes a line feed.
#ifndef DORVANE_LINUX_IDENTITY_PATTERNS_H_
#define DORVANE_LINUX_IDENTITY_PATTERNS_H_

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// `[^_]KEY="?(.*)"?` for a key such as "ID=" or "HOSTNAME=": the key not preceded by an underscore
// (the very start of the text counts as a fit), one double quote after it passed over, then the rest
// of its line, a closing quote and trailing blanks included.
std::optional<std::string> FindUnprefixedKey(std::string_view text, std::string_view key);

// `KEY"(.*)"` for a key such as "VERSION_ID=": everything between the quote after the key and the
// last double quote on the same line. An occurrence without a closing quote on its line is no match.
std::optional<std::string> FindQuotedValue(std::string_view text, std::string_view key);

// `([0-9]{1}\.[0-9])`: one digit, a point and one digit.
std::optional<std::string> FindDigitPointDigit(std::string_view text);

// Every `c` removed from both ends; the same character inside stays.
std::string TrimChar(std::string_view text, char c);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_PATTERNS_H_
