#include "linux/network/network_files.h"

#include <algorithm>
#include <utility>

namespace dorvane {
namespace {

// A file of ours is a few lines; a larger one is no file of ours to look into.
constexpr size_t kOwnFileLimit = 4096;

}  // namespace

bool IsOwnFile(const std::string& path) {
  std::string text;
  return Sys().ReadRegularFile(path, kOwnFileLimit, &text) && text.starts_with(kOwnFileLine);
}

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

void SetOwnBlockInFile(const std::string& path, std::string_view block, BlockPlace place, unsigned mode) {
  std::string config;
  if (Sys().ReadFile(path, &config)) {
    Sys().ReplaceFile(path, SetOwnBlock(config, block, place));
  } else if (Sys().Stat(path) == PathStatus::kMissing) {
    Sys().InstallFile(path, std::string(block), mode);
  }
}

std::string SetOwnBlock(std::string_view config, std::string_view block, BlockPlace place) {
  std::string result;
  bool placed = false;
  bool inside = false;
  while (!config.empty()) {
    size_t end = config.find('\n');
    std::string_view line = config.substr(0, end);
    std::string_view whole = config.substr(0, end == std::string_view::npos ? config.size() : end + 1);
    config.remove_prefix(whole.size());
    if (!inside && line == kOwnBlockBegin) {
      inside = true;
      if (place == BlockPlace::kWhereItStood && !placed) result += block;
      placed = placed || place == BlockPlace::kWhereItStood;
    } else if (inside) {
      inside = line != kOwnBlockEnd;
    } else {
      result += whole;
    }
  }
  if (!placed) {
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += block;
  }
  return result;
}

}  // namespace dorvane
