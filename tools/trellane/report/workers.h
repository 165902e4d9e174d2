// SPDX-License-Identifier: Apache-2.0
// The roots read in worker processes: the library keeps process-wide state
// (its root, its messages), so each worker is a process of its own, and the
// parent alone writes the outputs, in the roots' order whatever the number.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "report/device.h"
#include "report/roots.h"

namespace trellane_tool {

// The cores this process may run on.
int AvailableCores();

class Readers {
 public:
  // Starts min(jobs, roots) workers when that is more than one, each reading
  // every jobs-th root; else the roots are read here, one at a time.
  // failure() says when a worker cannot be started; those started are ended
  // as the destructor ends them. In a worker, before it reads, in_worker runs
  // (to forget what only the parent removes).
  Readers(const std::vector<Root>& roots, int jobs, const std::function<void()>& in_worker);
  // Ends the workers still running.
  ~Readers();
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // The next device in the roots' order; false after the last, or when the
  // workers could not be started.
  bool Next(Device* device);

  // Why the workers could not be started; empty when they were.
  const std::string& failure() const { return failure_; }

 private:
  const std::vector<Root>& roots_;
  size_t next_ = 0;
  std::vector<pid_t> workers_;
  std::vector<FILE*> from_;  // each worker's devices, a JSON line each
  std::string failure_;
};

}  // namespace trellane_tool
