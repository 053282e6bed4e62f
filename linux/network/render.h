// What the families' files and commands share: values escaped as HTML text, and interface names put
// into command texts.
#ifndef DORVANE_LINUX_NETWORK_RENDER_H_
#define DORVANE_LINUX_NETWORK_RENDER_H_

#include <string>
#include <string_view>

namespace dorvane {

// `value` with " & ' + < > written as HTML entities and NUL as U+FFFD; all other bytes unchanged.
std::string EscapeHtml(std::string_view value);

// `format` with its four "%s" filled by the first name, the first, the second and the second.
std::string FillNames(std::string_view format, const std::string& first, const std::string& second);

// Takes both interfaces down and up again.
std::string CyclingCommand(const std::string& first, const std::string& second);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_RENDER_H_
