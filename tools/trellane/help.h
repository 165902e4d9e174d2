// SPDX-License-Identifier: Apache-2.0
// The help, the names offered for a command not known and the completion's
// lists, from the command and option tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli.h"

namespace trellane_tool {

// The command named by the first one or two words; the longest name wins.
const Command* FindCommand(const std::vector<std::string>& words, size_t* name_words);

// The words quoted and joined by commas, `last` before the last one.
std::string Listed(const std::vector<std::string>& words, const char* last);

// "unknown command 'WORD'", with the nearest command names when any is near:
// those that start with WORD, else those fewest edits away (at most 2).
std::string UnknownCommand(const std::string& word);

// The two-word commands under a one-word one: "append", "clear" for history.
std::vector<std::string> Subcommands(const std::string& name);

// "trellane NAME [OPTIONS] ARGUMENTS".
std::string Synopsis(const Command& command);

// The help of trellane --help, and that of COMMAND --help.
std::string ToolHelp();
std::string CommandHelp(const Command& command);

// `trellane help [COMMAND]`: its help to stdout and 0, or 2 for a command
// not known.
int HelpCommand(const std::vector<std::string>& words);

// What the completion offers, one a line, for --list=WHAT: "commands" (the
// first words of the commands, help among them), "subcommands:COMMAND",
// "options" (every command's), "options:COMMAND" (its own), "valued-options"
// (those that take the next argument as their value; options: alone, those
// that may come before a command) and
// "values:COMMAND:POSITION" (what its argument at POSITION takes); false for
// another WHAT. A command is named with "+" for its blank ("fdata+set").
bool List(std::string what, std::string* lines);

}  // namespace trellane_tool
