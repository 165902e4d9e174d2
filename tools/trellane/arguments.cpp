// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli.h"

namespace trellane_tool {

// Checks argument texts and records why a command or its input failed, through return values and
// not exceptions. The two checks fill the refusal only when they return false, and ParseNumber
// writes *value only on success. NoEffect and RefuseInput store the reason in the Run and return
// the exit status that goes with it.
bool ParseNumber(const std::string& text, const char* name, int lowest, int highest, int* value,
                 UsageError* refusal) {
  const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
  // An empty text or a lone - leaves no digits and is refused; so is a leading + or space, which
  // strtol would take.
  const size_t first_digit = text.compare(0, 1, "-") == 0 ? 1 : 0;
  bool digits = text.size() > first_digit;
  for (size_t i = first_digit; i < text.size(); ++i)
    digits = digits && text[i] >= '0' && text[i] <= '9';
  if (!digits) {
    refusal->message =
        std::string(name) + " must be a whole number from " + range + ", not '" + text + "'";
    return false;
  }
  // strtol sets errno on overflow but never clears it, so an ERANGE left from earlier would refuse
  // a good number.
  errno = 0;
  const long number = strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE || number < lowest || number > highest) {
    refusal->message = std::string(name) + " must be from " + range + ", not " + text;
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

bool RequireText(const std::string& text, const char* name, size_t most, UsageError* refusal) {
  if (text.empty()) {
    refusal->message = std::string(name) + " must not be empty";
    return false;
  }
  if (text.size() > most) {
    refusal->message = std::string(name) + " must be at most " + std::to_string(most) +
                       " characters, not " + std::to_string(text.size());
    return false;
  }
  return true;
}

int NoEffect(Run& run, const std::string& reason) {
  run.failure = reason;
  return kExitNoEffect;
}

int RefuseInput(Run& run, const std::string& reason) {
  run.refusal = reason;
  return kExitUsage;
}

}  // namespace trellane_tool
