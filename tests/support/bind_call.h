// SPDX-License-Identifier: Apache-2.0
// The drive's command line (an export's word from exports.h, then its
// arguments) bound to the call, so that the drive, the syscall budget and the
// heap test run exactly the same calls; and the markers of the drive's output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trellane_test {

// The drive brackets its one call with an access() of each of these paths, so
// that a trace can tell the call's own syscalls from the process's.
inline constexpr char kCallBegins[] = "/trellane-drive/call-begins";
inline constexpr char kCallEnds[] = "/trellane-drive/call-ends";

inline constexpr size_t kCallBufferBytes = 4096;
// Between the drive's log events and what the call wrote to the UART.
inline constexpr char kUartSeparator = '\x1d';

// The exported call that args name (args[0], then its arguments), bound to
// buffer (`size` bytes): the caller's buffer or out, for setfullfdata the
// text, for loglevel and expanded the result as a digit. Empty when args name
// no call or the wrong number of arguments, or the text does not fit. Running
// it makes that one call and nothing else.
std::function<void()> BindCall(const std::vector<std::string>& args, char* buffer,
                               size_t size = kCallBufferBytes);

// One usage line per call.
std::string CallUsage();

}  // namespace trellane_test
