// Plain text helpers that depend on no locale: letter case and digits, lines, placeholders filled from
// a lookup, and texts as shell words. Letter case is for comparing texts with the ASCII names and keys
// the agent knows. Beyond ASCII only a few characters lower-case or fold to an ASCII letter; every other
// character stays as it is, so it can neither make nor break a match with an ASCII text, and no Unicode
// tables are needed.
#ifndef DORVANE_LINUX_TEXT_TEXT_H_
#define DORVANE_LINUX_TEXT_TEXT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// Lower case: A-Z, and the dotted capital I and the Kelvin sign, whose lower cases are i and k.
std::string LowerCase(std::string_view text);

// Simple case folding, for case-insensitive equality: A-Z, and the long s and the Kelvin sign, which
// fold to s and k.
std::string FoldCase(std::string_view text);

// 0-9 only, whatever the locale.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A-Z and a-z only, whatever the locale.
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a hexadecimal digit in either case; -1 for any other character.
int HexValue(char c);

// True when every character of `text` is an ASCII letter, a digit or one of ". : - _ / % + , @ =":
// characters no shell gives a meaning to, inside quotes or out, and that keep a word of a configuration
// line whole. True for the empty text.
bool IsPlainShellText(std::string_view text);

// The lines of `text`, without their line feeds; a last line feed ends a line rather than starting an
// empty one, so "" has no lines and "a\n" one.
std::vector<std::string_view> SplitLines(std::string_view text);

// The value of a placeholder's key; nothing for a key it does not know.
using PlaceholderLookup = std::function<std::optional<std::string>(std::string_view key)>;

// `text` with each "{{.key}}" replaced by what `lookup` gives for `key`, and by nothing for an unknown
// key. Values are not looked into again, so a brace in one stays text; from a "{{." without a later
// "}}" on, the text stays as it is.
std::string FillPlaceholders(std::string_view text, const PlaceholderLookup& lookup);

// A text as one POSIX shell word. A plain text (IsPlainShellText) stays as it is; any other, the empty
// one included, gets single quotes, so a path with a blank or a shell character still names the one file.
std::string ShellWord(std::string_view text);

// `text` in double quotes, a backslash before each double quote or backslash inside: whatever it holds,
// a reader sees where it ends. Control characters stay as they are.
std::string DoubleQuoted(std::string_view text);

// "1 byte", "2 bytes".
std::string ByteCount(size_t n);

}  // namespace dorvane

#endif  // DORVANE_LINUX_TEXT_TEXT_H_
