// Texts from records and guests shown safely on a terminal, and colours for those who want them.
#ifndef DORVANE_LINUX_MEDIUM_TERMINAL_H_
#define DORVANE_LINUX_MEDIUM_TERMINAL_H_

#include <string>
#include <string_view>

namespace dorvane {

// How output is dressed: with colours or without.
struct Style {
  bool color = false;
};

// `text` with control characters (C0, DEL and C1) as \n, \r or \xNN, so that no byte of a record can
// move the cursor or restyle the terminal; tabs stay.
std::string Printable(std::string_view text);

// One word as a POSIX shell would read it: as it stands when plain, otherwise in single quotes; control
// characters made printable.
std::string ShellQuote(std::string_view word);

// Select Graphic Rendition codes.
inline constexpr const char* kBold = "1";
inline constexpr const char* kRed = "31";
inline constexpr const char* kGreen = "32";
inline constexpr const char* kYellow = "33";
inline constexpr const char* kCyan = "36";

// `text` in `code` when the style has colours, otherwise as it stands.
std::string Paint(const Style& style, const char* code, const std::string& text);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_TERMINAL_H_
