#include "linux/network/render.h"

namespace dorvane {
namespace {

constexpr std::string_view kSlot = "%s";
constexpr std::string_view kCyclingFormat = "ifconfig %s down;ifconfig %s up;ifconfig %s down;ifconfig %s up";

// Every character replaced is ASCII, so no byte inside a multi-byte sequence is ever touched.
std::string_view Entity(char c) {
  switch (c) {
    case '"':
      return "&#34;";
    case '&':
      return "&amp;";
    case '\'':
      return "&#39;";
    case '+':
      return "&#43;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\0':
      return "\xef\xbf\xbd";
    default:
      return {};
  }
}

}  // namespace

std::string EscapeHtml(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    std::string_view entity = Entity(c);
    if (entity.empty()) {
      escaped += c;
    } else {
      escaped += entity;
    }
  }
  return escaped;
}

// Interface names come from the kernel, never from the record, so they go in as they are.
std::string FillNames(std::string_view format, const std::string& first, const std::string& second) {
  const std::string* names[] = {&first, &first, &second, &second};
  std::string text;
  for (const std::string* name : names) {
    size_t slot = format.find(kSlot);
    if (slot == std::string_view::npos) break;
    text += format.substr(0, slot);
    text += *name;
    format.remove_prefix(slot + kSlot.size());
  }
  text += format;
  return text;
}

std::string CyclingCommand(const std::string& first, const std::string& second) {
  return FillNames(kCyclingFormat, first, second);
}

}  // namespace dorvane
