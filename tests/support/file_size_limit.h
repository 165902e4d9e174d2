// SPDX-License-Identifier: Apache-2.0
// The file size limit that makes a write come back genuinely short.
#pragma once

#include <sys/resource.h>

namespace trellane_test {

// In a child: files may grow to at most `bytes` bytes from now on, and a write
// past that comes back short (SIGXFSZ ignored) instead of killing; the child
// ends with status 125 when the limit cannot be set.
void LimitFileSizeInChild(rlim_t bytes);

}  // namespace trellane_test
