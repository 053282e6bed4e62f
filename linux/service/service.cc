#include "linux/service/service.h"

namespace dorvane {

// Placeholders until registration lands.
InitSystem RecognizeInitSystem() { return InitSystem::kSysV; }
ServiceError Service::Install() { return "not implemented"; }
ServiceError Service::Uninstall() { return "not implemented"; }
ServiceError Service::Start() { return "not implemented"; }
ServiceError Service::Stop() { return "not implemented"; }

std::optional<Service> NewService(const ServiceConfig& config, std::string* error) {
  if (config.name.empty()) {
    *error = "no service name provided";
    return std::nullopt;
  }
  return Service(config, RecognizeInitSystem());
}

}  // namespace dorvane
