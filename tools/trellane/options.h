// SPDX-License-Identifier: Apache-2.0
// The tool's options in one table, each row with its own help: getopt's
// table, the parsing, the help's Options section and the completion's lists
// of options are all made from it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"

namespace trellane_tool {

enum class ColourWhen { kAuto, kAlways, kNever };

// A command line as parsed: the options' values and the other arguments.
struct Options {
  std::optional<std::string> root;
  std::optional<std::string> uart;
  std::optional<int> uart_level;
  ColourWhen colour = ColourWhen::kAuto;
  bool json = false;
  bool quiet = false;
  unsigned int verbose = 0;
  bool help = false;
  bool version = false;
  std::optional<std::string> list;  // --list=WHAT, for the completion
  std::vector<std::string> positionals;
  std::map<std::string, std::string> command_options;
};

// Which commands take an option.
enum class OptionOf {
  kEvery,       // every command, and the tool before one
  kDeviceRoot,  // those that choose a device root: all but RootUse::kNamed's
  kCommands,    // those the row names; their own help tells of it, as it differs between them
};

// Where an option is offered.
enum class Reach {
  kEverywhere,
  kHostOnly,  // not in the device's tool: --root, the report's
  kHidden,    // in no help and no list of options: --list, that the completion asks with
};

struct ToolOption;
// Keeps an option's value in *options; false with *refusal for a bad value.
using TakeOption = bool (*)(const ToolOption& option, const char* value, Options* options,
                            UsageError* refusal);

struct ToolOption {
  const char* name;   // the long name, without "--"
  char letter;        // the short name, or '\0'
  int has_arg;        // getopt's no_argument, required_argument or optional_argument
  const char* value;  // as the help names it: "DIR" of --root DIR, "WHEN" of --color[=WHEN]
  // The Options section's: wrapped at 80 columns, a '\n' breaks a line there;
  // nullptr where the section has no row (--list, the commands' own).
  const char* help;
  TakeOption take;
  OptionOf of = OptionOf::kEvery;
  Reach reach = Reach::kEverywhere;
  const char* commands = nullptr;  // for kCommands: their names, "record, history append"
};

// The commands of a kCommands row, in its order.
std::vector<std::string> CommandsOf(const ToolOption& option);

// The rows that this build takes, in the order the lists give them.
const std::vector<ToolOption>& ToolOptions();

// Options may stand before the command and among its arguments; "--" ends
// them. False with *refusal for an option not known or a bad value.
bool ParseOptions(int argc, char** argv, Options* options, UsageError* refusal);

// Why a command line for this command is refused; empty when it is not.
std::string CheckCommandLine(const Command& command, const Options& options, const Args& args);

// Whether --color, as given, colours stdout.
bool UseColour(ColourWhen when);

}  // namespace trellane_tool
