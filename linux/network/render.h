// Rendering of the network file templates: plain "{{.key}}" placeholders, values escaped as HTML text.
#ifndef DORVANE_LINUX_NETWORK_RENDER_H_
#define DORVANE_LINUX_NETWORK_RENDER_H_

#include <string>
#include <string_view>

#include "linux/network/set_ip.h"

namespace dorvane {

// `value` with " & ' + < > written as HTML entities and NUL as U+FFFD; all other bytes unchanged.
std::string EscapeHtml(std::string_view value);

// `templateText` with each "{{.key}}" replaced by the escaped value of `key` (empty when absent).
std::string RenderTemplate(std::string_view templateText, const IpInfo& ipInfo);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_RENDER_H_
