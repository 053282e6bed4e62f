#ifndef DORVANE_LINUX_DORVANE_COMMAND_LINE_H_
#define DORVANE_LINUX_DORVANE_COMMAND_LINE_H_

#include <string>
#include <string_view>

#include "linux/service/service.h"

namespace dorvane {

// Performs `word` when it is one of install, uninstall, start, stop (compared byte for byte) and
// appends what is to be printed to `output`. Gives the exit status: 1 when the operation failed.
int RunCommandWord(Service& service, std::string_view word, std::string* output);

}  // namespace dorvane

#endif  // DORVANE_LINUX_DORVANE_COMMAND_LINE_H_
