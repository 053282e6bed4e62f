#include "linux/identity/patterns.h"

#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kQuote = '"';
constexpr char kUnderscore = '_';

// From `from` to the end of its line, the line feed excluded.
std::string_view RestOfLine(std::string_view text, size_t from) {
  size_t end = text.find(kLineFeed, from);
  return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

}  // namespace

std::optional<std::string> FindUnprefixedKey(std::string_view text, std::string_view key) {
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    if (at > 0 && text[at - 1] == kUnderscore) continue;
    size_t value = at + key.size();
    if (value < text.size() && text[value] == kQuote) ++value;  // the optional quote is greedy
    return std::string(RestOfLine(text, value));
  }
  return std::nullopt;
}

std::optional<std::string> FindQuotedValue(std::string_view text, std::string_view key) {
  std::string opening = std::string(key) + kQuote;
  size_t at = text.find(opening);
  while (at != std::string_view::npos) {
    size_t value = at + opening.size();
    std::string_view line = RestOfLine(text, value);
    size_t close = line.rfind(kQuote);
    if (close != std::string_view::npos) return std::string(line.substr(0, close));
    // A later occurrence on this line would bring its own quote into this one's value, so a line
    // that failed once cannot match again: go on after it.
    at = text.find(opening, value + line.size());
  }
  return std::nullopt;
}

std::optional<std::string> FindDigitPointDigit(std::string_view text) {
  for (size_t at = 0; at + 2 < text.size(); ++at) {
    if (IsDigit(text[at]) && text[at + 1] == '.' && IsDigit(text[at + 2])) return std::string(text.substr(at, 3));
  }
  return std::nullopt;
}

std::string TrimChar(std::string_view text, char c) {
  size_t first = text.find_first_not_of(c);
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(c);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace dorvane
