#include "linux/dorvane/command_line.h"

namespace dorvane {
namespace {

struct Word {
  std::string_view word;
  ServiceError (Service::*operation)();
  std::string_view success;
  std::string_view failure;  // printed before the error text
};

// The failure prefix of stop really does lack its first letter; installers may match on it.
constexpr Word kWords[] = {
    {"install", &Service::Install, "服务已安装", "Install service error:"},
    {"uninstall", &Service::Uninstall, "服务已卸载", "Uninstall service error:"},
    {"start", &Service::Start, "服务已启动", "Start service error:"},
    {"stop", &Service::Stop, "服务已关闭", "top service error:"},
};

}  // namespace

int RunCommandWord(Service& service, std::string_view word, std::string* output) {
  for (const Word& w : kWords) {
    if (w.word != word) continue;
    if (ServiceError error = (service.*w.operation)()) {
      output->append(w.failure).append(*error).append("\n\n");
      return 1;
    }
    output->append(w.success);
    return 0;
  }
  return 0;  // any other word: nothing to do
}

}  // namespace dorvane
