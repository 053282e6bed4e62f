#include "linux/network/render.h"

#include <optional>

#include "linux/text/text.h"

namespace dorvane {
namespace {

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

std::string RenderTemplate(std::string_view templateText, const IpInfo& ipInfo) {
  return FillPlaceholders(templateText, [&ipInfo](std::string_view key) -> std::optional<std::string> {
    auto it = ipInfo.find(std::string(key));
    if (it == ipInfo.end()) return std::nullopt;
    return EscapeHtml(it->second);
  });
}

}  // namespace dorvane
