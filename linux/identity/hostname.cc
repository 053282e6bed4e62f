#include "linux/identity/hostname.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "linux/identity/patterns.h"
#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kHostnameFile = "/etc/hostname";
constexpr const char* kHostsFile = "/etc/hosts";
constexpr const char* kSysconfigNetwork = "/etc/sysconfig/network";
constexpr const char* kHostnameKey = "HOSTNAME=";
constexpr const char* kHostnameProgram = "hostname";
constexpr const char* kSudo = "sudo";
constexpr const char* kEndOfOptions = "--";
constexpr size_t kMinFileHostName = 2;  // the "fedora" branch trusts a shorter file text less
constexpr std::string_view kLoopbackName = "localhost";
// Where Debian and its derivatives map the machine's own name, beside 127.0.0.1 for localhost.
constexpr std::string_view kOwnNameAddress = "127.0.1.1";
constexpr std::string_view kHostsBlanks = " \t\r";

enum class Branch { kCentos, kDebian, kFedora, kDefault };

struct Plan {
  std::string oldName;
  std::string firstFile;  // edited after /etc/hosts
  std::optional<std::string> firstText;  // its text, as read to learn the old name; none when unreadable
  bool viaSudo = true;
};

Branch BranchOf(const std::string& os_) {
  std::string name = LowerCase(os_);
  if (name == "centos") return Branch::kCentos;
  if (name == "debian") return Branch::kDebian;
  if (name == "fedora") return Branch::kFedora;
  return Branch::kDefault;
}

// True for a host-name file that names nothing: empty, or only blanks and line feeds.
bool NamesNothing(const std::string& text) { return text.find_first_not_of(" \n") == std::string::npos; }

std::string HostnameFileText(const std::string& text) {
  // Blanks and line feeds alone are no name: taken for one, they would replace the blank lines of
  // /etc/hosts.
  if (NamesNothing(text)) return "";
  return TrimChar(TrimChar(text, '\n'), ' ');
}

// The name on the sysconfig HOSTNAME line; nothing when no such line stands there. An empty value is
// still a line found.
std::optional<std::string> SysconfigLookup(const std::string& text) {
  std::optional<std::string> value = FindUnprefixedKey(text, kHostnameKey);
  if (!value) return std::nullopt;
  return TrimChar(TrimChar(*value, ' '), '"');
}

// The file the old name comes from is read once: its text is also what gets edited.
std::optional<std::string> ReadText(const std::string& path) {
  std::string text;
  if (!Sys().ReadFile(path, &text)) return std::nullopt;
  return text;
}

Plan PlanFor(Branch branch) {
  switch (branch) {
    case Branch::kCentos: {
      std::optional<std::string> sysconfig = ReadText(kSysconfigNetwork);
      if (std::optional<std::string> name = SysconfigLookup(sysconfig.value_or(""))) {
        return {*name, kSysconfigNetwork, sysconfig, true};
      }
      // Current releases keep the name in /etc/hostname and have no HOSTNAME line: renaming them
      // like the other families beats ignoring the record's name.
      std::optional<std::string> text = ReadText(kHostnameFile);
      return {HostnameFileText(text.value_or("")), kHostnameFile, text, true};
    }
    case Branch::kDebian: {
      std::optional<std::string> text = ReadText(kHostnameFile);
      return {HostnameFileText(text.value_or("")), kHostnameFile, text, false};
    }
    case Branch::kFedora: {
      std::optional<std::string> text = ReadText(kHostnameFile);
      std::string name = HostnameFileText(text.value_or(""));
      if (name.size() < kMinFileHostName) name = SysconfigLookup(ReadOrEmpty(kSysconfigNetwork)).value_or(name);
      return {name, kHostnameFile, text, false};
    }
    case Branch::kDefault:
      break;
  }
  std::optional<std::string> text = ReadText(kHostnameFile);
  return {HostnameFileText(text.value_or("")), kHostnameFile, text, true};
}

bool IsNameCharacter(char c) {
  return IsLetter(c) || IsDigit(c) || c == '-';
}

// localhost and its domain forms.
bool IsLoopbackName(std::string_view name) {
  return name == kLoopbackName || (name.size() > kLoopbackName.size() && name.starts_with(kLoopbackName) &&
                                   name[kLoopbackName.size()] == '.');
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// One line of /etc/hosts taken apart: its address, its names, and where the names begin and end, so a
// line can be given other names and keep its address, the blanks after it and its comment.
struct HostsLine {
  std::string_view address;
  std::vector<std::string_view> names;
  size_t addressEnd = 0;
  size_t namesBegin = 0;  // after the blanks that follow the address
  size_t namesEnd = 0;    // after the last name
};

HostsLine ParseHostsLine(std::string_view line) {
  HostsLine parsed;
  std::string_view fields = line.substr(0, line.find('#'));
  size_t at = fields.find_first_not_of(kHostsBlanks);
  bool first = true;
  while (at != std::string_view::npos) {
    size_t end = std::min(fields.find_first_of(kHostsBlanks, at), fields.size());
    if (first) {
      parsed.address = fields.substr(at, end - at);
      parsed.addressEnd = end;
      parsed.namesBegin = parsed.namesEnd = std::min(fields.find_first_not_of(kHostsBlanks, end), fields.size());
      first = false;
    } else {
      parsed.names.push_back(fields.substr(at, end - at));
      parsed.namesEnd = end;
    }
    at = fields.find_first_not_of(kHostsBlanks, end);
  }
  return parsed;
}

bool NamesLoopback(const HostsLine& line) { return std::any_of(line.names.begin(), line.names.end(), IsLoopbackName); }

// A file without the name is not rewritten: one that could not be read has no text, so it is left
// alone, never created.
void EditFile(const std::string& path, const std::string& text, const std::string& oldName,
              const std::string& newName) {
  std::string edited = ReplaceWholeName(text, oldName, newName);
  if (edited == text) return;
  Sys().ReplaceFile(path, edited);  // a failed write leaves the old file whole; nothing to report
}

// The old name gives way to the new one. Where that changes nothing (the old name unknown, as on images
// that keep none, or found nowhere in the file), the new name would not resolve: sudo warns, and
// services that look up the machine's own name fail. A missing or unreadable file is left alone, never
// made: the resolver then falls back on its other sources.
void EditHosts(const std::string& oldName, const std::string& newHostName) {
  std::string text;
  if (!Sys().ReadFile(kHostsFile, &text)) return;
  // The loopback entries must keep resolving "localhost", whatever the machine was called.
  std::string edited = IsLoopbackName(oldName) ? text : ReplaceWholeName(text, oldName, newHostName);
  // A name no line could hold as one name stays out of the file.
  if (edited == text && IsHostName(newHostName)) edited = NameInHosts(text, newHostName);
  if (edited != text) Sys().ReplaceFile(kHostsFile, edited);  // a failed write leaves the old file whole
}

// A guest whose /etc/hostname names nothing (Debian's cloud images ship it empty, Fedora's without it)
// comes up under another name at the next boot, and the applied record is never applied again: the
// name goes into the file, so that it outlives the running one. A file that holds a name, or that is
// there but cannot be read, is left to the edit above. The text is the one read to learn the old name:
// a file the edit rewrote held that name.
void KeepName(const Plan& plan, const std::string& newHostName) {
  if (plan.firstFile != kHostnameFile) return;
  if (plan.firstText ? !NamesNothing(*plan.firstText) : Sys().Stat(kHostnameFile) != PathStatus::kMissing) return;
  // Through a new file renamed into place, a link followed; a failed write leaves the file as it was.
  Sys().ReplaceFile(kHostnameFile, newHostName + "\n");
}

void SetRunningHostName(bool viaSudo, const std::string& newHostName) {
  // A guest without the program (Arch's cloud image) still gets its name: the agent is root and sets
  // it itself, the same name the program would have been given.
  if (!Sys().FindProgram(kHostnameProgram)) {
    Sys().SetRunningHostName(newHostName);  // a name the kernel refuses leaves the running one
    return;
  }
  // The agent runs as root: where sudo is missing it starts the program itself, as it could not
  // start sudo at all.
  if (viaSudo && !Sys().FindProgram(kSudo)) viaSudo = false;
  std::vector<std::string> args;
  if (viaSudo) args.push_back(kHostnameProgram);
  // A name that begins with a hyphen would otherwise be taken for one of the program's options.
  if (!newHostName.empty() && newHostName.front() == '-') args.push_back(kEndOfOptions);
  args.push_back(newHostName);
  RunDirect(viaSudo ? kSudo : kHostnameProgram, std::move(args));
}

}  // namespace

bool IsHostNameCharacter(char c) { return IsNameCharacter(c) || c == '_' || c == '.'; }

std::optional<std::string> HostNameFault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxHostName) {
    return "it is " + std::to_string(name.size()) + " bytes, more than " + std::to_string(kMaxHostName);
  }
  for (char c : name) {
    if (!IsHostNameCharacter(c)) {
      return "it holds " + std::string(1, c) + ", not only letters, digits, hyphens, underscores and dots";
    }
  }
  if (name.front() == '-' || name.front() == '.') return "it begins with " + std::string(1, name.front());
  return std::nullopt;
}

std::string NameInHosts(std::string_view hosts, std::string_view name) {
  std::vector<std::string_view> lines = SplitLines(hosts);
  std::vector<HostsLine> parsed;
  for (std::string_view line : lines) parsed.push_back(ParseHostsLine(line));
  auto namesIt = [&](const HostsLine& line) {
    return std::any_of(line.names.begin(), line.names.end(),
                       [&](std::string_view n) { return SameNameIgnoringCase(n, name); });
  };
  if (std::any_of(parsed.begin(), parsed.end(), namesIt)) return std::string(hosts);

  std::vector<std::string> edited(lines.begin(), lines.end());
  bool lastLineFeed = hosts.empty() || hosts.ends_with('\n');
  auto own =
      std::find_if(parsed.begin(), parsed.end(), [](const HostsLine& l) { return l.address == kOwnNameAddress; });
  if (own != parsed.end()) {
    std::string_view line = lines[own - parsed.begin()];
    std::string renamed(line.substr(0, own->namesBegin));
    if (own->namesBegin == own->addressEnd) renamed.push_back('\t');
    std::string_view rest = line.substr(own->names.empty() ? own->namesBegin : own->namesEnd);
    renamed.append(name);
    if (rest.starts_with('#')) renamed.push_back(' ');
    renamed.append(rest);
    edited[own - parsed.begin()] = std::move(renamed);
  } else {
    // Where Debian's own template puts it: right after the localhost lines at the top.
    auto loopback = std::find_if(parsed.begin(), parsed.end(), NamesLoopback);
    auto after = loopback == parsed.end() ? parsed.end() : std::find_if_not(loopback, parsed.end(), NamesLoopback);
    size_t at = after - parsed.begin();
    std::string added = std::string(kOwnNameAddress) + "\t" + std::string(name);
    edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    if (at == lines.size()) lastLineFeed = true;
  }
  std::string text;
  for (size_t i = 0; i < edited.size(); ++i) {
    text.append(edited[i]);
    if (i + 1 < edited.size() || lastLineFeed) text.push_back('\n');
  }
  return text;
}

std::string ReplaceWholeName(std::string_view text, std::string_view oldName, std::string_view newName) {
  if (oldName.empty()) return std::string(text);
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(oldName); at != std::string_view::npos;) {
    size_t end = at + oldName.size();
    bool joined = (at > 0 && IsNameCharacter(text[at - 1])) || (end < text.size() && IsNameCharacter(text[end]));
    if (joined) {
      at = text.find(oldName, at + 1);  // a whole occurrence may still begin inside this one
      continue;
    }
    result.append(text.substr(copied, at - copied)).append(newName);
    copied = end;
    at = text.find(oldName, end);
  }
  result.append(text.substr(copied));
  return result;
}

void SetHostName(const std::string& os_, const std::string& newHostName) {
  Plan plan = PlanFor(BranchOf(os_));
  // /etc/hosts before the file the old name comes from: a pass cut short between the two still finds
  // the old name next time, and finishes both.
  EditHosts(plan.oldName, newHostName);
  if (!plan.oldName.empty()) EditFile(plan.firstFile, plan.firstText.value_or(""), plan.oldName, newHostName);
  KeepName(plan, newHostName);
  SetRunningHostName(plan.viaSudo, newHostName);
}

}  // namespace dorvane
