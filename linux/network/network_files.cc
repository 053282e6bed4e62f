#include "linux/network/network_files.h"

#include <algorithm>
#include <utility>

namespace dorvane {

std::vector<std::string> RemoveOwnFiles(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours,
                                        const std::vector<std::string>& keep) {
  std::vector<std::string> names;
  std::vector<std::string> removed;
  if (!Sys().ListDirectory(folder, &names)) return removed;  // no folder: nothing of ours in it
  for (const std::string& name : names) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end() || !ours(name)) continue;
    if (Sys().Remove(folder + "/" + name)) removed.push_back(name);
  }
  return removed;
}

NetworkFiles::~NetworkFiles() {
  while (!files_.empty()) files_.pop_back();  // failures to close are of no consequence
}

WritableFile* NetworkFiles::Open(const std::string& path, OpenMode how, unsigned mode) {
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(path, how, mode);
  if (!file) return nullptr;
  files_.push_back(std::move(file));
  return files_.back().get();
}

// The whole text in one write: the file is complete on disk before any later command reads it. A
// failed write ends that file's text where it stopped.
void NetworkFiles::Write(const std::string& path, OpenMode how, unsigned mode, std::string_view text) {
  if (WritableFile* file = Open(path, how, mode)) file->Write(text);
}

}  // namespace dorvane
