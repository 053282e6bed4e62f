#include <gtest/gtest.h>

#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"
#include "linux/system/path_contract.h"
#include "linux/system/real_system.h"

namespace dorvane {
namespace {

// The table says what the kernel says, and the real System, asked in the same root, says it too: a
// link is followed before its target is looked at, so one to nothing is missing and a loop is an error.
TEST(PathContractTest, RealSystemAnswersAsTheKernel) {
  ScopedTempDir scratch;
  PlantPathTree(scratch.path());
  std::vector<PathAnswer> kernel = AnswersInRoot(scratch.path(), false);
  std::vector<PathAnswer> real = AnswersInRoot(scratch.path(), true);
  ASSERT_EQ(kernel.size(), PathCases().size());
  ASSERT_EQ(real.size(), PathCases().size());
  for (size_t i = 0; i < kernel.size(); ++i) {
    SCOPED_TRACE(PathCases()[i].path);
    EXPECT_EQ(kernel[i].status, PathCases()[i].status);
    EXPECT_EQ(real[i], kernel[i]);
  }
}

// The fake resolves every path inside its root as the kernel does there.
TEST(PathContractTest, FakeSystemAnswersAsTheKernel) {
  FakeSystem fake;
  PlantPathTree(fake.HostPath(""));
  std::vector<PathAnswer> kernel = AnswersInRoot(fake.HostPath(""), false);
  ASSERT_EQ(kernel.size(), PathCases().size());
  for (size_t i = 0; i < kernel.size(); ++i) {
    SCOPED_TRACE(PathCases()[i].path);
    EXPECT_EQ(AskSystem(fake, PathCases()[i].path), kernel[i]);
  }
}

}  // namespace
}  // namespace dorvane
