// SPDX-License-Identifier: Apache-2.0
// What the commands share: their table, the run they act in, the exit
// statuses and the checks of their arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

namespace trellane_tool {

inline constexpr int kExitOk = 0;
// Read back through the library, the command did not take effect.
inline constexpr int kExitNoEffect = 1;
// Bad usage, or input outside the library's ranges: refused before any call.
inline constexpr int kExitUsage = 2;

// Why a command line or an argument is refused (exit 2). A value, as every
// failure of the tool's is: nothing in the tool throws. A check hands back
// its refusal here; a step that can fail returns why (a text, empty when it
// did not, or false or nullptr with *why); an action returns its exit
// status, with why in its Run (RefuseInput, NoEffect). Only the report's
// action has a catch: for what the C++ library and JsonCpp may throw while
// it reads a lot (report/command.cpp).
struct UsageError {
  std::string message;
};

// One run of a command, after its arguments were found good and the device
// root was chosen.
struct Run {
  bool json = false;
  bool colour = false;
  Json::Value result{Json::objectValue};       // printed with the messages under --json
  std::string text;                            // printed without --json
  std::map<std::string, std::string> options;  // the command's own options, by long name
  bool streamed = false;                       // the action wrote its output itself, as it went
  std::string refusal;  // set with kExitUsage by an action that refuses its input
  std::string failure;  // set with kExitNoEffect: why the command did not take effect
};

// What a command does with the device root.
enum class RootUse {
  kRead,   // reads only: on a host the library reads a scratch copy, the root untouched
  kWrite,  // changes the root's files
  kMake,   // init: first makes the device directories of a root that has none
  kNamed,  // its device roots are among its arguments: no device root is chosen or made
};

using Args = std::vector<std::string>;
using Action = std::function<int(Run& run)>;

struct Command {
  const char* name;       // one or two words: "fdata set"
  const char* arguments;  // as the usage line shows them
  std::string summary;
  std::string details;  // its sizes and counts taken from the library's catalogue
  const char* example;
  size_t min_args;
  size_t max_args;
  RootUse root;
  // Checks the arguments and returns what the command does, or an empty
  // Action with *refusal set; nothing of the library is called before the
  // action runs.
  Action (*prepare)(const Args& args, UsageError* refusal);
  // The values each argument takes, by position, where they are few: what
  // the completion offers (trellane --list=values:COMMAND:POSITION).
  std::vector<std::vector<std::string>> values = {};

  // Changes NV files: --help warns that the library takes no locks.
  bool writes() const { return root == RootUse::kWrite || root == RootUse::kMake; }
};

const std::vector<Command>& Commands();

// The names of the commands that only read, "show, get, ...", in table order.
std::string ReadingCommands();

// text broken into lines of at most 80 columns (a longer word alone on its
// line), the first line after `first`, the others after `indent` spaces.
std::string Wrapped(const std::string& first, const std::string& text, size_t indent);

// A whole decimal number from lowest to highest into *value; false with
// *refusal naming the argument and the range.
bool ParseNumber(const std::string& text, const char* name, int lowest, int highest, int* value,
                 UsageError* refusal);
// A text of 1 to most characters; false with *refusal naming the argument.
bool RequireText(const std::string& text, const char* name, size_t most, UsageError* refusal);

// Keeps why a command did not take effect, for stderr and the JSON; returns
// kExitNoEffect.
int NoEffect(Run& run, const std::string& reason);
// Keeps why an action refused its input; returns kExitUsage.
int RefuseInput(Run& run, const std::string& reason);

}  // namespace trellane_tool
