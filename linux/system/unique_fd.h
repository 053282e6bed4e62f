// A file descriptor with one owner, closed when the owner goes, so no exit path has to remember it.
#ifndef DORVANE_LINUX_SYSTEM_UNIQUE_FD_H_
#define DORVANE_LINUX_SYSTEM_UNIQUE_FD_H_

#include <unistd.h>

namespace dorvane {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);  // a failed close has nothing left to tell anyone
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_UNIQUE_FD_H_
