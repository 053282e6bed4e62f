#include <gtest/gtest.h>

#include "linux/system/real_system.h"
#include "tests/support/fake_system.h"
#include "tests/support/path_contract.h"
#include "tests/support/test_support.h"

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

// Every operation that changes or lists files says on the machine what the table says, and the fake,
// given the same tree, says the same and leaves the same tree behind.
TEST(PathContractTest, WritesAnswerAsTheKernel) {
  ScopedTempDir scratch;
  std::vector<WriteAnswer> kernel = KernelWriteAnswers(scratch.path());
  ASSERT_EQ(kernel.size(), WriteCases().size());
  for (size_t i = 0; i < kernel.size(); ++i) {
    const WriteCase& c = WriteCases()[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kernel[i].outcome, c.outcome);
    FakeSystem fake;
    fake.Delete("/opt");
    PlantPathTree(fake.HostPath(""));
    EXPECT_EQ(AnswerWrite(fake, c), kernel[i]);
  }
}

}  // namespace
}  // namespace dorvane
