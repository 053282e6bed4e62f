#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linux/provisioning/base64.h"
#include "linux/provisioning/cycle.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kSyscfg = "/mnt/cdrom/syscfg";
constexpr const char* kTokenFile = "/opt/dorvane/log.log";
const std::string kMac("\x02\0\0\0\0\x01", 6);

// Soak on the virtual clock: 100,000 passes, each finding the last record known and then a new one,
// keep the heap where it stood after the first thousand.
TEST(SoakTest, HeapStaysFlatOverManyPasses) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
#endif
  // The guest's files in memory where there is a place for them: the disk's pace is not the point.
  struct stat shm;
  FakeSystem fake(::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "");
  ScopedSystem scoped(fake);
  fake.WriteFile("/dev/cdrom", "");
  fake.WriteFile("/etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  fake.interfaceScript.push_back(std::vector<Interface>{{"eth0", kMac}});
  int next = 0;
  auto insert = [&] {
    fake.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t-)" + std::to_string(next++) +
                                         R"(","Username":"u","Passwd":"secret","HostName":"db02",)"
                                         R"("IsMount":1,"DiskPartStr":"#!/bin/sh\nexit 0\n"})"));
  };
  insert();
  int known = 0;
  bool ejectedOnce = false;
  fake.onRun = [&](const Command& c) {
    // The drive keeps the applied medium; once it has been ejected again as known, the next one comes.
    if (c == Shell("eject -t")) {
      if (ejectedOnce) {
        ++known;
        insert();
      }
      ejectedOnce = !ejectedOnce;
    }
    return Exited(0);
  };
  constexpr int kPasses = 100000;
  size_t settled = 0;
  for (int pass = 1; pass <= kPasses; ++pass) {
    cloudInit();
    fake.commands.clear();  // the fake's own records are not the agent's memory
    fake.sleeps.clear();
    if (pass == 1000) settled = mallinfo2().uordblks;
  }
  size_t after = mallinfo2().uordblks;
  std::printf("heap in use: %zu bytes after 1,000 passes, %zu after %d\n", settled, after, kPasses);
  EXPECT_EQ(fake.FileText(kTokenFile), "t-" + std::to_string(kPasses - 1));
  EXPECT_EQ(known, kPasses - 1);
  EXPECT_LE(after, settled + 4096) << "heap in use after 1,000 passes " << settled << ", after " << kPasses << " "
                                   << after;
}

}  // namespace
}  // namespace dorvane
