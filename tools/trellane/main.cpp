// SPDX-License-Identifier: Apache-2.0
// trellane: drives and inspects the factory NV store through libtrellane's
// exported functions, on a device or on a host against a directory that
// stands for one. Only the library changes an NV file. On a host the tool
// itself opens a root's files, read-only, to copy them into a scratch
// directory that the library then reads: the report each root it covers, a
// reading command the root it reads. Here a command line is taken through
// its steps; the options, the help and the output have files of their own.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <json/json.h>

#include "capture.h"
#include "cli.h"
#include "help.h"
#include "notices.h"
#include "nv_view.h"
#include "options.h"
#include "output.h"
#include "root_choice.h"
#include "trellane.h"
#include "version.h"

namespace trellane_tool {
namespace {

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
    status = HelpCommand({options.positionals.begin() + 1, options.positionals.end()});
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
