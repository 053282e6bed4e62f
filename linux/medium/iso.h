// The provisioning medium as an ISO 9660 image.
#ifndef DORVANE_LINUX_MEDIUM_ISO_H_
#define DORVANE_LINUX_MEDIUM_ISO_H_

#include <optional>
#include <string>

namespace dorvane {

// An ISO 9660 image with Rock Ridge names whose only file is "syscfg" at the top, holding `syscfg`
// (read-only for everyone); nothing when the library fails, `error` saying why.
std::optional<std::string> BuildMediumImage(const std::string& syscfg, std::string* error);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_ISO_H_
