// The network file renderers on any values: no rendered file holds a raw HTML special character or a
// NUL, every "&" opens an entity, and undoing the entities of an escaped value gives the value back.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "linux/network/debian.h"
#include "linux/network/redhat.h"
#include "linux/network/record_values.h"
#include "linux/network/render.h"
#include "tests/fuzz/check.h"

namespace {

using dorvane::fuzz::Show;

constexpr std::string_view kReplacementChar = "\xef\xbf\xbd";
constexpr std::string_view kKeys[] = {"ip",  "gateway",  "mask",  "dns1", "dns2", "mac",
                                      "ip1", "gateway1", "mask1", "mac1", "name", "name1"};

struct Entity {
  std::string_view text;
  char character;
};
constexpr Entity kEntities[] = {{"&#34;", '"'}, {"&amp;", '&'}, {"&#39;", '\''},
                                {"&#43;", '+'}, {"&lt;", '<'},  {"&gt;", '>'}};

// The text with its entities undone; nothing when it holds a raw special character, a NUL or an "&"
// that opens no entity.
std::optional<std::string> Unescape(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == '+' || c == '<' || c == '>' || c == '\0') return std::nullopt;
    if (c != '&') {
      plain += c;
      ++i;
      continue;
    }
    bool known = false;
    for (const Entity& entity : kEntities) {
      if (text.substr(i, entity.text.size()) == entity.text) {
        plain += entity.character;
        i += entity.text.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return plain;
}

std::string WithoutNul(std::string_view value) {
  std::string text;
  for (char c : value) {
    if (c == '\0') {
      text += kReplacementChar;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dorvane::fuzz::Pieces pieces(data, size);
  dorvane::IpInfo ipInfo;
  for (std::string_view key : kKeys) ipInfo[std::string(key)] = std::string(pieces.Next());

  for (const auto& [key, value] : ipInfo) {
    std::optional<std::string> back = Unescape(dorvane::EscapeHtml(value));
    FUZZ_CHECK(back && *back == WithoutNul(value), key + " " + Show(value) + " escaped as " +
                                                        Show(dorvane::EscapeHtml(value)));
  }

  const dorvane::RecordInterfaces interfaces = dorvane::BuildRecordInterfaces(ipInfo);
  const std::pair<const char*, std::string> files[] = {
      {"interfaces", dorvane::RenderInterfaces(interfaces)},
      {"netplan", dorvane::RenderNetplan(interfaces)},
      {"ifcfg", dorvane::RenderIfcfg(interfaces.first())},
      {"ifcfg1", dorvane::RenderIfcfg1(interfaces.second() ? *interfaces.second() : interfaces.first())},
  };
  for (const auto& [file, text] : files) {
    FUZZ_CHECK(Unescape(text).has_value(), std::string(file) + " rendered with a raw character: " + Show(text));
  }

  return 0;
}
