#include "linux/medium/diff.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// The diff names the changed lines with their context and positions, joins nearby changes into one
// hunk, keeps far ones apart, and marks a last line without its line feed.
TEST(DiffTest, UnifiedHunks) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    const char* diff;
  } cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"new file", "", "x\ny\n", "@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"emptied", "x\n", "", "@@ -1 +0,0 @@\n-x\n"},
      {"one line changed in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n",
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"changes six lines apart share a hunk", "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
       "@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
      {"changes seven lines apart do not", "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
      {"line feed added at the end", "a\nb", "a\nb\n", "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"line inserted", "a\nc\n", "a\nb\nc\n", "@@ -1,2 +1,3 @@\n a\n+b\n c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnifiedDiff(c.before, c.after), c.diff);
  }
}

}  // namespace
}  // namespace dorvane
