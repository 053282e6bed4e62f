#include "linux/text/text.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// Letter case maps only what can meet an ASCII letter; other characters stay, so they never make a match.
TEST(TextTest, LowerCaseAndFoldCase) {
  EXPECT_EQ(LowerCase("CentOS Linux"), "centos linux");
  EXPECT_EQ(LowerCase("DEB\xC4\xB0" "AN"), "debian");        // capital I with a dot lower-cases to i
  EXPECT_EQ(LowerCase("\xE2\x84\xAA" "X"), "kx");             // the Kelvin sign to k
  EXPECT_EQ(LowerCase("\xC5\xBF"), "\xC5\xBF");               // the long s is already lower case
  EXPECT_EQ(LowerCase("\xC3\x89\xFF"), "\xC3\x89\xFF");      // other letters and stray bytes stay

  EXPECT_EQ(FoldCase("To\xE2\x84\xAA" "EN"), "token");        // the Kelvin sign folds to k
  EXPECT_EQ(FoldCase("U\xC5\xBF" "ername"), "username");        // the long s to s
  EXPECT_EQ(FoldCase("\xC4\xB0"), "\xC4\xB0");                 // the dotted capital I has no simple folding to i
  EXPECT_EQ(FoldCase("\xC3\x89TH0"), "\xC3\x89th0");
}

// The ASCII letters map at both ends of the alphabet, and their neighbours stay as they are.
TEST(TextTest, CaseMapsTheWholeAlphabetAndNothingBeside) {
  struct Case {
    const char* text;
    const char* mapped;
  } cases[] = {
      {"@", "@"}, {"A", "a"}, {"B", "b"}, {"Y", "y"}, {"Z", "z"}, {"[", "["},
      {"`", "`"}, {"a", "a"}, {"z", "z"}, {"{", "{"}, {"ZAZ", "zaz"}, {"@[`{", "@[`{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LowerCase(c.text), c.mapped);
    EXPECT_EQ(FoldCase(c.text), c.mapped);
  }
}

// Digits are 0-9 and nothing beside them.
TEST(TextTest, IsDigit) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(IsDigit(c)) << c;
  for (char c : std::string("/:aO \xD9\xA0")) EXPECT_FALSE(IsDigit(c)) << c;
  for (char c : std::string("azAZ")) EXPECT_TRUE(IsLetter(c)) << c;
  for (char c : std::string("@[`{09_ \xC3\xA9")) EXPECT_FALSE(IsLetter(c)) << c;
}

// Hexadecimal digits in either case have their values; their neighbours in ASCII have none.
TEST(TextTest, HexValue) {
  for (std::string digits : {"0123456789abcdef", "0123456789ABCDEF"}) {
    for (int value = 0; value < 16; ++value) EXPECT_EQ(HexValue(digits[value]), value) << digits[value];
  }
  for (char c : std::string("/:@G`g \xC3")) EXPECT_EQ(HexValue(c), -1) << c;
}

// Exactly the letters, the digits and ". : - _ / % + , @ =" are plain, every other byte is not; a
// plain text is its own shell word, any other is single-quoted.
TEST(TextTest, PlainShellTextAndShellWord) {
  const std::string plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-_/%+,@=";
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    SCOPED_TRACE(byte);
    EXPECT_EQ(IsPlainShellText("192.0.2.1" + text), plain.find(text) != std::string::npos);
  }
  EXPECT_TRUE(IsPlainShellText(""));
  EXPECT_TRUE(IsPlainShellText("2001:db8::53%eth0"));
  EXPECT_FALSE(IsPlainShellText(std::string("a\0b", 3)));
  struct Case {
    std::string text;
    std::string word;
  } cases[] = {
      {"/opt/dorvane/diskpart.sh", "/opt/dorvane/diskpart.sh"},
      {"a=b,c@d", "a=b,c@d"},
      {"", "''"},
      {"it's mine", "'it'\\''s mine'"},
      {"$(x)", "'$(x)'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShellWord(c.text), c.word);
  }
}

// Lines end at line feeds; the last line feed ends a line instead of starting an empty one.
TEST(TextTest, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\n", {"a\r", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

// Known keys give their values, unknown ones nothing; a value is never read for placeholders, and from
// an unclosed placeholder on the text stays as it is.
TEST(TextTest, FillPlaceholders) {
  const PlaceholderLookup lookup = [](std::string_view key) -> std::optional<std::string> {
    if (key == "a") return "1";
    if (key == "b") return "{{.a}}";
    if (key == "empty") return "";
    return std::nullopt;
  };
  struct Case {
    std::string text;
    std::string filled;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"x={{.a}};", "x=1;"},
      {"{{.a}}{{.a}}{{.empty}}{{.a}}", "111"},
      {"[{{.missing}}][{{.empty}}]", "[][]"},
      {"{{.b}}", "{{.a}}"},
      {"{{ .a}} {.a} {{a}}", "{{ .a}} {.a} {{a}}"},
      {"{{.a}} {{.a", "1 {{.a"},
      {"{{.a {{.a}}", ""},  // the key runs to the first "}}"
      {"{{.a}}}", "1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillPlaceholders(c.text, lookup), c.filled);
  }
}

}  // namespace
}  // namespace dorvane
