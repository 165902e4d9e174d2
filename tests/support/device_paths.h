// SPDX-License-Identifier: Apache-2.0
// The device's own paths on a host: /efs and /system/csc of a mount namespace
// of their own, for the calls a host makes with no stand-in root, which are
// the device's. Nothing of the machine's own / is changed.
#pragma once

#include <functional>
#include <string>

#include "device_root.h"

namespace trellane_test {

// Forks a child that sees root's efs/ at /efs and its system/csc/ at
// /system/csc (both made when missing) and the rest of the machine's tree as
// it is, with TRELLANE_SYSROOT unset, and runs body there with the write end
// of a pipe; body must not return (it _exits 0 when done). Gives back what
// body wrote; `why` is set, and nothing is run, when the namespace cannot be
// made, and the test fails when the child does not exit 0.
std::string OnDevicePaths(const DeviceRoot& root, const std::function<void(int out_fd)>& body,
                          std::string* why);

}  // namespace trellane_test
