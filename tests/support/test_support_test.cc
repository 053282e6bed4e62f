#include "tests/support/test_support.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// A scoped variable is put back as it was, one that was unset unset again.
TEST(TestSupportTest, ScopedEnvRestoresTheVariable) {
  const char* name = "DORVANE_SCOPED_ENV_TEST";
  ::unsetenv(name);
  {
    ScopedEnv set(name, "outer");
    EXPECT_STREQ(::getenv(name), "outer");
    {
      ScopedEnv unset(name, std::nullopt);
      EXPECT_EQ(::getenv(name), nullptr);
    }
    EXPECT_STREQ(::getenv(name), "outer");
  }
  EXPECT_EQ(::getenv(name), nullptr);
}

}  // namespace
}  // namespace dorvane
