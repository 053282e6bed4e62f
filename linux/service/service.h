// Registration of the agent with the machine's init system.
#ifndef DORVANE_LINUX_SERVICE_SERVICE_H_
#define DORVANE_LINUX_SERVICE_SERVICE_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux/service/recognition.h"

namespace dorvane {

// What the agent tells the init system about itself; nothing else is ever registered.
struct ServiceConfig {
  std::string name;
  std::string displayName;
  std::string description;
};

// What registration does on the recognised init system (init_rows.h).
struct Registration;

// Each operation gives nothing on success, or the error text that the command line prints.
using ServiceError = std::optional<std::string>;

class Service {
 public:
  // `running`: false in an image being built, where nothing runs to start it.
  Service(ServiceConfig config, InitSystem init, bool running = true)
      : config_(std::move(config)), init_(init), running_(running) {}

  ServiceError Install();
  ServiceError Uninstall();
  ServiceError Start();
  ServiceError Stop();

  const ServiceConfig& config() const { return config_; }
  InitSystem init() const { return init_; }
  bool running() const { return running_; }

  // Where install writes the service file for the recognised init system.
  std::string FilePath() const;
  // System V only: the start and kill links that install makes, in the order it makes them.
  std::vector<std::string> RunLevelLinks() const;

 private:
  Registration Row() const;

  ServiceConfig config_;
  InitSystem init_;
  bool running_;
};

// Recognises the init system; fails only for an empty service name.
std::optional<Service> NewService(const ServiceConfig& config, std::string* error);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_SERVICE_H_
