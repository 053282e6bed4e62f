// The files the network steps write: those that stay open until SetIp returns, and the removal of the
// agent's own files that a later record no longer writes.
#ifndef DORVANE_LINUX_NETWORK_NETWORK_FILES_H_
#define DORVANE_LINUX_NETWORK_NETWORK_FILES_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/system/system.h"

namespace dorvane {

// Removes every file in `folder` that `ours` takes for one the agent wrote and whose name is not in
// `keep`, so that a later record leaves nothing of an earlier one configuring what it dropped. Gives
// the names removed, in the folder's order.
std::vector<std::string> RemoveOwnFiles(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours,
                                        const std::vector<std::string>& keep);

// The network files opened during one SetIp call: each written whole as soon as it is opened, all
// closed when this goes, the last opened first.
class NetworkFiles {
 public:
  NetworkFiles() = default;
  NetworkFiles(const NetworkFiles&) = delete;
  NetworkFiles& operator=(const NetworkFiles&) = delete;
  ~NetworkFiles();

  // Nothing when the file cannot be opened; that is not reported.
  WritableFile* Open(const std::string& path, OpenMode how, unsigned mode);
  void Write(const std::string& path, OpenMode how, unsigned mode, std::string_view text);

 private:
  std::vector<std::unique_ptr<WritableFile>> files_;
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORK_FILES_H_
