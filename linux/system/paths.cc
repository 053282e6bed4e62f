/*
 * Takes paths apart and puts them together as text, and resolves a path inside a root without
 * touching the file system itself. ResolveInRoot keeps two lists, the parts already resolved and
 * the parts still to walk, and asks the caller's lookup about one resolved prefix at a time. A
 * link's target is put in front of the parts still to walk, so it goes through the same loop as
 * the rest.
 */
#include "linux/system/paths.h"

#include <cerrno>

namespace dorvane {

// With "ls" and "/bin::/sbin" this gives "/bin/ls", "./ls" and "/sbin/ls". An empty search still
// yields one entry, "./ls".
std::vector<std::string> SearchCandidates(const std::string& program, std::string_view search) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  std::vector<std::string> paths;
  for (;;) {
    size_t end = search.find(':');
    std::string_view dir = search.substr(0, end);
    paths.push_back(std::string(dir.empty() ? "." : dir) + "/" + program);
    if (end == std::string_view::npos) return paths;
    search.remove_prefix(end + 1);
  }
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The text before a slash at index 0 is empty, so the root is named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::deque<std::string> PathParts(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

std::string JoinParts(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

namespace {

// The parts of `path`; one that ends in "/" ends in "." too, so that its last part must be a directory.
std::deque<std::string> WalkParts(std::string_view path) {
  std::deque<std::string> parts = PathParts(path);
  if (path.ends_with('/')) parts.emplace_back(".");
  return parts;
}

}  // namespace

RootedPath ResolveInRoot(std::string_view path, Follow follow, const std::function<PathNode(const std::string&)>& lookup) {
  if (path.empty()) return {"", ENOENT};
  std::vector<std::string> done;  // directories only: a link is replaced by its target
  std::deque<std::string> todo = WalkParts(path);
  // Joins the resolved parts and the unwalked ones: "/missing/.." stops at its first part and is
  // reported whole, with ENOENT.
  auto stop = [&](int error) {
    std::vector<std::string> written = done;
    written.insert(written.end(), todo.begin(), todo.end());
    return RootedPath{JoinParts(written), error};
  };
  PathNode::Kind kind = PathNode::kDirectory;  // the root
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    // Only a directory is ever walked past, so "." and ".." stand after one.
    if (part == ".") continue;
    if (part == "..") {
      // Dropping the last part is right only because links before it were already replaced: with
      // to-dir linking to dir, "/to-dir/../file" goes through "/dir" and ends at "/file".
      if (!done.empty()) done.pop_back();  // the root is its own parent
      kind = PathNode::kDirectory;
      continue;
    }
    done.push_back(std::move(part));
    PathNode node = lookup(JoinParts(done));
    switch (node.kind) {
      case PathNode::kFailed:
        return stop(node.error);
      case PathNode::kMissing:
        return stop(ENOENT);
      case PathNode::kLink:
        if (todo.empty() && follow == Follow::kAllButLast) {
          kind = PathNode::kLink;
          break;
        }
        // The 40th link is still followed and the 41st fails, which also ends loops.
        if (++links > kMaxLinks) return stop(ELOOP);
        // A relative target starts in the folder holding the link, so the link's own name goes; an
        // absolute one drops the rest too.
        done.pop_back();
        if (node.target.empty()) return stop(ENOENT);
        if (node.target.starts_with('/')) done.clear();
        {
          std::deque<std::string> target = WalkParts(node.target);
          todo.insert(todo.begin(), target.begin(), target.end());
        }
        kind = PathNode::kDirectory;  // where the target starts
        break;
      case PathNode::kDirectory:
        kind = PathNode::kDirectory;
        break;
      case PathNode::kFile:
        // Even the "." that WalkParts adds for a trailing slash counts here, so "/file/" fails.
        if (!todo.empty()) return stop(ENOTDIR);
        kind = PathNode::kFile;
        break;
    }
  }
  return {JoinParts(done), 0, kind};
}

}  // namespace dorvane
