/*
 * Makes text of unknown content fit to show on a terminal and wraps text in colour sequences.
 * ShellQuote escapes after quoting, so the quotes enclose the escaped form. Paint adds real escape
 * bytes, so text has to go through Printable before Paint, not after it.
 */
#include "linux/medium/terminal.h"

#include <cstdio>

#include "linux/text/text.h"

namespace dorvane {
namespace {

std::string Hex(unsigned char byte) {
  // Four characters and the terminating null: byte 0x1b gives \x1b, which fills the array exactly.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += '\t';
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += Hex(c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += Hex(c) + Hex(static_cast<unsigned char>(text[++i]));  // a C1 control in UTF-8
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ShellQuote(std::string_view word) { return Printable(ShellWord(word)); }

std::string Paint(const Style& style, const char* code, const std::string& text) {
  if (!style.color) return text;
  return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

}  // namespace dorvane
