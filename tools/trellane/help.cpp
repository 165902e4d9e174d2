// SPDX-License-Identifier: Apache-2.0
// The help, the tool's and each command's, rendered from the command table,
// and the nearest names offered for a command not known.
#include "help.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli.h"
#include "nv_view.h"
#include "root_choice.h"

namespace trellane_tool {

namespace {

constexpr char kLockWarning[] =
    "The library takes no locks: run while the factory daemon is recording, a\n"
    "writing command can lose a result.\n";

constexpr size_t kColumns = 80;

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// The command named by the first one or two words; the longest name wins.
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

std::string Listed(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + ("'" + words[i] + "'");
  return text;
}

// "unknown command 'WORD'", with the nearest command names when any is near:
// those that start with WORD, else those fewest edits away (at most 2).
std::string UnknownCommand(const std::string& word) {
  std::vector<std::string> names;
  for (const Command& command : Commands()) {
    const std::string name =
        std::string(command.name).substr(0, std::string(command.name).find(' '));
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    if (!word.empty() && name.compare(0, word.size(), word) == 0)
      nearest.push_back(name);
  }
  size_t best = 3;
  for (size_t pass = 0; nearest.empty() && pass < 2; ++pass) {
    for (const std::string& name : names) {
      const size_t distance = EditDistance(word, name);
      if (pass == 0)
        best = std::min(best, distance);
      else if (distance == best && distance <= 2 && distance < name.size())
        nearest.push_back(name);
    }
  }
  std::string message = "unknown command '" + Printable(word) + "'";
  if (!nearest.empty())
    message += "; did you mean " + Listed(nearest, " or ") + "?";
  return message;
}

// The two-word commands under a one-word one: "append", "clear" for history.
std::vector<std::string> Subcommands(const std::string& name) {
  std::vector<std::string> words;
  for (const Command& command : Commands()) {
    const std::string full = command.name;
    if (full.compare(0, name.size() + 1, name + " ") == 0)
      words.push_back(full.substr(name.size() + 1));
  }
  return words;
}

std::string Synopsis(const Command& command) {
  return std::string("trellane ") + command.name + " [OPTIONS]" +
         (command.arguments[0] != '\0' ? " " : "") + command.arguments;
}

std::string Wrapped(const std::string& first, const std::string& text, size_t indent) {
  std::string out = first;
  const size_t line_start = first.rfind('\n');
  size_t column = line_start == std::string::npos ? first.size() : first.size() - line_start - 1;
  bool words_on_line = false;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (words_on_line && column + 1 + word.size() > kColumns) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      words_on_line = false;
    } else if (words_on_line) {
      out += " ";
      ++column;
    }
    out += word;
    column += word.size();
    words_on_line = true;
  }
  return out + "\n";
}

std::string ToolHelp() {
  std::string help =
      "Usage: trellane [OPTIONS] COMMAND [ARGUMENTS]\n"
      "\n"
      "Drives and inspects the factory NV store (Test NV, History NV, Fdata, MPS\n"
      "code) through libtrellane, as the factory daemon does.\n"
      "\n"
      "Commands (trellane help COMMAND, or COMMAND --help, tells more):\n";
  for (const Command& command : Commands()) {
    std::string left = "  " + std::string(command.name) + " " + command.arguments;
    if (left.size() + 1 > 24)
      left += "\n" + std::string(24, ' ');
    else
      left.resize(24, ' ');
    help += Wrapped(left, command.summary, 24);
  }
  help += "\nOptions (before the command or among its arguments):\n";
  if (kRootOption != nullptr)
    help += "  --root DIR            the directory that stands for the device's /\n";
  help +=
      "  --json                print the result as JSON, the library's messages in it\n"
      "  --color[=WHEN]        colour the Test NV grid: auto (on a terminal, unless\n"
      "                        NO_COLOR is set or TERM is dumb; the default),\n"
      "                        always or never\n"
      "  -q, --quiet           no notes of repairs and restorations, only failures\n"
      "  -v, --verbose         also the library's messages, each once, with the\n"
      "                        library's priority (a record is logged at 6);\n"
      "                        -vv: every message as liblog prints it, both buffers\n"
      "                        (escaped when stderr is a terminal)\n"
      "  --uart PATH           open PATH as the UART (gUartFd)\n"
      "  --uart-level N        with --uart, set gPrintLogLevel: 0 nothing to the\n"
      "                        UART (the default), 1 errors, 2 errors and debug\n"
      "                        messages\n"
      "  -h, --help            this help; COMMAND --help gives the command's\n"
      "  --version             the version\n"
      "\n";
  help += RootHelp();
  if (!RootHelp().empty())
    help += "\n";
  help +=
      "The answer goes to stdout. stderr carries only what needs knowing: a file\n"
      "the library restored or rebuilt, a call that failed, why a command did not\n"
      "take effect. Exit status: 0 done; 1 the command did not take effect, as read\n"
      "back through the library, a file did not read, or stdout could not be\n"
      "written; 2 bad usage or an argument outside the library's ranges, with\n"
      "nothing called.\n"
      "\n";
  help += kLockWarning;
  help += "\nExample:\n  trellane record 12 P && trellane show\n";
  return help;
}

std::string CommandHelp(const Command& command) {
  std::string help = "Usage: " + Synopsis(command) + "\n\n";
  std::string summary = command.summary;
  summary[0] = static_cast<char>(toupper(summary[0]));
  help += Wrapped("", summary + ".", 0) + "\n" + command.details;
  const std::vector<std::string> subcommands = Subcommands(command.name);
  if (!subcommands.empty()) {
    help += "\nSubcommands (trellane " + std::string(command.name) +
            " SUBCOMMAND --help tells more):\n";
    for (const std::string& subcommand : subcommands) {
      // Its arguments, --raw among them, are its own help's: this command takes none.
      size_t words = 0;
      const Command* sub = FindCommand({command.name, subcommand}, &words);
      std::string left = "  " + subcommand;
      if (left.size() + 1 > 24)
        left += "\n" + std::string(24, ' ');
      else
        left.resize(24, ' ');
      help += Wrapped(left, sub->summary, 24);
    }
  }
  if (command.writes())
    help += std::string("\n") + kLockWarning;
  help += "\nOptions: those of trellane (see trellane --help), --json among them.\n";
  help += std::string("\nExample:\n  ") + command.example + "\n";
  return help;
}

}  // namespace trellane_tool
