// SPDX-License-Identifier: Apache-2.0
#include "file_size_limit.h"

#include <signal.h>
#include <unistd.h>

namespace trellane_test {

void LimitFileSizeInChild(rlim_t bytes) {
  // The default action would end the process; with it ignored, a write starting at the limit gets
  // EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
    _exit(125);
}

}  // namespace trellane_test
