/*
 * Tells a person what the agent would do with a record and sums that up in a status. CheckRecord
 * decodes the file and returns UndecodableReport's text at once when there is no JSON object to
 * look at. Otherwise one list of findings covers the JSON members and a second the steps, where
 * StepRefusal settles whether a step runs. Whether Gateway1 ends up in a file is answered
 * differently: the agent's pass runs on a trial guest and its files are searched. Both lists are
 * rendered in order, and a single kIgnored finding is enough for kRecordIgnored.
 */
#include "linux/medium/check.h"

#include <map>
#include <vector>

#include "linux/medium/preview.h"
#include "linux/medium/terminal.h"
#include "linux/network/mask.h"
#include "linux/network/set_ip.h"
#include "linux/provisioning/steps.h"
#include "linux/provisioning/syscfg.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

// The guest the steps are tried on: which step runs does not depend on the distribution.
constexpr const char* kTrialGuest = "ubuntu:22.04";

// Only kIgnored counts towards the exit status; kNote tells the reader something without changing
// it.
enum class Verdict { kOk, kNote, kIgnored };

// Built throughout from brace lists in the order verdict, subject, text. The last two are both
// strings, so swapping them would still compile.
struct Finding {
  Verdict verdict;  // kIgnored: something the record asks for does not happen
  std::string subject;
  std::string text;
};

constexpr Verdict kOk = Verdict::kOk;
constexpr Verdict kNote = Verdict::kNote;
constexpr Verdict kIgnored = Verdict::kIgnored;

// In double quotes, control characters escaped: whatever the value holds, the reader sees where it ends.
std::string Quoted(const std::string& value) { return Printable(DoubleQuoted(value)); }

// Ones, then zeros only: the one mask of length 0 is all zeros, and every other non-contiguous one
// reads as length 0 too.
bool IsContiguousMask(const std::string& mask) {
  return IsPlainIpv4(mask) && (MASK2CIDR(mask) != "0" || mask == "0.0.0.0");
}

// The value a field ended with, as it may be shown: never the password itself.
std::string ShownValue(const Syscfg& r, const std::string& field) {
  // Has to come before the general lookup below, which would quote the field's text in full.
  if (field == "Passwd") return ByteCount(r.Passwd.size()) + ", not shown";
  if (field == "IsMount") return std::to_string(r.IsMount);
  // A field name FieldText does not know gives an empty text rather than a failure.
  const std::string* text = FieldText(r, field);
  return text ? Quoted(*text) : "";
}

// Words a JSON kind for the middle of a sentence. For a boolean the kind also carries the value,
// which is kept; a kind not listed here is shown under its own name.
std::string KindName(const std::string& kind) {
  if (kind == "true" || kind == "false") return "a boolean (" + kind + ")";
  if (kind == "integer" || kind == "number") return "a number";
  if (kind == "string") return "a text";
  if (kind == "object") return "an object";
  if (kind == "array") return "an array";
  return kind;
}

// What became of each member of the record's JSON object.
void ReportMembers(const SyscfgDecoding& decoding, std::vector<Finding>* findings) {
  // Index of the last member that really set each field. It needs a pass of its own, because
  // whether a member is replaced depends on those after it. Only kSet members enter, so a later
  // null or a value of the wrong kind does not make an earlier good value count as replaced.
  std::map<std::string, size_t> lastSetter;
  for (size_t i = 0; i < decoding.members.size(); ++i) {
    if (decoding.members[i].fate == MemberFate::kSet) lastSetter[decoding.members[i].field] = i;
  }
  for (size_t i = 0; i < decoding.members.size(); ++i) {
    const RecordMember& m = decoding.members[i];
    std::string key = Quoted(m.key);
    switch (m.fate) {
      case MemberFate::kSet:
        // Compared by field, not by key: "HostName" followed by "hostname" is one field set twice,
        // and the first is reported as replaced. This test precedes the letter-case one, so a
        // replaced member counts as ignored even when its case is off too.
        if (lastSetter[m.field] != i) {
          findings->push_back({kIgnored, key, "replaced by a later member that sets " + m.field + " too"});
        } else if (m.key != m.field) {
          findings->push_back({kNote, key, "sets " + m.field + " (letter case does not matter to the agent)"});
        } else {
          // The value comes from the finished record, which is right here because this member is
          // the last one that set the field.
          findings->push_back({kOk, m.field, ShownValue(decoding.record, m.field)});
        }
        break;
      case MemberFate::kNoField:
        // The hint keeps what follows the four letters of "mask": "mask" leads to NetMask and
        // "mask1" to NetMask1.
        findings->push_back({kIgnored, key, "no field has this name, so the agent ignores it" +
                                            std::string(m.key == "mask" || m.key == "mask1"
                                                            ? " (the field is NetMask" + m.key.substr(4) + ")"
                                                            : "")});
        break;
      case MemberFate::kWrongKind:
        if (m.field == "IsMount") {
          findings->push_back({kIgnored, key,
                               "IsMount given as " + KindName(m.kind) +
                                   ": the agent takes only a whole number, so it stays 0 (write \"IsMount\":1)"});
        } else {
          findings->push_back({kIgnored, key,
                               m.field + " given as " + KindName(m.kind) + ": the agent takes only a text here, "
                               "so the field keeps its value (write it in double quotes)"});
        }
        break;
      case MemberFate::kOutOfRange:
        findings->push_back({kIgnored, key, "IsMount is outside the 64-bit integer range, so it stays as it was"});
        break;
      case MemberFate::kNull:
        findings->push_back({kIgnored, key, "null leaves " + m.field + " as it was"});
        break;
    }
  }
}

// The texts of the files the agent's own pass wrote on a trial guest.
std::vector<std::string> TrialFiles(const std::string& syscfg) {
  std::vector<std::string> files;
  std::string error;
  // A trial that cannot run yields an empty list and its error text is dropped, so the caller
  // cannot tell it from a pass that wrote nothing.
  std::optional<Preview> preview = RunPreview(syscfg, PreviewGuest{kTrialGuest, "", {}}, &error);
  if (!preview) return files;
  PreviewSystem& guest = *preview->guest;
  for (const std::string& path : guest.Touched()) {
    // A touched path that has no text at the end of the pass adds nothing.
    if (std::optional<std::string> text = guest.Current(path)) files.push_back(*text);
  }
  return files;
}

// Why the agent leaves `step` out, made printable; nothing when it takes it.
std::optional<std::string> WhyLeftOut(ApplyStep step, const Syscfg& r) {
  std::optional<std::string> refusal = StepRefusal(step, r);
  if (refusal) return Printable(*refusal);
  return std::nullopt;
}

// True when `value` stands in `text` as a value of its own, not as a piece of a longer address.
bool HoldsValue(const std::string& text, const std::string& value) {
  auto joins = [](char c) { return IsDigit(c) || c == '.' || c == ':' || IsLetter(c); };
  // Goes on one character after a rejected match, so overlapping occurrences are tried as well.
  // The value must not be empty; the one caller checks that first.
  for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1)) {
    size_t end = at + value.size();
    if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end]))) return true;
  }
  return false;
}

// Judges the network step as a whole first, then value by value. An "ok" line for the step can
// therefore be followed by "ignored" lines for single values.
void ReportNetwork(const Syscfg& r, const std::vector<std::string>& files, std::vector<Finding>* findings) {
  bool asked = false;
  // FieldText's result is dereferenced unchecked, here and below, so each entry of kNetworkValues
  // must name a text field of the record.
  for (const NetworkValue& value : kNetworkValues) asked = asked || !FieldText(r, value.field)->empty();
  if (!asked) return;
  // A refusal drops the whole step, so one finding stands for all the values and none is judged on
  // its own.
  if (std::optional<std::string> why = WhyLeftOut(ApplyStep::kNetwork, r)) {
    findings->push_back({kIgnored, "network", *why + ": no address, gateway or resolver is set"});
    return;
  }
  findings->push_back({kOk, "network", "takes effect: the first interface is the one whose MAC or name is " +
                                             Quoted(r.Mac)});
  if (r.Ip.empty()) findings->push_back({kIgnored, "Ip", "is empty: the first interface gets no address"});
  for (const NetworkValue& value : kNetworkValues) {
    const std::string& text = *FieldText(r, value.field);
    // An interface value names a card by MAC or name, so the IPv4 tests below would reject it
    // wrongly.
    if (text.empty() || value.kind == NetworkValueKind::kInterface) continue;
    // Takes only masks that are well-formed addresses with holes in them. A mask that is no IPv4
    // address at all falls through to the next branch and gets that message instead.
    if (value.kind == NetworkValueKind::kNetmask && IsPlainIpv4(text) && !IsContiguousMask(text)) {
      findings->push_back({kIgnored, value.field, Quoted(text) + " is not a contiguous netmask: where a prefix length "
                                                  "is written it becomes " + MASK2CIDR(text)});
    } else if (!IsPlainIpv4(text)) {
      findings->push_back({kIgnored, value.field, Quoted(text) + " is not an IPv4 address: written as it stands, the "
                                                  "guest's network tools will refuse it"});
    }
  }
  // Any one of the three is enough to show that the record wants a second interface.
  bool second = !r.Ip1.empty() || !r.NetMask1.empty() || !r.Gateway1.empty();
  if (second && r.Mac1.empty()) {
    findings->push_back({kIgnored, "Mac1", "is empty: the second interface's settings go to eth0"});
  }
  if (!r.Gateway1.empty()) {
    bool written = false;
    // Decided by what the trial pass wrote, not by a rule kept here, so the finding follows the
    // agent if it starts writing this value. With no files at all, the value counts as unwritten.
    for (const std::string& text : files) written = written || HoldsValue(text, r.Gateway1);
    if (!written) findings->push_back({kIgnored, "Gateway1", "the agent writes it into no file: ignored"});
  }
}

// Silent only when both fields are empty. With one of them filled the record asks for something,
// and the step's own rule explains why half a request is not enough.
void ReportPassword(const Syscfg& r, std::vector<Finding>* findings) {
  if (r.Passwd.empty() && r.Username.empty()) return;
  if (std::optional<std::string> why = WhyLeftOut(ApplyStep::kPassword, r)) {
    findings->push_back({kIgnored, "password", *why + ": root's password stays"});
    return;
  }
  findings->push_back({kOk, "password", "takes effect: root's password is set (" + ByteCount(r.Passwd.size()) + ")"});
  // The step has been accepted by now, so this adds a second finding: the password takes effect,
  // but the name given does not choose the account.
  if (r.Username != "root") {
    findings->push_back({kIgnored, "Username", Quoted(r.Username) + " only switches the step on: the password set "
                                              "is root's, never another account's"});
  }
}

// The step's rule would refuse an empty name too, but a record without one asks for nothing, so
// nothing is reported.
void ReportHostName(const Syscfg& r, std::vector<Finding>* findings) {
  if (r.HostName.empty()) return;
  if (std::optional<std::string> why = WhyLeftOut(ApplyStep::kHostName, r)) {
    findings->push_back({kIgnored, "host name", "HostName " + Quoted(r.HostName) + " is refused: " + *why});
    return;
  }
  findings->push_back({kOk, "host name", "takes effect: the guest is renamed " + Quoted(r.HostName)});
}

// The script and the command are judged by separate rules and can differ: a record with a good
// script and the command "ls" gets "ok" for the disk and "ignored" for DiskPartCmd.
void ReportDisk(const Syscfg& r, std::vector<Finding>* findings) {
  if (r.IsMount == 0 && r.DiskPartStr.empty() && r.DiskPartCmd.empty()) return;
  if (std::optional<std::string> why = WhyLeftOut(ApplyStep::kDisk, r)) {
    findings->push_back({kIgnored, "disk", *why + ": no disk script runs"});
  } else {
    findings->push_back({kOk, "disk", "takes effect: DiskPartStr is written to diskpart.sh and run"});
  }
  if (r.DiskPartCmd.empty()) return;
  if (std::optional<std::string> why = WhyLeftOut(ApplyStep::kDiskCommand, r)) {
    findings->push_back({kIgnored, "DiskPartCmd", *why});
  } else {
    findings->push_back({kOk, "DiskPartCmd", "takes effect: run after the disk script"});
  }
}

// The marks are padded to the seven characters of "ignored" so the subjects line up; CheckTest
// searches for this exact spacing.
std::string Render(const std::vector<Finding>& findings, const Style& style) {
  std::string out;
  for (const Finding& f : findings) {
    std::string mark = f.verdict == kIgnored ? Paint(style, kYellow, "ignored")
                       : f.verdict == kNote  ? Paint(style, kCyan, "note   ")
                                             : Paint(style, kGreen, "ok     ");
    out += "  " + mark + "  " + f.subject + ": " + f.text + "\n";
  }
  return out;
}

}  // namespace

// An empty result means the record is a JSON object and the caller may go on. The missing decoding
// must be handled first, as the lines after it dereference it.
std::optional<CheckReport> UndecodableReport(const std::optional<SyscfgDecoding>& decoding, const Style& style) {
  CheckReport report;
  report.status = kRecordUndecodable;
  if (!decoding) {
    report.text = Paint(style, kRed, "undecodable") +
                  "  syscfg: not strict Base64 text; the agent waits 5 s and reads it again, forever\n";
    return report;
  }
  if (decoding->inner == InnerLayer::kObject) return std::nullopt;
  report.text = Paint(style, kRed, "undecodable") + "  the record is not " +
                (decoding->inner == InnerLayer::kNotJson ? "well-formed JSON" : "a JSON object") +
                "; the agent applies an empty record (it sets nothing and stores an empty token)\n";
  return report;
}

CheckReport CheckRecord(const std::string& syscfg, const Style& style) {
  std::optional<SyscfgDecoding> decoding = DecodeSyscfg(syscfg);
  // Past this point the decoding exists and holds an object, which the dereferences below rely on.
  if (std::optional<CheckReport> undecodable = UndecodableReport(decoding, style)) return *undecodable;
  CheckReport report;
  std::vector<Finding> members, steps;
  ReportMembers(*decoding, &members);
  const Syscfg& record = decoding->record;
  // The trial gets the file's raw text rather than the decoded record, so it goes through the
  // whole path from decoding to writing.
  ReportNetwork(record, TrialFiles(syscfg), &steps);
  ReportPassword(record, &steps);
  ReportHostName(record, &steps);
  ReportDisk(record, &steps);
  // A note rather than an ignored finding: an empty token alone leaves the status at
  // kRecordAsMeant.
  if (record.Token.empty()) {
    steps.push_back({kNote, "Token", "is empty: once applied, every medium with an empty token counts as known"});
  }
  size_t ignored = 0;
  for (const auto* list : {&members, &steps}) {
    // Adds 1 for each ignored finding, not for each mistake. IsMount given as "1" beside a
    // DiskPartStr counts twice: once as a member of the wrong kind, and once as a disk step left
    // out because IsMount is still 0.
    for (const Finding& f : *list) ignored += f.verdict == kIgnored;
  }
  report.status = ignored ? kRecordIgnored : kRecordAsMeant;
  report.text = Paint(style, kBold, "Members:") + "\n" + Render(members, style) + Paint(style, kBold, "Steps:") +
                "\n" + Render(steps, style);
  report.text += ignored ? Paint(style, kYellow, std::to_string(ignored) + " finding(s): the agent ignores part of "
                                                 "this record") + "\n"
                         : Paint(style, kGreen, "The record does what it asks.") + "\n";
  return report;
}

}  // namespace dorvane
