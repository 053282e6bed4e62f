#include "linux/network/render.h"

namespace dorvane {
namespace {

constexpr std::string_view kOpen = "{{.";
constexpr std::string_view kClose = "}}";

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
  std::string text;
  for (;;) {
    size_t open = templateText.find(kOpen);
    size_t close = open == std::string_view::npos ? open : templateText.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    text += templateText.substr(0, open);
    std::string key(templateText.substr(open + kOpen.size(), close - open - kOpen.size()));
    auto it = ipInfo.find(key);
    if (it != ipInfo.end()) text += EscapeHtml(it->second);
    templateText.remove_prefix(close + kClose.size());
  }
  text += templateText;
  return text;
}

}  // namespace dorvane
