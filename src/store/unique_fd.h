// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <unistd.h>

namespace trellane::store {

// Owns a descriptor; the close result is of no use to any caller.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0)
      close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace trellane::store
