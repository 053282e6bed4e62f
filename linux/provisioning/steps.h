// The steps that apply a record, and each step's rule: whether the record has the pass take it and,
// when not, why. The pass and the operators' tool both ask these rules, so the tool never explains a
// rule the agent no longer keeps.
#ifndef DORVANE_LINUX_PROVISIONING_STEPS_H_
#define DORVANE_LINUX_PROVISIONING_STEPS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linux/provisioning/syscfg.h"

namespace dorvane {

// Lengths in bytes that a field must reach to take effect.
inline constexpr size_t kMinMac = 7;
inline constexpr size_t kMinPasswd = 6;
inline constexpr size_t kMinHostName = 2;
inline constexpr size_t kMinDiskPartStr = 11;
inline constexpr size_t kMinDiskPartCmd = 6;

// The steps that apply a record, in the order the pass takes them.
enum class ApplyStep { kNetwork, kPassword, kHostName, kDisk, kDiskCommand };

// Nothing when the pass takes `step` for `record`; otherwise why it leaves the step out, for people
// ("Mac is 3 bytes; ..."). A field's value appears as it stands, so a terminal must make it printable.
std::optional<std::string> StepRefusal(ApplyStep step, const Syscfg& record);

// The steps the pass takes for `record`, in that order: each one StepRefusal lets through.
std::vector<ApplyStep> StepsFor(const Syscfg& record);

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_STEPS_H_
