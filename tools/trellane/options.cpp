// SPDX-License-Identifier: Apache-2.0
// The option table and the parsing of a command line with it.
#include "options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "help.h"
#include "nv_view.h"
#include "root_choice.h"

namespace trellane_tool {

namespace {

// An option that only says it was given: --json, --quiet, --help, --version.
template <bool Options::*given>
bool TakeFlag(const ToolOption&, const char*, Options* options, UsageError*) {
  // The field is a template argument, so each option gets a plain function that fits TakeOption.
  options->*given = true;
  return true;
}

// An option whose value is kept as given: --root, --uart, --list.
template <std::optional<std::string> Options::*kept>
bool TakeText(const ToolOption&, const char* value, Options* options, UsageError*) {
  options->*kept = value;
  return true;
}

bool TakeColour(const ToolOption&, const char* when, Options* options, UsageError* refusal) {
  // The value is optional, so a bare --color arrives as nullptr and means always.
  if (when == nullptr || strcmp(when, "always") == 0)
    options->colour = ColourWhen::kAlways;
  else if (strcmp(when, "never") == 0)
    options->colour = ColourWhen::kNever;
  else if (strcmp(when, "auto") == 0)
    options->colour = ColourWhen::kAuto;
  else
    refusal->message = std::string("--color must be never, always or auto, not '") + when + "'";
  // An empty message stands for success, so the caller must pass a refusal that is still empty.
  return refusal->message.empty();
}

bool TakeVerbose(const ToolOption&, const char*, Options* options, UsageError*) {
  ++options->verbose;
  return true;
}

bool TakeUartLevel(const ToolOption&, const char* level, Options* options, UsageError* refusal) {
  // The optional must hold an int before its address can be handed to ParseNumber. After a refusal
  // it stays set, but ParseOptions stops there.
  options->uart_level = 0;
  return ParseNumber(level, "--uart-level", 0, 2, &*options->uart_level, refusal);
}

// The action of the command given reads it from Run::options, by long name.
bool TakeForCommand(const ToolOption& option, const char* value, Options* options, UsageError*) {
  // Whether the command takes this option is not looked at here: CheckCommandLine compares the
  // names kept in this map with the command. A repeated option replaces the earlier value.
  options->command_options[option.name] = value;
  return true;
}

// getopt's code for a row: its short name, else one past every character.
int CodeOf(size_t row) {
  const char letter = ToolOptions()[row].letter;
  // Codes without a short name start at 256 and grow with the row: json, row 0, gets 256, while
  // quiet gets 'q'. RowOfCode finds the row again by the same numbers, so both must see the same
  // table.
  return letter != '\0' ? letter : 256 + static_cast<int>(row);
}

std::vector<struct option> GetoptTable() {
  std::vector<struct option> table;
  for (size_t i = 0; i < ToolOptions().size(); ++i)
    table.push_back({ToolOptions()[i].name, ToolOptions()[i].has_arg, nullptr, CodeOf(i)});
  // getopt_long finds the table's end by this row of zeros.
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// ":qvh": the short names, a ':' first so that a missing value is told apart.
std::string ShortOptions() {
  std::string letters = ":";
  for (const ToolOption& row : ToolOptions()) {
    if (row.letter != '\0')
      letters += std::string(1, row.letter) + (row.has_arg == required_argument   ? ":"
                                               : row.has_arg == optional_argument ? "::"
                                                                                  : "");
  }
  return letters;
}

const ToolOption* RowOfCode(int code) {
  for (size_t i = 0; i < ToolOptions().size(); ++i) {
    if (code == CodeOf(i))
      return &ToolOptions()[i];
  }
  return nullptr;
}

bool IsNegativeNumber(const char* arg) {
  // Only the first character after the minus is looked at, so -5x is set apart as a positional
  // too.
  return arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

// Whether arg is a long option, spelled whole or by an unambiguous start,
// that takes its value from the next argument.
bool TakesNextArgument(const char* arg, const std::vector<struct option>& table) {
  // With a '=' the value is in the argument itself. Short options are answered false, which holds
  // as long as no row with a letter requires a value.
  if (strncmp(arg, "--", 2) != 0 || strchr(arg, '=') != nullptr)
    return false;
  const std::string name = arg + 2;
  const struct option* match = nullptr;
  int matches = 0;
  for (const struct option& entry : table) {
    if (entry.name == nullptr || strncmp(entry.name, name.c_str(), name.size()) != 0)
      continue;
    // A whole name wins over longer ones that start with it: --uart is found although --uart-level
    // matches too. --uar matches both and gives false, which leaves getopt_long to refuse it as
    // ambiguous.
    if (name == entry.name)
      return entry.has_arg == required_argument;
    match = &entry;
    ++matches;
  }
  return matches == 1 && match->has_arg == required_argument;
}

}  // namespace

std::vector<std::string> CommandsOf(const ToolOption& option) {
  std::vector<std::string> names;
  const std::string listed = option.commands != nullptr ? option.commands : "";
  for (size_t start = 0; start < listed.size();) {
    // In "record, history append" the first comma is at 6 and the next name starts at 8. At the
    // last name find gives npos, min turns that into the size, and start then passes the end.
    const size_t comma = std::min(listed.find(", ", start), listed.size());
    names.push_back(listed.substr(start, comma - start));
    start = comma + 2;
  }
  return names;
}

const std::vector<ToolOption>& ToolOptions() {
  // Built once and constant from then on, so the row numbers behind CodeOf's codes and the
  // pointers RowOfCode returns stay valid.
  static const std::vector<ToolOption> options = [] {
    std::vector<ToolOption> rows = {
        {"json", '\0', no_argument, nullptr,
         "print the result as JSON, the library's messages in it", TakeFlag<&Options::json>},
        {"color", '\0', optional_argument, "WHEN",
         "colour the Test NV grid: auto (on a terminal, unless\n"
         "NO_COLOR is set or TERM is dumb; the default),\n"
         "always or never",
         TakeColour},
        {"quiet", 'q', no_argument, nullptr, "no notes of repairs and restorations, only failures",
         TakeFlag<&Options::quiet>},
        {"verbose", 'v', no_argument, nullptr,
         "also the library's messages, each once, with the\n"
         "library's priority (a record is logged at 6);\n"
         "-vv: every message as liblog prints it, both buffers\n"
         "(escaped when stderr is a terminal)",
         TakeVerbose},
        {"uart", '\0', required_argument, "PATH", "open PATH as the UART (gUartFd)",
         TakeText<&Options::uart>},
        {"uart-level", '\0', required_argument, "N",
         "with --uart, set gPrintLogLevel: 0 nothing to the\n"
         "UART (the default), 1 errors, 2 errors and debug\n"
         "messages",
         TakeUartLevel},
        {"help", 'h', no_argument, nullptr, "this help; COMMAND --help gives the command's",
         TakeFlag<&Options::help>},
        {"version", '\0', no_argument, nullptr, "the version", TakeFlag<&Options::version>},
        {"list", '\0', required_argument, "WHAT", nullptr, TakeText<&Options::list>,
         OptionOf::kEvery, Reach::kHidden},
        {kRootOption, '\0', required_argument, "DIR",
         "the directory that stands for the device's /", TakeText<&Options::root>,
         OptionOf::kDeviceRoot, Reach::kHostOnly},
        {"raw", '\0', required_argument, "TEXT", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kEverywhere, "record, history append, fdata set"},
        {"html", '\0', required_argument, "FILE", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kHostOnly, "report"},
        {"csv", '\0', required_argument, "FILE", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kHostOnly, "report"},
        {"jsonl", '\0', required_argument, "FILE", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kHostOnly, "report"},
        {"jobs", '\0', required_argument, "N", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kHostOnly, "report"},
        {"merge", '\0', required_argument, "FILE", nullptr, TakeForCommand, OptionOf::kCommands,
         Reach::kHostOnly, "report"},
    };
#ifdef __ANDROID__
    // The device's tool reads the device itself and has no report.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const ToolOption& row) { return row.reach == Reach::kHostOnly; }),
               rows.end());
#endif
    // Rows erased for Android are missing from every use of the table, so getopt_long refuses
    // those options as unknown.
    return rows;
  }();
  return options;
}

// Arguments are set apart first, so that a negative number reaches the
// command as a value to refuse by its range, and "--" ends the options.
bool ParseOptions(int argc, char** argv, Options* options, UsageError* refusal) {
  const std::vector<struct option> table = GetoptTable();
  const std::string letters = ShortOptions();
  std::vector<char*> option_args = {argv[0]};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    // An empty argument and a lone "-" count as positionals, and so does everything after "--".
    if (options_ended || arg[0] != '-' || arg[1] == '\0' || IsNegativeNumber(arg)) {
      options->positionals.emplace_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      options_ended = true;
    } else {
      option_args.push_back(arg);
      // The next argument goes along unexamined, so a value may be a negative number or even "--".
      // If there is none, getopt_long finds the value missing and returns ':'.
      if (TakesNextArgument(arg, table) && i + 1 < argc)
        option_args.push_back(argv[++i]);
    }
  }
  // The null pointer ends the array as it does argv; count leaves it out.
  option_args.push_back(nullptr);

  // Keeps getopt from printing its own messages, as *refusal carries the text.
  opterr = 0;
  // optind is a global that keeps its place between calls, so a second parse would otherwise start
  // where the first one stopped.
  optind = 1;
  const int count = static_cast<int>(option_args.size()) - 1;
  int code;
  while ((code = getopt_long(count, option_args.data(), letters.c_str(), table.data(), nullptr)) !=
         -1) {
    const ToolOption* row = RowOfCode(code);
    if (row != nullptr) {
      // Options taken before a refused one stay in *options, so after a false its contents are
      // only part of the command line.
      if (!row->take(*row, optarg, options, refusal))
        return false;
    } else if (code == ':') {
      // The option without its value was the last argument, and optind is already past it.
      refusal->message = std::string(option_args[optind - 1]) + " needs a value";
      return false;
    } else {
      // optopt is a long option's code when it was given a value it takes none of.
      refusal->message = "unknown option '" +
                         (optopt > 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt)
                                                     : std::string(option_args[optind - 1])) +
                         "'";
      return false;
    }
  }
  return true;
}

std::string CheckCommandLine(const Command& command, const Options& options, const Args& args) {
  const std::string name = command.name;
  // Parsing accepts these options for any command; here the row's list must name this one. --csv
  // given to record, for instance, is refused with "trellane report" as its owner.
  for (const auto& given : options.command_options) {
    std::vector<std::string> owners;
    for (const ToolOption& row : ToolOptions()) {
      if (given.first == row.name) {
        for (const std::string& owner : CommandsOf(row))
          owners.push_back("trellane " + owner);
      }
    }
    if (std::find(owners.begin(), owners.end(), "trellane " + name) == owners.end())
      return "--" + given.first + " is an option of " + Listed(owners, " and ");
  }
  const std::vector<std::string> subcommands = Subcommands(name);
  // Tested before the general limit below, so that an extra word after a command with subcommands
  // and no arguments of its own is reported as an unknown subcommand.
  if (args.size() > command.max_args && !subcommands.empty() && command.max_args == 0)
    return "unknown subcommand '" + Printable(args[0]) + "'; the subcommands of " + name + " are " +
           Listed(subcommands, " and ");
  if (args.size() < command.min_args)
    return "missing arguments; usage: " + Synopsis(command);
  // args[max_args] is the first argument too many: with a limit of 2 and three given, it is
  // args[2].
  if (args.size() > command.max_args)
    return "unexpected argument '" + Printable(args[command.max_args]) +
           "'; usage: " + Synopsis(command);
  if (command.root == RootUse::kNamed && options.root.has_value())
    return std::string("--") + kRootOption + " does not apply: the roots are ROOT...";
  return "";
}

bool UseColour(ColourWhen when) {
  // always and never decide alone; the terminal and the environment matter only to auto.
  if (when != ColourWhen::kAuto)
    return when == ColourWhen::kAlways;
  // An empty NO_COLOR counts as unset, while any other value, even 0, turns colour off. An unset
  // TERM does not.
  const char* no_colour = getenv("NO_COLOR");
  const char* terminal = getenv("TERM");
  return isatty(STDOUT_FILENO) && (no_colour == nullptr || no_colour[0] == '\0') &&
         (terminal == nullptr || strcmp(terminal, "dumb") != 0);
}

}  // namespace trellane_tool
