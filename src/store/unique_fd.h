#pragma once

#include <unistd.h>

#include <cstdio>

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

// Owns a stream opened for reading.
class UniqueFile {
 public:
  explicit UniqueFile(FILE* file) : file_(file) {}
  ~UniqueFile() {
    if (file_ != nullptr)
      fclose(file_);
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

}  // namespace trellane::store
