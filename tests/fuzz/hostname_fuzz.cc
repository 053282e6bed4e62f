// The host-name replacement on any file text and names agrees with a position-by-position reference:
// left to right, each occurrence with no letter, digit or hyphen beside it is replaced, and the search
// goes on after it.
#include <string>
#include <string_view>

#include "linux/identity/hostname.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::fuzz::Show;

bool JoinsName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

std::string Reference(std::string_view text, std::string_view oldName, std::string_view newName) {
  if (oldName.empty()) return std::string(text);
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i + oldName.size();
    bool whole = text.substr(i, oldName.size()) == oldName && (i == 0 || !JoinsName(text[i - 1])) &&
                 (end >= text.size() || !JoinsName(text[end]));
    if (whole) {
      result += newName;
      i = end;
    } else {
      result += text[i++];
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dorvane::fuzz::Pieces pieces(data, size);
  std::string_view oldName = pieces.Next();
  std::string_view newName = pieces.Next();
  std::string_view text = pieces.Rest();

  const std::string replaced = dorvane::ReplaceWholeName(text, oldName, newName);
  const std::string expected = Reference(text, oldName, newName);
  FUZZ_CHECK(replaced == expected, "old " + Show(oldName) + " new " + Show(newName) + " in " + Show(text) +
                                       " gave " + Show(replaced) + ", the reference " + Show(expected));
  return 0;
}
