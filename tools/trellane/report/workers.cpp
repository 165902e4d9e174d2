// SPDX-License-Identifier: Apache-2.0
// The report's worker processes: each reads its share of the roots (every
// N-th, so that the shares stay alike however the lot is sorted) and hands
// each device to the parent as the JSON line --jsonl would hold, which the
// parent reads back in the roots' order. A device read back gives every
// output the bytes the device itself gives.
#include "report/workers.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/device_json.h"

namespace trellane_tool {
namespace {

constexpr size_t kBatch = 64 * 1024;  // a pipe's worth: few writes, and the parent never waits long

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

[[noreturn]] void Work(const std::vector<Root>& roots, size_t first, size_t step, int out) {
  // A worker whose parent is gone has no one to read for.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1)
    _exit(1);
  std::string batch;
  bool written = true;
  for (size_t i = first; written && i < roots.size(); i += step) {
    batch += DeviceLine(ReadDevice(roots[i])) + "\n";
    if (batch.size() >= kBatch || i + step >= roots.size()) {
      written = WriteAll(out, batch);
      batch.clear();
    }
  }
  EndReading();
  // Whatever the parent buffered stays the parent's: no exit handlers, no flushes.
  _exit(written ? 0 : 1);
}

}  // namespace

int AvailableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) != 0)
    return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? count : 1;
}

Readers::Readers(const std::vector<Root>& roots, int jobs, const std::function<void()>& in_worker)
    : roots_(roots) {
  const size_t count = std::min(roots.size(), static_cast<size_t>(jobs > 0 ? jobs : 1));
  if (count <= 1)
    return;
  fflush(stdout);
  fflush(stderr);
  for (size_t w = 0; w < count; ++w) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      failure_ = std::string("cannot start a worker: ") + strerror(errno);
      return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      const int error = errno;
      close(ends[0]);
      close(ends[1]);
      failure_ = std::string("cannot start a worker: ") + strerror(error);
      return;
    }
    if (pid == 0) {
      close(ends[0]);
      for (FILE* earlier : from_)
        close(fileno(earlier));
      in_worker();
      Work(roots, w, count, ends[1]);
    }
    close(ends[1]);
    workers_.push_back(pid);
    from_.push_back(fdopen(ends[0], "r"));
    if (from_.back() == nullptr) {
      close(ends[0]);
      failure_ = std::string("cannot read a worker: ") + strerror(errno);
      return;
    }
  }
}

Readers::~Readers() {
  EndReading();
  for (FILE* from : from_) {
    if (from != nullptr)
      fclose(from);  // a worker still writing meets a closed pipe and ends
  }
  for (const pid_t pid : workers_) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool Readers::Next(Device* device) {
  if (next_ == roots_.size() || !failure_.empty())
    return false;
  const Root& root = roots_[next_];
  if (workers_.empty()) {
    *device = ReadDevice(root);
    if (++next_ == roots_.size())
      EndReading();
    return true;
  }
  FILE* from = from_[next_ % workers_.size()];
  ++next_;
  char* line = nullptr;
  size_t capacity = 0;
  const ssize_t length = from == nullptr ? -1 : getline(&line, &capacity, from);
  std::string text = length > 0 ? std::string(line, static_cast<size_t>(length)) : std::string();
  free(line);
  std::string error;
  if (length <= 0 || text.back() != '\n') {
    error = "its worker process ended before reading it";
  } else {
    text.pop_back();
    if (DeviceFromLine(text, device, &error) && device->root == root.path)
      return true;
    if (error.empty())
      error = "its worker process read another root";
  }
  *device = Device();
  device->root = root.path;
  device->unusable = error;
  return true;
}

}  // namespace trellane_tool
