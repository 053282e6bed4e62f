/*
 * Turns a command line into one of three jobs on a provisioning record, gathering the text for
 * both output streams in a ToolOutput and returning the exit status. RunMediumTool answers
 * requests for help and picks the command; Check, PreviewCommand and Make parse their own
 * arguments and then load the record through ReadRecord, which brings JSON and syscfg input to one
 * form. The form of the arguments is checked before the record is read, and a record that cannot
 * be decoded stops preview and make before they produce a result.
 */
#include "linux/medium/tool.h"

#include <optional>

#include "linux/medium/check.h"
#include "linux/medium/guest.h"
#include "linux/medium/iso.h"
#include "linux/medium/preview.h"
#include "linux/medium/terminal.h"
#include "linux/provisioning/base64.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kProgram = "dorvane-medium";
constexpr int kUsageError = 3;  // 0 to 2 are the record's verdict
constexpr unsigned kImageMode = 0644;

constexpr const char* kOverview =
    "Usage: dorvane-medium COMMAND RECORD [OPTIONS]\n"
    "\n"
    "Makes, checks and previews the provisioning medium of the dorvane agent with the agent's own\n"
    "decoding and provisioning pass. RECORD is the record's JSON, or a syscfg file (Base64 of the JSON).\n"
    "\n"
    "Commands:\n"
    "  check RECORD                     what takes effect, field by field, and what is ignored and why\n"
    "  preview RECORD --distro NAME     every file the agent would write and every command it would run\n"
    "  preview RECORD --root DIR          on a guest tree such as a mounted image (read only)\n"
    "  make RECORD -o FILE              an ISO 9660 medium holding the record as syscfg\n"
    "\n"
    "'dorvane-medium COMMAND --help' tells more about each.\n";

constexpr const char* kCheckHelp =
    "Usage: dorvane-medium check RECORD\n"
    "\n"
    "Decodes RECORD (JSON, or a syscfg file) as the agent does and reports each member and each step:\n"
    "what takes effect, and what the agent silently ignores and why (a value of the wrong kind, a key\n"
    "that is no field, IsMount as a text, a password under 6 bytes, a Mac under 7 bytes, a netmask\n"
    "that is not contiguous, a value that is not IPv4, a host name the agent refuses, ...).\n"
    "\n"
    "Exit status: 0 the record does what it seems to ask; 1 something in it is ignored; 2 it cannot be\n"
    "decoded; 3 the command could not run (usage, unreadable file).\n";

// The %s is no printf format: RunMediumTool swaps the first one for the list of built-in guests.
// It has to stay in this text, since without it find gives npos and replace throws
// std::out_of_range.
constexpr const char* kPreviewHelp =
    "Usage: dorvane-medium preview RECORD (--distro NAME | --root DIR) [--nic NAME=MAC]... [--read-only DIR]...\n"
    "\n"
    "Runs one whole provisioning pass of the agent on a guest that exists only in memory, with RECORD\n"
    "in its drive and no record applied before, and prints every step in order (commands, waits, file\n"
    "writes), then every file written with a diff against the guest's own. Nothing on this machine\n"
    "changes and no command is run. The password given to chpasswd is shown masked.\n"
    "\n"
    "  --distro NAME   a built-in guest: %s\n"
    "  --root DIR      the guest's files from DIR, read only (e.g. a mounted disk image)\n"
    "  --nic NAME=MAC  the guest's interfaces after the loopback link, in order (repeatable);\n"
    "                  by default eth0 and eth1 with the record's Mac and Mac1\n"
    "  --read-only DIR the guest's folder DIR cannot be written while the agent runs (repeatable),\n"
    "                  as /opt and /usr of image-mode guests: see where the agent then keeps its token\n"
    "\n"
    "Exit status: 0 the pass ran through; 2 the record cannot be decoded; 3 the command could not run.\n";

constexpr const char* kMakeHelp =
    "Usage: dorvane-medium make RECORD -o FILE\n"
    "\n"
    "Checks RECORD (refusing one that cannot be decoded; other findings are shown on standard error)\n"
    "and writes FILE, an ISO 9660 image with Rock Ridge names whose one file, syscfg, holds the record:\n"
    "the Base64 of RECORD's JSON, or a syscfg file as it stands. Attach FILE to the guest as its CD-ROM.\n"
    "\n"
    "Exit status: 0 written; 2 the record cannot be decoded; 3 the command could not run.\n";

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

// Gives the status back so that a caller can report and leave in one return statement.
// PreviewCommand also uses it for a pass that could not be run.
int Usage(ToolOutput* output, const std::string& problem) {
  output->err += std::string(kProgram) + ": " + problem + "\nTry 'dorvane-medium --help'.\n";
  return kUsageError;
}

std::string DistroList() {
  std::string list;
  for (const std::string& name : BuiltInGuestNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The record's file as the medium's syscfg: JSON is wrapped in Base64, a syscfg file kept as it is.
std::string AsSyscfg(const std::string& bytes) {
  // Leading blanks are skipped only to find the character that decides; the bytes themselves are
  // passed on whole. An empty or blank file gives npos and is returned unchanged, leaving the
  // verdict to the decoder.
  size_t first = bytes.find_first_not_of(" \t\r\n");
  // None of these is in the Base64 alphabet.
  if (first != std::string::npos && std::string_view("{[\"").find(bytes[first]) != std::string_view::npos) {
    return EncodeBase64(bytes);
  }
  return bytes;
}

// An empty result means the message is already in output->err, so callers only have to return
// kUsageError.
std::optional<std::string> ReadRecord(const std::string& path, ToolOutput* output) {
  std::string bytes, error;
  if (!Sys().ReadFile(path, &bytes, &error)) {
    output->err += std::string(kProgram) + ": cannot read the record: " + error + "\n";
    return std::nullopt;
  }
  return AsSyscfg(bytes);
}

int Check(const std::vector<std::string>& args, const Style& style, ToolOutput* output) {
  if (args.size() != 1) return Usage(output, "check takes one record file");
  std::optional<std::string> syscfg = ReadRecord(args[0], output);
  if (!syscfg) return kUsageError;
  // The report goes to standard output whatever its verdict, and its status becomes the exit
  // status as it is.
  CheckReport report = CheckRecord(*syscfg, style);
  output->out += report.text;
  return report.status;
}

int PreviewCommand(const std::vector<std::string>& args, const Style& style, ToolOutput* output) {
  std::string record;
  PreviewGuest guest;
  bool haveGuest = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // False for the last word, so a trailing --distro matches none of the option branches and
    // reaches the one for unknown options, whose message then adds that the value may be lacking.
    bool hasValue = i + 1 < args.size();
    if ((arg == "--distro" || arg == "--root") && hasValue) {
      // One flag serves both options, so --distro with --root is refused just as either of them
      // given twice.
      if (haveGuest) return Usage(output, "preview takes one guest: --distro or --root, once");
      (arg == "--distro" ? guest.distro : guest.root) = args[++i];
      haveGuest = true;
    } else if (arg == "--nic" && hasValue) {
      std::optional<Interface> nic = ParseNic(args[++i]);
      if (!nic) return Usage(output, "--nic wants NAME=MAC, the MAC as six hexadecimal pairs: " + args[i]);
      guest.nics.push_back(*nic);
    } else if (arg == "--read-only" && hasValue) {
      std::string folder = args[++i];
      if (!folder.starts_with("/")) return Usage(output, "--read-only wants a folder of the guest from /: " + folder);
      while (folder.size() > 1 && folder.ends_with("/")) folder.pop_back();
      // By now "/opt/" has become "/opt"; the size test in the loop keeps "/" itself from being
      // stripped to nothing.
      guest.readOnly.push_back(folder);
    } else if (arg.rfind("--", 0) == 0) {
      return Usage(output, "preview does not know " + arg + (hasValue ? "" : " (or it lacks its value)"));
    } else if (record.empty()) {
      record = arg;
    } else {
      return Usage(output, "preview takes one record file");
    }
  }
  if (record.empty()) return Usage(output, "preview needs a record file");
  if (!haveGuest) return Usage(output, "preview needs a guest: --distro NAME or --root DIR");
  // The added "/." resolves only beneath a directory, so a plain file is refused as well as a
  // missing path.
  if (!guest.root.empty() && Sys().Stat(guest.root + "/.") != PathStatus::kExists) {
    return Usage(output, "--root " + guest.root + " is not a folder");
  }
  std::optional<std::string> syscfg = ReadRecord(record, output);
  if (!syscfg) return kUsageError;
  // Decoding is tried before the pass, so an undecodable record gives status 2 and its report on
  // standard error, leaving standard output empty.
  if (std::optional<CheckReport> undecodable = UndecodableReport(DecodeSyscfg(*syscfg), style)) {
    output->err += undecodable->text;
    return kRecordUndecodable;
  }
  std::string error;
  std::optional<Preview> preview = RunPreview(*syscfg, guest, &error);
  // A name such as slackware:15 passes the argument loop and fails only here, which is why the
  // built-in names are added to the message.
  if (!preview) return Usage(output, error + "; built in: " + DistroList());
  output->out += RenderPreview(*preview, style);
  // Tells only that the pass was run and rendered; values the record loses on the way do not
  // change it, unlike the status of check.
  return 0;
}

int Make(const std::vector<std::string>& args, const Style& style, ToolOutput* output) {
  std::string record, image;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
      // When -o is repeated the last one counts.
      image = args[++i];
    } else if (args[i].rfind("-", 0) == 0) {
      // Any other word with a leading dash is refused, so a record whose name starts with one has
      // to be given as ./-name.
      return Usage(output, "make does not know " + args[i]);
    } else if (record.empty()) {
      record = args[i];
    } else {
      return Usage(output, "make takes one record file");
    }
  }
  if (record.empty() || image.empty()) return Usage(output, "make needs a record file and -o FILE");
  std::optional<std::string> syscfg = ReadRecord(record, output);
  if (!syscfg) return kUsageError;
  // Plain style, because this report can only go to standard error and the colour setting was
  // decided for standard output.
  CheckReport check = CheckRecord(*syscfg, Style{});
  if (check.status == kRecordUndecodable) {
    output->err += check.text + std::string(kProgram) + ": no medium written\n";
    return kRecordUndecodable;
  }
  // Ignored values are a warning here: the medium is still made and the status stays 0, where
  // check would return 1.
  if (check.status == kRecordIgnored) output->err += check.text;
  std::string error;
  // The whole image is built in memory before the output file is opened, so a failure at this step
  // leaves an existing FILE untouched.
  std::optional<std::string> iso = BuildMediumImage(*syscfg, &error);
  if (!iso) {
    output->err += std::string(kProgram) + ": " + error + "\n";
    return kUsageError;
  }
  if (!WriteWholeFile(image, *iso, kImageMode, &error)) {
    output->err += std::string(kProgram) + ": cannot write the medium: " + error + "\n";
    return kUsageError;
  }
  output->out += Paint(style, kGreen, "wrote " + image) + " (" + std::to_string(iso->size()) + " bytes)\n";
  return 0;
}

}  // namespace

// The null test comes first because noColor[0] may not be read through a null pointer. Content
// does not matter beyond being there: "0" turns colours off just as "1" does.
bool WantsColor(bool outputIsTerminal, const char* noColor) {
  return outputIsTerminal && (noColor == nullptr || noColor[0] == '\0');
}

int RunMediumTool(const std::vector<std::string>& args, bool color, ToolOutput* output) {
  Style style{color};
  if (args.empty()) return Usage(output, "a command is missing: check, preview or make");
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  bool help = false;
  // A help word anywhere after the command wins over the other arguments: "check a b --help"
  // prints the help with status 0, although two records would otherwise be a usage error.
  for (const std::string& arg : rest) help = help || IsHelp(arg);
  if (IsHelp(command)) {
    output->out += kOverview;
    return 0;
  }
  if (command == "check") {
    if (help) output->out += kCheckHelp;
    return help ? 0 : Check(rest, style, output);
  }
  if (command == "preview") {
    if (help) {
      std::string text = kPreviewHelp;
      text.replace(text.find("%s"), 2, DistroList());
      output->out += text;
    }
    return help ? 0 : PreviewCommand(rest, style, output);
  }
  if (command == "make") {
    if (help) output->out += kMakeHelp;
    return help ? 0 : Make(rest, style, output);
  }
  // The unknown word is echoed through Printable, so an escape byte typed or pasted into it
  // appears as \x1b in the message.
  return Usage(output, "no command named \"" + Printable(command) + "\"; the commands are check, preview and make");
}

}  // namespace dorvane
