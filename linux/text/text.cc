/*
 * Locale-independent text helpers that work byte by byte: case mapping, line splitting,
 * placeholder filling and quoting. Both case functions share one mapper and differ only in their
 * table of non-ASCII characters.
 */
#include "linux/text/text.h"

namespace dorvane {
namespace {

struct ToAscii {
  std::string_view from;  // UTF-8
  char to;
};

constexpr std::string_view kPlainPunctuation = ".:-_/%+,@=";

constexpr std::string_view kOpen = "{{.";
constexpr std::string_view kClose = "}}";

constexpr ToAscii kLowerCases[] = {
    {"\xC4\xB0", 'i'},      // U+0130 capital I with dot above
    {"\xE2\x84\xAA", 'k'},  // U+212A Kelvin sign
};
constexpr ToAscii kFoldings[] = {
    {"\xC5\xBF", 's'},      // U+017F long s
    {"\xE2\x84\xAA", 'k'},  // U+212A Kelvin sign
};

template <size_t N>
std::string MapCase(std::string_view text, const ToAscii (&beyondAscii)[N]) {
  std::string mapped;
  // Enough for the whole result, since every table entry shrinks two or three bytes to one.
  mapped.reserve(text.size());
  while (!text.empty()) {
    bool done = false;
    for (const ToAscii& m : beyondAscii) {
      if (text.starts_with(m.from)) {
        mapped += m.to;
        text.remove_prefix(m.from.size());
        done = true;
        break;
      }
    }
    if (done) continue;
    char c = text[0];
    // Bytes outside A-Z pass unchanged, so other UTF-8 sequences and invalid bytes survive intact.
    mapped += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    text.remove_prefix(1);
  }
  return mapped;
}

}  // namespace

std::string LowerCase(std::string_view text) { return MapCase(text, kLowerCases); }

std::string FoldCase(std::string_view text) { return MapCase(text, kFoldings); }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lines are views into the caller's buffer, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Without a line feed, end is npos and substr takes the whole rest.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string FillPlaceholders(std::string_view text, const PlaceholderLookup& lookup) {
  std::string filled;
  for (;;) {
    size_t open = text.find(kOpen);
    // A missing opener carries npos through, so one check below covers both cases. The search
    // starts after the opener: "{{.a {{.a}}" has the key "a {{.a".
    size_t close = open == std::string_view::npos ? open : text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    filled += text.substr(0, open);
    // An unknown key adds nothing, so its placeholder vanishes. Values go straight to the output
    // and are not scanned again, so lookups cannot recurse.
    if (std::optional<std::string> value = lookup(text.substr(open + kOpen.size(), close - open - kOpen.size()))) {
      filled += *value;
    }
    text.remove_prefix(close + kClose.size());
  }
  return filled += text;
}

bool IsPlainShellText(std::string_view text) {
  // Empty text passes this loop, which is why ShellWord tests for it separately and returns ''
  // instead.
  for (char c : text) {
    if (!IsLetter(c) && !IsDigit(c) && kPlainPunctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string ShellWord(std::string_view text) {
  if (!text.empty() && IsPlainShellText(text)) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string DoubleQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash itself is escaped too, or one already in the text would change the meaning of
    // the character after it.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string ByteCount(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace dorvane
