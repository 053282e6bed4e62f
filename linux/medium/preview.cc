/*
 * Runs the agent's provisioning pass on a guest held in memory and turns what it recorded into
 * readable text. RunPreview sets up the guest, puts it in force for the scope and calls cloudInit;
 * the events and file changes left in the guest are then read by RenderPreview. The guest
 * therefore has to outlive the run, and the Preview owns it. Rendering looks only at that recorded
 * state and hides the record's password where a program's standard input holds it.
 */
#include "linux/medium/preview.h"

#include <algorithm>

#include "linux/identity/distribution.h"
#include "linux/medium/diff.h"
#include "linux/medium/terminal.h"
#include "linux/network/set_ip.h"
#include "linux/provisioning/cycle.h"
#include "linux/provisioning/syscfg.h"
#include "linux/service/recognition.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

// The closing slash matters: file names are appended to it as they are.
constexpr const char* kAgentFolder = "/opt/dorvane/";
constexpr const char* kAgentName = "dorvane";
constexpr const char* kMask = "******";
// Hardware addresses for the default interfaces when the record's text is no MAC.
constexpr const char kFallbackMac0[] = "\x52\x54\x00\x00\x00\x01";
// Both addresses contain zero bytes, so DefaultNics gives the length when it makes strings of
// them; as plain C strings they would end after two bytes.
constexpr const char kFallbackMac1[] = "\x52\x54\x00\x00\x00\x02";

// Six hexadecimal pairs joined by ":" or "-", as bytes.
std::optional<std::string> MacBytes(const std::string& text) {
  // Six pairs and five separators make 3 * 6 - 1 = 17 characters. With the length fixed here, no
  // index below can run past the end.
  if (text.size() != 3 * kEthernetAddressSize - 1) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < kEthernetAddressSize; ++i) {
    // Pair i starts at 3 * i: in "52:54:00:00:00:01", pair 1 is at 3 and 4 and gives 0x54. A
    // separator is checked after each pair but the last, each by itself, so ":" and "-" may be
    // mixed.
    int high = HexValue(text[3 * i]), low = HexValue(text[3 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    if (i + 1 < kEthernetAddressSize && text[3 * i + 2] != ':' && text[3 * i + 2] != '-') return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

std::vector<Interface> DefaultNics(const std::string& syscfg) {
  // A record that does not parse is treated as a default one. Each address falls back on its own,
  // so a good Mac is kept beside a malformed Mac1.
  Syscfg record = ParseSyscfg(syscfg).value_or(Syscfg{});
  return {{"eth0", MacBytes(record.Mac).value_or(std::string(kFallbackMac0, kEthernetAddressSize))},
          {"eth1", MacBytes(record.Mac1).value_or(std::string(kFallbackMac1, kEthernetAddressSize))}};
}

// `input` with each stretch covered by occurrences of the record's password, overlapping ones included,
// as one mask: no byte of any occurrence shows. Nothing when it holds none.
std::optional<std::string> MaskPassword(const std::string& input, const std::string& password) {
  // An empty text is found at every position, so without this the caller would be told of a mask
  // where nothing was hidden.
  if (password.empty()) return std::nullopt;
  std::vector<bool> covered(input.size());
  bool found = false;
  // Moves on by one byte, not by the password's length, to catch overlaps: "aba" is found in
  // "ababa" at 0 and at 2, which covers all five bytes.
  for (size_t at = input.find(password); at != std::string::npos; at = input.find(password, at + 1)) {
    std::fill(covered.begin() + at, covered.begin() + at + password.size(), true);
    found = true;
  }
  if (!found) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < input.size(); ++i) {
    // The mask goes out once, at the first byte of a covered stretch, so neither the password's
    // length nor the number of adjoining occurrences shows.
    if (!covered[i]) {
      out += input[i];
    } else if (i == 0 || !covered[i - 1]) {
      out += kMask;
    }
  }
  return out;
}

std::string BaseName(const std::string& program) {
  size_t slash = program.rfind('/');
  return program.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string Octal(unsigned mode) {
  char text[8];
  // The mask leaves at most four octal digits, which fit the buffer with their terminator: 0100644
  // becomes "0644".
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// `maskedFor` gets the program whose standard input held the record's password.
std::string StepLine(const GuestEvent& event, const std::string& password, std::string* maskedFor) {
  switch (event.kind) {
    case GuestEvent::kSleep:
      return "wait   " + std::to_string(event.seconds) + " s";
    case GuestEvent::kRun: {
      const ProgramCall& call = event.call;
      // Only this exact form is shown as a bare script. Other calls have each argument quoted, so
      // that the reader can tell where one ends.
      if (call.program == "bash" && call.args.size() == 2 && call.args[0] == "-c") {
        return "shell  " + Printable(call.args[1]);
      }
      // The guest has no bash: its own POSIX shell stands in.
      if (call.program == "sh" && call.args.size() == 2 && call.args[0] == "-c") {
        return "shell (sh) " + Printable(call.args[1]);
      }
      std::string line = "run    " + ShellQuote(call.program);
      for (const std::string& arg : call.args) line += " " + ShellQuote(arg);
      if (call.input) {
        std::string input = *call.input;
        if (std::optional<std::string> masked = MaskPassword(input, password)) {
          // The caller's name is left alone when nothing was masked. If several programs are given
          // the password, the last one's name stands.
          input = *masked;
          *maskedFor = BaseName(call.program);
        }
        line += "  (standard input: \"" + Printable(input) + "\")";
      }
      return line;
    }
    case GuestEvent::kWrite:
      // A write event has a target only when the path the agent named resolved to a different one;
      // the target is that real place.
      if (!event.target.empty()) {
        return "write  " + Printable(event.path) + " (a link: " + Printable(event.target) + ")";
      }
      return "write  " + Printable(event.path);
    case GuestEvent::kRemove:
      return "remove " + Printable(event.path);
    case GuestEvent::kChmod:
      return "chmod  " + Octal(event.mode) + " " + Printable(event.path);
    case GuestEvent::kSymlink:
      return "link   " + Printable(event.path) + " -> " + Printable(event.target);
    case GuestEvent::kMakeDirectory:
      return "mkdir  " + Octal(event.mode) + " " + Printable(event.path);
    case GuestEvent::kRequest: {
      // What the agent does itself where the guest lacks the program.
      const std::string what = event.call.program;
      const std::string arg = Printable(event.call.args.empty() ? "" : event.call.args[0]);
      if (what == "sethostname") return "set running host name (system call) " + arg;
      if (what == "umount") return "unmount " + arg + " (system call)";
      return "eject " + arg + " (drive request)";
    }
  }
  // Reached only for a kind that has no case above.
  return "";
}

std::string FileSection(PreviewSystem& guest, const std::string& path, const Style& style) {
  std::optional<std::string> before = guest.Original(path);
  std::optional<std::string> after = guest.Current(path);
  std::string title = Paint(style, kBold, "=== " + Printable(path));
  // Asked before looking at `after`, because Current follows links: a new link to a missing file
  // would otherwise be reported as removed.
  if (std::optional<std::string> link = guest.CurrentLink(path)) return title + ": link to " + Printable(*link) + "\n";
  if (!after) return title + ": removed\n";
  std::string mode = Octal(guest.CurrentMode(path).value_or(0));
  // A path is listed because it was touched, not because it differs, so equal contents are
  // possible here; the mode may still have changed.
  if (before && *before == *after) return title + ": rewritten unchanged (mode " + mode + ")\n";
  std::string out = title + (before ? ": changed" : ": new file") + " (mode " + mode + ")\n";
  out += Paint(style, kRed, before ? "--- a" + Printable(path) : std::string("--- /dev/null")) + "\n";
  out += Paint(style, kGreen, "+++ b" + Printable(path)) + "\n";
  std::string diff = UnifiedDiff(before.value_or(""), *after);
  size_t start = 0;
  // Counts on every diff line ending in a newline: without one, `end` would be npos and `start`
  // would wrap round to 0.
  while (start < diff.size()) {
    size_t end = diff.find('\n', start);
    // Printable goes first so that it does not see what Paint adds. The colour is then chosen by
    // the first character, which also colours the "@" lines.
    std::string line = Printable(diff.substr(start, end - start));
    if (line[0] == '+') {
      line = Paint(style, kGreen, line);
    } else if (line[0] == '-') {
      line = Paint(style, kRed, line);
    } else if (line[0] == '@') {
      line = Paint(style, kCyan, line);
    }
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<Interface> ParseNic(const std::string& text) {
  size_t equals = text.find('=');
  // The first "=" ends the name, and an empty name is refused: "=52:54:00:00:00:01" is no
  // interface.
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  std::optional<std::string> mac = MacBytes(text.substr(equals + 1));
  if (!mac) return std::nullopt;
  return Interface{text.substr(0, equals), *mac};
}

std::string AgentFolderFile(const std::string& name) { return kAgentFolder + name; }

std::optional<Preview> RunPreview(const std::string& syscfg, const PreviewGuest& guest, std::string* error) {
  GuestTree tree;
  // A root folder takes precedence: the distribution name is then not looked up, and the tree
  // stays empty because the files come from the folder.
  if (guest.root.empty()) {
    std::optional<GuestTree> builtIn = BuiltInGuest(guest.distro);
    if (!builtIn) {
      *error = "no built-in guest named \"" + guest.distro + "\"";
      return std::nullopt;
    }
    tree = *builtIn;
  }
  Preview preview;
  preview.password = ParseSyscfg(syscfg).value_or(Syscfg{}).Passwd;
  // Kept on the heap so that `system`, and whatever else refers to the guest, stays valid when the
  // Preview is moved to the caller.
  preview.guest = std::make_unique<PreviewSystem>(tree, guest.root);
  PreviewSystem& system = *preview.guest;
  const std::string agent = AgentFolderFile(kAgentName);
  // An empty file is enough for the drive to be found, since ProbeDevice only asks whether the
  // path exists.
  system.Place(kDevices[0], "");
  system.Place(kSyscfgPath, syscfg);
  system.Place(agent, "");
  // A guest folder may hold a token from earlier use. With both places hidden, a token found after
  // the pass is one that the pass itself wrote.
  system.Hide(AgentFolderFile(kTokenFile));
  system.Hide(kStateFolder + std::string(kTokenFile));
  // Place does not check these folders, so the agent's own file can stand in a read-only /opt.
  system.readOnly.insert(guest.readOnly.begin(), guest.readOnly.end());
  system.executablePath = agent;
  std::vector<Interface> interfaces = {{"lo", ""}};  // listed first, as the kernel does
  for (const Interface& nic : guest.nics.empty() ? DefaultNics(syscfg) : guest.nics) interfaces.push_back(nic);
  system.interfaceScript = {interfaces};

  // Has to come before OsAndVer and the agent calls after it: none of them is handed the guest as
  // an argument.
  ScopedSystem scoped(system);
  const DistributionIdentity identity = OsAndVer();  // reads only: the pass finds the same
  preview.networkWay = NetworkWayReport(identity.osStr, identity.verStr);
  // Recognition may ask initctl its version: a question of the agent's start, not a step of the pass.
  const size_t events = system.events.size();
  preview.initSystem = InitSystemName(RecognizeInitSystem());
  // Cuts back to the earlier count before the pass begins, so only recognition's events are lost.
  system.events.resize(events);
  PassMemory memory;
  try {
    cloudInit(memory);
  } catch (const PreviewStopped& stopped) {
    // Leaves early with tokenKept empty, but the steps and files recorded up to the stop remain in
    // the guest and are still rendered.
    preview.stopped = stopped.why;
    return preview;
  }
  const std::string kept = kStateFolder + std::string(kTokenFile);
  // Asked in order of preference, the agent's folder first. When none of the three holds,
  // tokenKept stays empty and the account leaves that line out.
  if (system.Current(AgentFolderFile(kTokenFile))) {
    preview.tokenKept = AgentFolderFile(kTokenFile) + ", beside the agent";
  } else if (system.Current(kept)) {
    preview.tokenKept = kept + ", since the agent's folder cannot be written";
  } else if (memory.unstoredToken) {
    preview.tokenKept = "in the agent's memory only, until it is started again: neither its folder nor " +
                        std::string(kStateFolder) + " can be written";
  }
  return preview;
}

std::string RenderPreview(const Preview& preview, const Style& style) {
  PreviewSystem& guest = *preview.guest;
  std::string out = Paint(style, kBold, "Network way:") + " " + Printable(preview.networkWay) + "\n";
  if (!preview.tokenKept.empty()) out += Paint(style, kBold, "Token kept:") + " " + Printable(preview.tokenKept) + "\n";
  out += Paint(style, kBold, "Init system:") + " " + preview.initSystem + "\n\n";
  out += Paint(style, kBold, "Steps, in order:") + "\n";
  std::string maskedFor;
  // StepLine also fills maskedFor, so this loop must run before the note about the mask is decided
  // on.
  for (const GuestEvent& event : guest.events) out += "  " + StepLine(event, preview.password, &maskedFor) + "\n";
  out += "  (waits: " + std::to_string(guest.clock) + " s in all)\n";
  if (!preview.stopped.empty()) out += Paint(style, kRed, "The pass did not return: " + preview.stopped) + "\n";
  if (!maskedFor.empty()) {
    out += "The password is masked (\"" + std::string(kMask) + "\"); the agent gives " + maskedFor + " the record's own.\n";
  }
  out += "Commands are shown, not run: what they would change in the guest's files is not in the files below.\n";
  out += "\n" + Paint(style, kBold, "Files written:") + "\n";
  if (guest.Touched().empty()) out += "  none\n";
  // One section for each path, in the order first touched, comparing the guest's own file with the
  // final state: a file written twice gets a single diff.
  for (const std::string& path : guest.Touched()) out += FileSection(guest, path, style);
  return out;
}

}  // namespace dorvane
