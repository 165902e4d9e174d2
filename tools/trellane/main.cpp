// SPDX-License-Identifier: Apache-2.0
// trellane: drives and inspects the factory NV store through libtrellane's
// exported functions, on a device or on a host against a directory that
// stands for one. Only the library changes an NV file. On a host the tool
// itself opens a root's files, read-only, to copy them into a scratch
// directory that the library then reads: the report each root it covers, a
// reading command the root it reads.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "cli.h"
#include "help.h"
#include "notices.h"
#include "nv_view.h"
#include "root_choice.h"
#include "trellane.h"
#include "version.h"

namespace trellane_tool {
namespace {

enum class ColourWhen { kAuto, kAlways, kNever };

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

enum LongOnly { kRoot = 256, kJson, kColour, kUart, kUartLevel, kVersion, kList, kCommandOption };

// The options of every command, as the help gives them; the table adds the
// device root's, the commands' own and the completion's.
constexpr struct option kToolOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"color", optional_argument, nullptr, kColour},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"uart", required_argument, nullptr, kUart},
    {"uart-level", required_argument, nullptr, kUartLevel},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
};

std::vector<struct option> OptionTable() {
  std::vector<struct option> table(std::begin(kToolOptions), std::end(kToolOptions));
  // Not in the help: the completion asks the tool for its lists with it.
  table.push_back({"list", required_argument, nullptr, kList});
  if (kRootOption != nullptr)
    table.push_back({kRootOption, required_argument, nullptr, kRoot});
  // An option of several commands is one entry, its first.
  for (size_t i = 0; i < CommandOptions().size(); ++i) {
    bool listed = false;
    for (size_t j = 0; j < i; ++j)
      listed = listed || strcmp(CommandOptions()[j].name, CommandOptions()[i].name) == 0;
    if (!listed)
      table.push_back({CommandOptions()[i].name, required_argument, nullptr,
                       kCommandOption + static_cast<int>(i)});
  }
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

bool ParseColour(const char* when, ColourWhen* colour, UsageError* refusal) {
  if (when == nullptr || strcmp(when, "always") == 0)
    *colour = ColourWhen::kAlways;
  else if (strcmp(when, "never") == 0)
    *colour = ColourWhen::kNever;
  else if (strcmp(when, "auto") == 0)
    *colour = ColourWhen::kAuto;
  else
    refusal->message = std::string("--color must be never, always or auto, not '") + when + "'";
  return refusal->message.empty();
}

// Options may stand before the command and among its arguments. Arguments
// are set apart first, so that a negative number reaches the command as a
// value to refuse by its range, and "--" ends the options.
bool ParseOptions(int argc, char** argv, Options* options, UsageError* refusal) {
  const std::vector<struct option> table = OptionTable();
  std::vector<char*> option_args = {argv[0]};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (options_ended || arg[0] != '-' || arg[1] == '\0' || IsNegativeNumber(arg)) {
      options->positionals.emplace_back(arg);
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
        options->root = optarg;
        break;
      case kJson:
        options->json = true;
        break;
      case kColour:
        if (!ParseColour(optarg, &options->colour, refusal))
          return false;
        break;
      case kUart:
        options->uart = optarg;
        break;
      case kUartLevel:
        options->uart_level = 0;
        if (!ParseNumber(optarg, "--uart-level", 0, 2, &*options->uart_level, refusal))
          return false;
        break;
      case 'q':
        options->quiet = true;
        break;
      case 'v':
        ++options->verbose;
        break;
      case 'h':
        options->help = true;
        break;
      case kVersion:
        options->version = true;
        break;
      case kList:
        options->list = optarg;
        break;
      case ':':
        refusal->message = std::string(option_args[optind - 1]) + " needs a value";
        return false;
      default:
        if (code >= kCommandOption &&
            code < kCommandOption + static_cast<int>(CommandOptions().size())) {
          options->command_options[CommandOptions()[code - kCommandOption].name] = optarg;
          break;
        }
        refusal->message = "unknown option '" +
                           (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                        : std::string(option_args[optind - 1])) +
                           "'";
        return false;
    }
  }
  return true;
}

// The error of stdout's first failed write: stdio keeps only that one
// failed, and a later write that succeeds leaves errno as it finds it.
int gStdoutError = 0;

// text to stdout; a failure's errno kept for CloseStdout.
void PutStdout(const std::string& text) {
  errno = 0;
  if ((fputs(text.c_str(), stdout) < 0 || ferror(stdout) != 0) && gStdoutError == 0)
    gStdoutError = errno;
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
  const char* terminal = getenv("TERM");
  return isatty(STDOUT_FILENO) && (no_colour == nullptr || no_colour[0] == '\0') &&
         (terminal == nullptr || strcmp(terminal, "dumb") != 0);
}

std::string JsonDocument(const Json::Value& result) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return Json::writeString(builder, result) + "\n";
}

// Descriptors 0, 1 and 2 are open from here on, on /dev/null where they were
// closed, so that no file the tool opens becomes one and takes its output.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Whatever stdout still holds, written, and stdout closed (a write error can
// show as late as the close); false with errno when it or an earlier write
// failed. Nothing is written to stdout afterwards.
bool CloseStdout() {
  const bool failed_before = ferror(stdout) != 0;
  errno = 0;
  const bool closed = fclose(stdout) == 0;
  if (gStdoutError == 0)
    gStdoutError = errno;
  errno = gStdoutError;
  return closed && !failed_before;
}

// Says that stdout could not be written (where: "" or "COMMAND: "); returns kExitNoEffect.
int StdoutFailed(const std::string& where) {
  fprintf(stderr, "trellane: %scannot write to standard output: %s\n", where.c_str(),
          errno != 0 ? strerror(errno) : "write error");
  return kExitNoEffect;
}

// What the completion offers, one a line, for --list=WHAT: "commands" (the
// first words of the commands, help among them), "subcommands:COMMAND",
// "options" (every command's), "options:COMMAND" (its own), "valued-options"
// (those that take the next argument as their value; options: alone, those
// that may come before a command) and
// "values:COMMAND:POSITION" (what its argument at POSITION takes); false for
// another WHAT. A command is named with "+" for its blank ("fdata+set").
bool List(std::string what, std::string* lines) {
  std::replace(what.begin(), what.end(), '+', ' ');
  const size_t colon = what.find(':');
  const std::string kind = what.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : what.substr(colon + 1);
  const size_t position_colon = rest.rfind(':');
  const std::string name = kind == "values" ? rest.substr(0, position_colon) : rest;
  std::vector<std::string> words;
  const Command* command = nullptr;
  for (const Command& each : Commands()) {
    if (name == each.name)
      command = &each;
  }
  if (what == "commands") {
    for (const Command& each : Commands()) {
      const std::string first = std::string(each.name).substr(0, std::string(each.name).find(' '));
      if (std::find(words.begin(), words.end(), first) == words.end())
        words.push_back(first);
    }
    words.emplace_back("help");
  } else if (kind == "subcommands" && colon != std::string::npos) {
    words = Subcommands(rest);
  } else if (what == "options") {
    for (const struct option& option : kToolOptions) {
      words.push_back(std::string("--") + option.name);
      if (option.val < 256)
        words.push_back(std::string("-") + static_cast<char>(option.val));
    }
  } else if (kind == "options" && colon != std::string::npos) {
    // Before the command is known, every option that one takes may come.
    if (kRootOption != nullptr && (command == nullptr || command->root != RootUse::kNamed))
      words.push_back(std::string("--") + kRootOption);
    for (const CommandOption& option : CommandOptions()) {
      if (name == option.command)
        words.push_back(std::string("--") + option.name);
    }
  } else if (what == "valued-options") {
    for (const struct option& option : OptionTable()) {
      if (option.name != nullptr && option.has_arg == required_argument &&
          strcmp(option.name, "list") != 0)
        words.push_back(std::string("--") + option.name);
    }
  } else if (kind == "values" && command != nullptr && position_colon != std::string::npos) {
    const std::string position = rest.substr(position_colon + 1);
    for (size_t at = 0; at < command->values.size(); ++at) {
      if (position == std::to_string(at))
        words = command->values[at];
    }
  } else if (kind != "subcommands" || colon == std::string::npos) {
    return false;
  }
  for (const std::string& word : words)
    *lines += word + "\n";
  return true;
}

// The help of `trellane help [COMMAND]`: 0, or 2 for a command not known.
int Help(const std::vector<std::string>& words) {
  if (words.empty()) {
    PutStdout(ToolHelp());
    return kExitOk;
  }
  size_t name_words = 0;
  const Command* command = FindCommand(words, &name_words);
  if (command == nullptr)
    return Refuse("help: ", UnknownCommand(words[0]), "trellane");
  if (name_words < words.size())
    return Refuse("help: ", "unexpected argument '" + Printable(words[name_words]) + "'",
                  "trellane");
  PutStdout(CommandHelp(*command));
  return kExitOk;
}

// Why a command line for this command is refused; empty when it is not.
std::string CheckCommandLine(const Command& command, const Options& options, const Args& args) {
  const std::string name = command.name;
  for (const auto& given : options.command_options) {
    std::vector<std::string> owners;
    for (const CommandOption& option : CommandOptions()) {
      if (given.first == option.name)
        owners.push_back(std::string("trellane ") + option.command);
    }
    if (std::find(owners.begin(), owners.end(), "trellane " + name) == owners.end())
      return "--" + given.first + " is an option of " + Listed(owners, " and ");
  }
  const std::vector<std::string> subcommands = Subcommands(name);
  if (args.size() > command.max_args && !subcommands.empty() && command.max_args == 0)
    return "unknown subcommand '" + Printable(args[0]) + "'; the subcommands of " + name + " are " +
           Listed(subcommands, " and ");
  if (args.size() < command.min_args)
    return "missing arguments; usage: " + Synopsis(command);
  if (args.size() > command.max_args)
    return "unexpected argument '" + Printable(args[command.max_args]) +
           "'; usage: " + Synopsis(command);
  if (command.root == RootUse::kNamed && options.root.has_value())
    return std::string("--") + kRootOption + " does not apply: the roots are ROOT...";
  return "";
}

// What stderr gets after a command: with -v the library's messages, then
// the notices (unless -q), then why the command did not take effect.
void PrintDiagnostics(const std::string& name, const Options& options,
                      const std::vector<Notice>& notices, const std::string& failure) {
  if (options.verbose == 1) {
    for (const Message& message : Folded(CapturedMessages()))
      fprintf(stderr, "%s\n", MessageLine(message).c_str());
  }
  for (const Notice& notice : notices) {
    if (!options.quiet && notice.text != failure)
      fprintf(stderr, "trellane: %s: %s\n", name.c_str(), notice.text.c_str());
  }
  if (!failure.empty())
    fprintf(stderr, "trellane: %s: %s\n", name.c_str(), failure.c_str());
}

int Main(int argc, char** argv) {
  OpenStandardDescriptors();
  Options options;
  UsageError refusal;
  if (!ParseOptions(argc, argv, &options, &refusal))
    return Refuse("", refusal.message, "trellane");
  // A level with no UART to send to would be set to no end.
  if (options.uart_level.has_value() && !options.uart.has_value())
    return Refuse("", "--uart-level needs --uart PATH", "trellane");
  if (options.list.has_value()) {
    std::string lines;
    if (!List(*options.list, &lines))
      return Refuse("", "--list: nothing is listed as '" + Printable(*options.list) + "'",
                    "trellane");
    PutStdout(lines);
    return CloseStdout() ? kExitOk : StdoutFailed("");
  }
  if (options.version) {
    PutStdout(std::string("trellane ") + TRELLANE_VERSION + "\n");
    return CloseStdout() ? kExitOk : StdoutFailed("");
  }
  size_t name_words = 0;
  const Command* command = FindCommand(options.positionals, &name_words);
  int status = kExitOk;
  if (options.help && command != nullptr) {
    PutStdout(CommandHelp(*command));
  } else if (options.help) {
    PutStdout(ToolHelp());
  } else if (options.positionals.empty()) {
    return Refuse("", "no command given", "trellane");
  } else if (options.positionals[0] == "help") {
    status = Help({options.positionals.begin() + 1, options.positionals.end()});
  } else if (command == nullptr) {
    return Refuse("", UnknownCommand(options.positionals[0]), "trellane");
  }
  if (options.help || options.positionals[0] == "help") {
    return CloseStdout() ? status : StdoutFailed("");
  }

  const std::string name = command->name;
  const std::string help = "trellane " + name;
  const Args args(options.positionals.begin() + static_cast<long>(name_words),
                  options.positionals.end());
  refusal.message = CheckCommandLine(*command, options, args);
  if (!refusal.message.empty())
    return Refuse(name + ": ", refusal.message, help);
  const Action action = command->prepare(args, &refusal);
  if (!action)
    return Refuse(name + ": ", refusal.message, help);
  if (command->root != RootUse::kNamed) {
    std::string why;
    const int selected = SelectDeviceRoot(options.root, command->root, &why);
    if (selected == kExitUsage)
      return Refuse(name + ": ", why, help);
    if (selected != kExitOk) {
      fprintf(stderr, "trellane: %s: %s\n", name.c_str(), why.c_str());
      return selected;
    }
  }

  int uart = -1;
  if (options.uart.has_value()) {
    uart = open(options.uart->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    if (uart < 0)
      return Refuse(name + ": ", "--uart " + *options.uart + ": " + strerror(errno), help);
  }
  CaptureMessages(!options.json && options.verbose >= 2);
  gUartFd = uart;
  gPrintLogLevel = static_cast<unsigned int>(options.uart_level.value_or(0));

  Run run;
  run.json = options.json;
  run.colour = UseColour(options.colour);
  run.options = options.command_options;
  status = action(run);
  if (status == kExitUsage && !run.refusal.empty())
    return Refuse(name + ": ", run.refusal, help);

  // A read the library reports as failed leaves no answer to stand on. The
  // report keeps each device's messages with the device instead.
  std::vector<Notice> notices =
      command->root == RootUse::kNamed ? std::vector<Notice>() : Notices(CapturedMessages());
  ExplainNotices(&notices);
  for (const Notice& notice : notices) {
    if (notice.read_failed && status == kExitOk) {
      status = kExitNoEffect;
      run.failure = notice.text;
    }
  }
  if (!run.streamed && run.json) {
    run.result["messages"] = MessagesToJson(CapturedMessages());
    Json::Value texts(Json::arrayValue);
    for (const Notice& notice : notices)
      texts.append(notice.text);
    run.result["notices"] = texts;
    if (!run.failure.empty())
      run.result["error"] = run.failure;
    PutStdout(JsonDocument(run.result));
  } else if (!run.streamed) {
    PutStdout(run.text);
  }
  const bool written = CloseStdout();
  const int write_error = errno;
  if (run.json) {
    Options silent;
    silent.quiet = true;
    PrintDiagnostics(name, silent, {}, run.failure);
  } else {
    PrintDiagnostics(name, options, notices, run.failure);
  }
  errno = write_error;
  // A command that streams its output says itself that a write failed.
  if (!written && !(run.streamed && status != kExitOk))
    return StdoutFailed(name + ": ");
  if (!written)
    return kExitNoEffect;
  return status;
}

}  // namespace
}  // namespace trellane_tool

int main(int argc, char** argv) {
  return trellane_tool::Main(argc, argv);
}
