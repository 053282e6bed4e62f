/*
 * Decides which steps a record gets by running one rule per step from a single table. A rule
 * returns an empty optional when the step is to run and a reason when it is not. StepRefusal hands
 * out the reason for one step, while StepsFor keeps the steps that have none, so the two cannot
 * disagree. The rules only read the record.
 */
#include "linux/provisioning/steps.h"

#include "linux/identity/hostname.h"
#include "linux/identity/password.h"
#include "linux/network/set_ip.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

using Refusal = std::optional<std::string>;

// A record whose network values are not plain text gets no network step (SetIp holds to that too).
Refusal NetworkRule(const Syscfg& r) {
  if (r.Mac.size() < kMinMac) {
    return "Mac is " + ByteCount(r.Mac.size()) + "; the network step runs only when Mac is at least " +
           std::to_string(kMinMac);
  }
  // Only the first offending field is reported. Dereferencing FieldText relies on network values
  // naming text fields, since it returns null for IsMount and unknown names.
  if (std::optional<NetworkValue> unplain = FirstUnplainNetworkValue(BuildIpInfo(r))) {
    return std::string(unplain->field) + " " + DoubleQuoted(*FieldText(r, unplain->field)) +
           " holds a character other than letters, digits and . : - _ / % + , @ =, so the agent leaves the "
           "network step out";
  }
  return std::nullopt;
}

Refusal PasswordRule(const Syscfg& r) {
  if (r.Username.empty()) return "Username is empty; the agent sets the password only when it is not";
  if (r.Passwd.size() < kMinPasswd) {
    return "Passwd is " + ByteCount(r.Passwd.size()) + "; the agent sets it only when it is at least " +
           std::to_string(kMinPasswd);
  }
  // chpasswd reads one name:password entry per line, so a line feed inside the password would
  // start another entry.
  if (!IsSettablePassword(r.Passwd)) return "Passwd holds a line feed or a NUL, which the agent refuses";
  return std::nullopt;
}

Refusal HostNameRule(const Syscfg& r) {
  if (r.HostName.size() < kMinHostName) {
    return "it is " + ByteCount(r.HostName.size()) + ", and the agent wants at least " + std::to_string(kMinHostName);
  }
  return HostNameFault(r.HostName);
}

Refusal DiskRule(const Syscfg& r) {
  // A record that leaves IsMount out keeps the default 0 and is refused here, whatever its script.
  if (r.IsMount != 1) return "IsMount is " + std::to_string(r.IsMount) + "; it must be 1";
  // A script of just "#!/bin/sh" and a line feed is 10 bytes, one short of the minimum.
  if (r.DiskPartStr.size() < kMinDiskPartStr) {
    return "DiskPartStr is " + ByteCount(r.DiskPartStr.size()) + "; it must be at least " +
           std::to_string(kMinDiskPartStr);
  }
  return std::nullopt;
}

Refusal DiskCommandRule(const Syscfg& r) {
  // Asks the disk rule again, so the command is refused with the script even when its own length
  // is enough.
  if (DiskRule(r)) return "runs only after the disk script, which does not run";
  if (r.DiskPartCmd.size() < kMinDiskPartCmd) {
    return "is " + ByteCount(r.DiskPartCmd.size()) + "; it must be at least " + std::to_string(kMinDiskPartCmd);
  }
  return std::nullopt;
}

// One row per step, in the order the pass takes them. Each step checks nothing more itself.
struct StepRow {
  ApplyStep step;
  Refusal (*rule)(const Syscfg& record);
};
// Row order is the order StepsFor returns; a step without a row is never taken.
constexpr StepRow kSteps[] = {
    {ApplyStep::kNetwork, NetworkRule},   {ApplyStep::kPassword, PasswordRule},
    {ApplyStep::kHostName, HostNameRule}, {ApplyStep::kDisk, DiskRule},
    {ApplyStep::kDiskCommand, DiskCommandRule},
};

}  // namespace

std::optional<std::string> StepRefusal(ApplyStep step, const Syscfg& record) {
  for (const StepRow& row : kSteps) {
    if (row.step == step) return row.rule(record);
  }
  // Text here counts as a refusal, so a value without a row does not pass as runnable.
  return "no such step";
}

std::vector<ApplyStep> StepsFor(const Syscfg& record) {
  std::vector<ApplyStep> steps;
  for (const StepRow& row : kSteps) {
    // An empty record fails every rule and gives an empty list.
    if (!row.rule(record)) steps.push_back(row.step);
  }
  return steps;
}

}  // namespace dorvane
