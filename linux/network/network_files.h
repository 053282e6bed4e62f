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

// The first line of each file the agent writes into a folder that holds the administrator's files
// beside its own under the same names: only a file that begins with it is the agent's, to replace or
// remove.
inline constexpr std::string_view kOwnFileLine = "# Written by dorvane; a later record replaces or removes this file.\n";

// True when `path` is a regular file of the size of the agent's that begins with kOwnFileLine.
bool IsOwnFile(const std::string& path);

// Removes every file in `folder` that `ours` takes for one the agent wrote and whose name is not in
// `keep`, so that a later record leaves nothing of an earlier one configuring what it dropped. Gives
// the names removed, in the folder's order.
std::vector<std::string> RemoveOwnFiles(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours,
                                        const std::vector<std::string>& keep);

// The agent's block in a file that keeps the administrator's lines beside it: the lines from the first
// to the last of these, each a line of its own.
inline constexpr std::string_view kOwnBlockBegin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it";
inline constexpr std::string_view kOwnBlockEnd = "# END dorvane";

// Where a new block goes: where the first of the agent's blocks stood, or after the file's last line.
enum class BlockPlace { kWhereItStood, kAtTheEnd };

// `config` with every block of the agent's taken out and `block` put at `place` (at the end where there
// was none), every other line byte for byte; a last line without its line feed gets one before it.
std::string SetOwnBlock(std::string_view config, std::string_view block, BlockPlace place);

// Sets `block` into the file at `path` as SetOwnBlock does, the file replaced whole (its mode, owner and
// label kept); a missing file is made with `block` alone and `mode`. A file that is there but cannot be
// read is left as it is: the block alone in its place would lose the administrator's settings.
void SetOwnBlockInFile(const std::string& path, std::string_view block, BlockPlace place, unsigned mode);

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
