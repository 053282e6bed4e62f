// A unified diff of two small texts, line by line, for showing what a write changes.
#ifndef DORVANE_LINUX_MEDIUM_DIFF_H_
#define DORVANE_LINUX_MEDIUM_DIFF_H_

#include <string>
#include <string_view>

namespace dorvane {

// The hunks ("@@ -a,b +c,d @@" and the lines marked " ", "-", "+"), with three lines of context; a
// last line without its line feed is followed by "\ No newline at end of file". Empty when equal.
std::string UnifiedDiff(std::string_view before, std::string_view after);

}  // namespace dorvane

#endif  // DORVANE_LINUX_MEDIUM_DIFF_H_
