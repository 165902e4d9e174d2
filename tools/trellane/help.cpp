// SPDX-License-Identifier: Apache-2.0
// The help, the tool's and each command's, rendered from the command and
// option tables, the nearest names offered for a command not known, and the
// completion's lists from the same tables.
#include "help.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "nv_view.h"
#include "options.h"
#include "output.h"
#include "root_choice.h"

namespace trellane_tool {

namespace {

constexpr char kLockWarning[] =
    "The library takes no locks: run while the factory daemon is recording, a\n"
    "writing command can lose a result.\n";

// Wrapped lets a line fill this width exactly: at column 75 a blank and a four-letter word end at
// 80 and stay, while five letters go to the next line.
constexpr size_t kColumns = 80;
// Where a list's descriptions start: a command's summary, an option's help.
constexpr size_t kSecondColumn = 24;

// left padded to the second column, or on a line of its own when it reaches it.
std::string Column(std::string left) {
  // The 1 is the blank that parts left from the description: 23 characters are padded to 24, while
  // 24 would touch the description and so get a line break and a fresh indent.
  if (left.size() + 1 > kSecondColumn)
    left += "\n" + std::string(kSecondColumn, ' ');
  else
    left.resize(kSecondColumn, ' ');
  return left;
}

// "  -q, --quiet", "  --uart PATH", "  --color[=WHEN]", then its help.
std::string OptionHelp(const ToolOption& option) {
  std::string left = "  ";
  if (option.letter != '\0')
    left += std::string("-") + option.letter + ", ";
  left += std::string("--") + option.name;
  if (option.has_arg == required_argument)
    left += std::string(" ") + option.value;
  else if (option.has_arg == optional_argument)
    left += std::string("[=") + option.value + "]";
  std::string help;
  std::istringstream lines(option.help);
  // Each line of the help is wrapped on its own, so the line breaks in the option table survive.
  // The option's name stands before the first one only; the rest start with a bare indent.
  for (std::string line, first = Column(left); std::getline(lines, line);
       first = std::string(kSecondColumn, ' '))
    help += Wrapped(first, line, kSecondColumn);
  return help;
}

// The first words of the command names, each once, in table order: "show", "history"...
std::vector<std::string> FirstWords() {
  std::vector<std::string> words;
  for (const Command& command : Commands()) {
    const std::string name = command.name;
    const std::string first = name.substr(0, name.find(' '));
    if (std::find(words.begin(), words.end(), first) == words.end())
      words.push_back(first);
  }
  return words;
}

// Counts the insertions, deletions and substitutions of one character that turn a into b, keeping
// a single row of the table: row[j] is the distance from the first i characters of a to the first
// j of b. Swapped neighbours cost two, so "shwo" is 2 from "show".
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the next column's diagonal, so it is saved before it is overwritten.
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
  // The whole table is scanned, so the order of a command and its subcommands does not matter:
  // "history clear" with its 2 words replaces "history" with 1, or is kept against it. *name_words
  // is read only once a match has set it, and without a match it keeps the caller's value.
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

// For a, b and c with " or " as last the result is 'a', 'b' or 'c'. The first word is tested for
// before the last one, so a single word gets no separator.
std::string Listed(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + ("'" + words[i] + "'");
  return text;
}

// "unknown command 'WORD'", with the nearest command names when any is near:
// those that start with WORD, else those fewest edits away (at most 2).
std::string UnknownCommand(const std::string& word) {
  const std::vector<std::string> names = FirstWords();
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    // An empty word is a prefix of every name and would offer them all.
    if (!word.empty() && name.compare(0, word.size(), word) == 0)
      nearest.push_back(name);
  }
  // Three is one past the farthest distance offered, so it stands for nothing near. The first pass
  // finds the smallest distance, the second takes each name at that distance, ties included. A
  // name as many edits away as it has letters is left out, which an empty word is from every name.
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
    // The blank is part of the comparison, so a command that merely starts with the same letters
    // is not taken.
    if (full.compare(0, name.size() + 1, name + " ") == 0)
      words.push_back(full.substr(name.size() + 1));
  }
  return words;
}

std::string Synopsis(const Command& command) {
  return std::string("trellane ") + command.name + " [OPTIONS]" +
         (command.arguments[0] != '\0' ? " " : "") + command.arguments;
}

// Lays the words of text out after first, indents the lines that follow and ends with a line
// break. Blanks and line breaks within text collapse to one blank, since the words are read with
// >>.
std::string Wrapped(const std::string& first, const std::string& text, size_t indent) {
  std::string out = first;
  const size_t line_start = first.rfind('\n');
  // Only what follows the last line break counts: when Column has moved to a line of its own,
  // first ends in 24 blanks and the column is 24, however long the name before it.
  size_t column = line_start == std::string::npos ? first.size() : first.size() - line_start - 1;
  bool words_on_line = false;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The first word of a line is put down without a width check, so one that is too wide
    // overflows instead of leaving an empty line before it.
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
    help += Wrapped(Column("  " + std::string(command.name) + " " + command.arguments),
                    command.summary, kSecondColumn);
  }
  help += "\nOptions (before the command or among its arguments):\n";
  // The device root's option first: where a command acts comes before how.
  for (const OptionOf of : {OptionOf::kDeviceRoot, OptionOf::kEvery}) {
    for (const ToolOption& option : ToolOptions()) {
      if (option.of == of && option.reach != Reach::kHidden)
        help += OptionHelp(option);
    }
  }
  help += "\n";
  help += RootHelp();
  // RootHelp may have no text, and a second blank line would then follow the one above.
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
      // The name came from the same table through Subcommands, so the lookup finds it and sub
      // needs no null check.
      const Command* sub = FindCommand({command.name, subcommand}, &words);
      help += Wrapped(Column("  " + subcommand), sub->summary, kSecondColumn);
    }
  }
  if (command.writes())
    help += std::string("\n") + kLockWarning;
  help += "\nOptions: those of trellane (see trellane --help), --json among them.\n";
  help += std::string("\nExample:\n  ") + command.example + "\n";
  return help;
}

int HelpCommand(const std::vector<std::string>& words) {
  if (words.empty()) {
    PutStdout(ToolHelp());
    return kExitOk;
  }
  size_t name_words = 0;
  const Command* command = FindCommand(words, &name_words);
  if (command == nullptr)
    return Refuse("help: ", UnknownCommand(words[0]), "trellane");
  // A mistyped subcommand of a known command ends here: FindCommand settles for the one-word name,
  // and the second word is named as unexpected.
  if (name_words < words.size())
    return Refuse("help: ", "unexpected argument '" + Printable(words[name_words]) + "'",
                  "trellane");
  PutStdout(CommandHelp(*command));
  return kExitOk;
}

// For "values:fdata+set:0" kind is "values", rest "fdata set:0", name "fdata set" and position
// "0". Lines are appended to *lines, which stays untouched when the result is false.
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
    words = FirstWords();
    words.emplace_back("help");
  } else if (kind == "subcommands" && colon != std::string::npos) {
    words = Subcommands(rest);
  } else if (what == "options") {
    for (const ToolOption& option : ToolOptions()) {
      if (option.of != OptionOf::kEvery || option.reach == Reach::kHidden)
        continue;
      words.push_back(std::string("--") + option.name);
      if (option.letter != '\0')
        words.push_back(std::string("-") + option.letter);
    }
  } else if (kind == "options" && colon != std::string::npos) {
    for (const ToolOption& option : ToolOptions()) {
      // Before the command is known, every option that one takes may come.
      const bool device_root = option.of == OptionOf::kDeviceRoot &&
                               (command == nullptr || command->root != RootUse::kNamed);
      const std::vector<std::string> takers = CommandsOf(option);
      const bool own = std::find(takers.begin(), takers.end(), name) != takers.end();
      if (device_root || own)
        words.push_back(std::string("--") + option.name);
    }
  } else if (what == "valued-options") {
    for (const ToolOption& option : ToolOptions()) {
      // Only a required value is taken from the next word. An optional one has to be joined with
      // "=", so the word after such an option is not its value.
      if (option.has_arg == required_argument && option.reach != Reach::kHidden)
        words.push_back(std::string("--") + option.name);
    }
  } else if (kind == "values" && command != nullptr && position_colon != std::string::npos) {
    const std::string position = rest.substr(position_colon + 1);
    for (size_t at = 0; at < command->values.size(); ++at) {
      // Compared as text, so no number has to be parsed: "00" or a position past the last one
      // matches nothing and gives an empty list, still with true.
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

}  // namespace trellane_tool
