// One whole provisioning pass of the agent on a guest that exists only in memory, and its account.
#ifndef DORVANE_LINUX_MEDIUM_PREVIEW_H_
#define DORVANE_LINUX_MEDIUM_PREVIEW_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/medium/preview_system.h"
#include "linux/medium/terminal.h"

namespace dorvane {

struct PreviewGuest {
  std::string distro;  // a built-in guest ("ubuntu:22.04"), or
  std::string root;    // a folder holding a guest's files, read only
  // The guest's interfaces after the loopback link; none given: eth0 and eth1 with the record's Mac
  // and Mac1 as hardware addresses.
  std::vector<Interface> nics;
  // Guest folders read-only while the agent runs, as an image-mode guest's /opt and /usr are.
  std::vector<std::string> readOnly = {};
};

struct Preview {
  std::unique_ptr<PreviewSystem> guest;
  std::string networkWay;  // which way the network step takes on the guest, and why
  std::string initSystem = {};  // the init system the agent would register itself with
  std::string stopped = {};  // why the pass did not return; empty when it did
  std::string tokenKept = {};  // where the pass stored the record's token, and why there
  std::string password = {};   // the record's, masked wherever a program is given it
};

// A file in the folder the previewed agent runs from, where it keeps its state ("/opt/dorvane/log.log").
std::string AgentFolderFile(const std::string& name);

// Runs one pass with `syscfg` (the medium's file) in the drive, no token file, and every write kept
// in memory. Nothing when the guest is unknown; `error` says why.
std::optional<Preview> RunPreview(const std::string& syscfg, const PreviewGuest& guest, std::string* error);

// "NAME=MAC" (MAC as six hexadecimal pairs joined by ":" or "-"); nothing when it is not one.
std::optional<Interface> ParseNic(const std::string& text);

// Every step in order (commands, waits, file writes), then every file written, with a diff against the
// guest's own file where there is one. The record's password on a program's standard input is masked.
std::string RenderPreview(const Preview& preview, const Style& style);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_PREVIEW_H_
