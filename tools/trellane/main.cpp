// trellane: drives and inspects the factory NV store through libtrellane's
// exported functions, on a device or on a host against a directory that
// stands for one. It never opens an NV file itself.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "cli.h"
#include "device_root.h"
#include "messages.h"
#include "trellane.h"

#ifndef TRELLANE_VERSION
#error "the build defines TRELLANE_VERSION"
#endif

namespace trellane_tool {
namespace {

constexpr char kLockWarning[] =
    "The library takes no locks: run while the factory daemon is recording, a\n"
    "writing command can lose a result.\n";

enum class ColourWhen { kAuto, kAlways, kNever };

struct Options {
  std::optional<std::string> root;
  std::optional<std::string> uart;
  ColourWhen colour = ColourWhen::kAuto;
  bool json = false;
  bool quiet = false;
  unsigned int verbose = 0;
  bool help = false;
  bool version = false;
  std::vector<std::string> positionals;
  std::map<std::string, std::string> command_options;
};

enum LongOnly { kRoot = 256, kJson, kColour, kUart, kVersion, kCommandOption };

std::vector<struct option> OptionTable() {
  std::vector<struct option> table = {
      {"json", no_argument, nullptr, kJson},      {"color", optional_argument, nullptr, kColour},
      {"quiet", no_argument, nullptr, 'q'},       {"verbose", no_argument, nullptr, 'v'},
      {"uart", required_argument, nullptr, kUart}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
  };
  if (kRootOption != nullptr)
    table.push_back({kRootOption, required_argument, nullptr, kRoot});
  for (size_t i = 0; i < CommandOptions().size(); ++i)
    table.push_back({CommandOptions()[i].name, required_argument, nullptr,
                     kCommandOption + static_cast<int>(i)});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

constexpr char kShortOptions[] = ":qvh";

bool IsNegativeNumber(const char* arg) {
  return arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

// Whether arg is a long option, spelled whole or by an unambiguous start,
// that takes its value from the next argument.
bool TakesNextArgument(const char* arg, const std::vector<struct option>& table) {
  if (strncmp(arg, "--", 2) != 0 || strchr(arg, '=') != nullptr)
    return false;
  const std::string name = arg + 2;
  const struct option* match = nullptr;
  int matches = 0;
  for (const struct option& entry : table) {
    if (entry.name == nullptr || strncmp(entry.name, name.c_str(), name.size()) != 0)
      continue;
    if (name == entry.name)
      return entry.has_arg == required_argument;
    match = &entry;
    ++matches;
  }
  return matches == 1 && match->has_arg == required_argument;
}

ColourWhen ParseColour(const char* when) {
  if (when == nullptr || strcmp(when, "always") == 0)
    return ColourWhen::kAlways;
  if (strcmp(when, "never") == 0)
    return ColourWhen::kNever;
  if (strcmp(when, "auto") == 0)
    return ColourWhen::kAuto;
  throw UsageError{std::string("--color must be never, always or auto, not '") + when + "'"};
}

// Options may stand before the command and among its arguments. Arguments
// are set apart first, so that a negative number reaches the command as a
// value to refuse by its range, and "--" ends the options.
Options ParseOptions(int argc, char** argv) {
  const std::vector<struct option> table = OptionTable();
  Options options;
  std::vector<char*> option_args = {argv[0]};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (options_ended || arg[0] != '-' || arg[1] == '\0' || IsNegativeNumber(arg)) {
      options.positionals.emplace_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      options_ended = true;
    } else {
      option_args.push_back(arg);
      if (TakesNextArgument(arg, table) && i + 1 < argc)
        option_args.push_back(argv[++i]);
    }
  }
  option_args.push_back(nullptr);

  opterr = 0;
  optind = 1;
  const int count = static_cast<int>(option_args.size()) - 1;
  int code;
  while ((code = getopt_long(count, option_args.data(), kShortOptions, table.data(), nullptr)) !=
         -1) {
    switch (code) {
      case kRoot:
        options.root = optarg;
        break;
      case kJson:
        options.json = true;
        break;
      case kColour:
        options.colour = ParseColour(optarg);
        break;
      case kUart:
        options.uart = optarg;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'v':
        ++options.verbose;
        break;
      case 'h':
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case ':':
        throw UsageError{std::string(option_args[optind - 1]) + " needs a value"};
      default:
        if (code >= kCommandOption &&
            code < kCommandOption + static_cast<int>(CommandOptions().size())) {
          options.command_options[CommandOptions()[code - kCommandOption].name] = optarg;
          break;
        }
        throw UsageError{"unknown option '" +
                         (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                      : std::string(option_args[optind - 1])) +
                         "'"};
    }
  }
  return options;
}

// The command named by the first one or two positionals; the longest name wins.
const Command* FindCommand(const std::vector<std::string>& words, size_t* name_words) {
  const Command* found = nullptr;
  for (const Command& command : Commands()) {
    const std::string name = command.name;
    const size_t space = name.find(' ');
    const size_t length = space == std::string::npos ? 1 : 2;
    if (words.size() < length)
      continue;
    const std::string spelled = length == 1 ? words[0] : words[0] + " " + words[1];
    if (spelled == name && (found == nullptr || length > *name_words)) {
      found = &command;
      *name_words = length;
    }
  }
  return found;
}

std::string Synopsis(const Command& command) {
  return std::string("trellane ") + command.name + " [OPTIONS]" +
         (command.arguments[0] != '\0' ? " " : "") + command.arguments;
}

void PrintToolHelp() {
  std::string help =
      "Usage: trellane [OPTIONS] COMMAND [ARGUMENTS]\n"
      "\n"
      "Drives and inspects the factory NV store (Test NV, History NV, Fdata, MPS\n"
      "code) through libtrellane, as the factory daemon does.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : Commands()) {
    std::string left = std::string(command.name) + " " + command.arguments;
    left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
    help += "  " + left + command.summary + "\n";
  }
  help += "\nOptions (before the command or among its arguments):\n";
  if (kRootOption != nullptr)
    help += "  --root DIR            the directory that stands for the device's /\n";
  help +=
      "  --json                print the result as JSON, with the library's messages\n"
      "  --color[=WHEN]        colour the Test NV grid: auto (on a terminal, unless\n"
      "                        NO_COLOR is set; the default), always or never\n"
      "  -q, --quiet           keep the library's messages off stderr\n"
      "  -v, --verbose         set gPrintLogLevel to 1 (errors to the UART); -vv: 2\n"
      "                        (errors and debug messages)\n"
      "  --uart PATH           open PATH as the UART (gUartFd)\n"
      "  -h, --help            this help; COMMAND --help gives the command's\n"
      "  --version             the version\n"
      "\n";
  help += RootHelp();
  if (!RootHelp().empty())
    help += "\n";
  help +=
      "The library's messages go to stderr as liblog prints them, debug ones too.\n"
      "Exit status: 0 done; 1 the command did not take effect, as read back through\n"
      "the library; 2 bad usage or an argument outside the library's ranges, with\n"
      "nothing called.\n"
      "\n";
  help += kLockWarning;
  help += "\nExample:\n  trellane record 12 P && trellane show\n";
  fputs(help.c_str(), stdout);
}

void PrintCommandHelp(const Command& command) {
  std::string help = "Usage: " + Synopsis(command) + "\n\n";
  std::string summary = command.summary;
  summary[0] = static_cast<char>(toupper(summary[0]));
  help += summary + ".\n\n" + command.details;
  if (command.writes)
    help += std::string("\n") + kLockWarning;
  help += "\nOptions: those of trellane (see trellane --help), --json among them.\n";
  help += std::string("\nExample:\n  ") + command.example + "\n";
  fputs(help.c_str(), stdout);
}

int Refuse(const std::string& where, const std::string& message, const std::string& help) {
  fprintf(stderr, "trellane: %s%s\nTry '%s --help'.\n", where.c_str(), message.c_str(),
          help.c_str());
  return kExitUsage;
}

bool UseColour(ColourWhen when) {
  if (when != ColourWhen::kAuto)
    return when == ColourWhen::kAlways;
  const char* no_colour = getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && (no_colour == nullptr || no_colour[0] == '\0');
}

void PrintJson(Json::Value result) {
  result["messages"] = MessagesToJson(CapturedMessages());
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(result, &std::cout);
  std::cout << "\n";
}

int Main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    return Refuse("", error.message, "trellane");
  }
  if (options.version) {
    printf("trellane %s\n", TRELLANE_VERSION);
    return kExitOk;
  }
  size_t name_words = 0;
  const Command* command = FindCommand(options.positionals, &name_words);
  if (options.help) {
    if (command != nullptr)
      PrintCommandHelp(*command);
    else
      PrintToolHelp();
    return kExitOk;
  }
  if (options.positionals.empty())
    return Refuse("", "no command given", "trellane");
  if (command == nullptr)
    return Refuse("", "unknown command '" + options.positionals[0] + "'", "trellane");

  const std::string name = command->name;
  const std::string help = "trellane " + name;
  const Args args(options.positionals.begin() + static_cast<long>(name_words),
                  options.positionals.end());
  Action action;
  try {
    for (const CommandOption& option : CommandOptions()) {
      if (options.command_options.count(option.name) != 0 && name != option.command)
        throw UsageError{std::string("--") + option.name + " is an option of 'trellane " +
                         option.command + "'"};
    }
    if (args.size() < command->min_args || args.size() > command->max_args) {
      throw UsageError{args.size() < command->min_args
                           ? "missing arguments; usage: " + Synopsis(*command)
                           : "unexpected argument '" + args[command->max_args] +
                                 "'; usage: " + Synopsis(*command)};
    }
    action = command->prepare(args);
    if (command->names_roots && options.root.has_value())
      throw UsageError{std::string("--") + kRootOption + " does not apply: the roots are ROOT..."};
    if (!command->names_roots)
      SelectDeviceRoot(options.root);
  } catch (const UsageError& error) {
    return Refuse(name + ": ", error.message, help);
  }

  int uart = -1;
  if (options.uart.has_value()) {
    uart = open(options.uart->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    if (uart < 0)
      return Refuse(name + ": ", "--uart " + *options.uart + ": " + strerror(errno), help);
  }
  CaptureMessages(!options.quiet);
  gUartFd = uart;
  gPrintLogLevel = options.verbose < 2 ? options.verbose : 2;

  Run run;
  run.json = options.json;
  run.colour = UseColour(options.colour);
  run.options = options.command_options;
  int status;
  try {
    status = action(run);
  } catch (const UsageError& error) {
    return Refuse(name + ": ", error.message, help);
  }
  if (!run.streamed && run.json)
    PrintJson(run.result);
  else if (!run.streamed)
    fputs(run.text.c_str(), stdout);
  return status;
}

}  // namespace
}  // namespace trellane_tool

int main(int argc, char** argv) {
  return trellane_tool::Main(argc, argv);
}
