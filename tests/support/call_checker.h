// SPDX-License-Identifier: Apache-2.0
// One call of an export on the library and on the model alike, checked
// afterwards: the files, the caller's buffers (with canary bytes after the
// size the contract asks for), the log channels and the UART, and the
// invariants that hold whatever the model says.
#pragma once

#include <string>
#include <vector>

#include "exports.h"
#include "log_capture.h"
#include "uart_pipe.h"

namespace trellane_test {

class DeviceRoot;

// One call of an export with its arguments.
struct Call : Exports {
  Export which = kGetFullTestNV;
  std::string path;  // of SetTextToFilenVerify and GetText
  int number = 0;    // the item, the flag index or GetText's bound
  std::string text;  // the text, record, entry, value or property; holds no NUL
  // The buffer, out or echo is a null pointer, where the contract allows one.
  bool null_buffer = false;
};
std::string Describe(const Call& call);

// Holds the log capture and a UART pipe for the calls it runs; one at a time.
class CallChecker {
 public:
  CallChecker();
  CallChecker(const CallChecker&) = delete;
  CallChecker& operator=(const CallChecker&) = delete;

  // Runs call with gPrintLogLevel at uart_level on the library in root and on
  // the model of root's files, and returns one line for each difference or
  // broken invariant; empty when all held.
  std::vector<std::string> Run(const DeviceRoot& root, const Call& call, unsigned uart_level);

 private:
  LogCapture log_;
  UartPipe uart_;
};

}  // namespace trellane_test
