// SPDX-License-Identifier: Apache-2.0
// What the tool writes to its standard descriptors: the answer to stdout,
// written whole or failed with its error; refusals and a command's
// diagnostics to stderr.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "notices.h"
#include "options.h"

namespace trellane_tool {

// Descriptors 0, 1 and 2 are open from here on, on /dev/null where they were
// closed, so that no file the tool opens becomes one and takes its output.
void OpenStandardDescriptors();

// text to stdout; a failure's errno kept for CloseStdout.
void PutStdout(const std::string& text);

// Whatever stdout still holds, written, and stdout closed (a write error can
// show as late as the close); false with errno when it or an earlier write
// failed. Nothing is written to stdout afterwards.
bool CloseStdout();

// Says that stdout could not be written (where: "" or "COMMAND: "); returns kExitNoEffect.
int StdoutFailed(const std::string& where);

// Says why a command line is refused (where: "" or "COMMAND: ") and which
// help to try; returns kExitUsage.
int Refuse(const std::string& where, const std::string& message, const std::string& help);

// The result as --json prints it, indented, with a line end.
std::string JsonDocument(const Json::Value& result);

// What stderr gets after a command: with -v the library's messages, then
// the notices (unless -q), then why the command did not take effect.
void PrintDiagnostics(const std::string& name, const Options& options,
                      const std::vector<Notice>& notices, const std::string& failure);

}  // namespace trellane_tool
