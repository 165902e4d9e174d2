#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli.h"

namespace trellane_tool {

int ParseNumber(const std::string& text, const char* name, int lowest, int highest) {
  const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
  const size_t first_digit = text.compare(0, 1, "-") == 0 ? 1 : 0;
  bool digits = text.size() > first_digit;
  for (size_t i = first_digit; i < text.size(); ++i)
    digits = digits && text[i] >= '0' && text[i] <= '9';
  errno = 0;
  const long value = digits ? strtol(text.c_str(), nullptr, 10) : 0;
  if (!digits)
    throw UsageError{std::string(name) + " must be a whole number from " + range + ", not '" +
                     text + "'"};
  if (errno == ERANGE || value < lowest || value > highest)
    throw UsageError{std::string(name) + " must be from " + range + ", not " + text};
  return static_cast<int>(value);
}

void RequireText(const std::string& text, const char* name, size_t most) {
  if (text.empty())
    throw UsageError{std::string(name) + " must not be empty"};
  if (text.size() > most)
    throw UsageError{std::string(name) + " must be at most " + std::to_string(most) +
                     " characters, not " + std::to_string(text.size())};
}

int NoEffect(const char* command, const std::string& reason) {
  fprintf(stderr, "trellane: %s: %s\n", command, reason.c_str());
  return kExitNoEffect;
}

}  // namespace trellane_tool
