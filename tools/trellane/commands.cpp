// SPDX-License-Identifier: Apache-2.0
// The command table and its help prose; the actions live in one file for
// each family of the library's exports (commands_test_nv.cpp and its
// siblings). Each action checks its arguments before it calls anything.
#include <cctype>
#include <string>
#include <vector>

#include "cli.h"
#include "commands_shared.h"
#include "nv_view.h"
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {

using namespace trellane::catalogue;
using namespace actions;

// Builds the table of the tool's commands, each row holding its help, its argument bounds, its use
// of the device root, the function that prepares its action and the values for completion.
// Commands first turns the catalogue's constants into texts and lists, then splices them into the
// rows, so that help and completion follow the catalogue. The table is made on the first call and
// shared by every later one. ReadingCommands walks the same table and picks names by the root use
// each row declares, so it needs no list of its own.
const std::vector<Command>& Commands() {
  // The counts become strings before they are spliced in, because adding a bare number to a string
  // literal would move its pointer instead of appending digits. The help texts hold fixed line
  // breaks, so a number with more digits lengthens its line and may call for moving a break.
  const std::string items = std::to_string(kTestItems);
  // Used for the bound of set-all, the whole length that init asks for and the default MAX of
  // read. It only words the help: changing a text here does not change what a command accepts.
  const std::string chars = std::to_string(kTestNvChars);
  const std::string entries = std::to_string(kHistNvEntries);
  // The help takes its flag range from kFdataChars, while the completion list below counts to
  // kFlags; the two must be equal for help and completion to offer the same flags.
  const std::string flags = std::to_string(kFdataChars);
  // The lambda gives the text for one reset, here just its item number; the reset command's
  // details name the accepted items with it.
  const std::string resets =
      EachReset([](const auto& reset) { return std::to_string(reset.item); });
  // The short form for the one-line summary of reset: a reset that keeps 5 items gives "1-5". The
  // details use the longer form built in keeping.
  const std::string kept =
      EachReset([](const auto& reset) { return "1-" + std::to_string(reset.kept); });
  // Offered for the ITEM argument of get and record. Items count from 1 and the last is included,
  // so a kTestItems of 3 would give "1", "2" and "3".
  std::vector<std::string> item_numbers;
  for (int item = 1; item <= kTestItems; ++item)
    item_numbers.push_back(std::to_string(item));
  std::vector<std::string> flag_numbers;
  for (int index = 1; index <= kFlags; ++index)
    flag_numbers.push_back(std::to_string(index));
  // reset offers only the items in kResets, not the whole of item_numbers, since its help promises
  // a rewrite of the Test NV for those items alone.
  std::vector<std::string> reset_items;
  for (const auto& reset : kResets)
    reset_items.push_back(std::to_string(reset.item));
  // Offered for the PATH of both read and write, in the order of kReadFiles. These are suggestions
  // for completion: the help of both commands takes any device path.
  std::vector<std::string> device_paths;
  for (const ReadFile& file : kReadFiles)
    device_paths.push_back(file.path);
  std::vector<std::string> results;
  // Walks kResults as a C string up to its terminating zero, so an empty one would leave the list
  // empty and record would have no results to offer.
  for (const char* result = kResults; *result != '\0'; ++result) {
    // Only upper-case characters are offered, since a result is stored upper-cased and a
    // lower-case form would be a second name for the same one: "PpFf" would give "P" and "F". The
    // cast is needed because isupper is undefined for a negative char other than EOF.
    if (isupper(static_cast<unsigned char>(*result)))
      results.emplace_back(1, *result);
  }
  // Pairs each kept range with the item that triggers it, so that the details stay clear with
  // several resets: item 7 keeping 5 items gives "1 to 5 (7)".
  const std::string keeping = EachReset([](const auto& reset) {
    return "1 to " + std::to_string(reset.kept) + " (" + std::to_string(reset.item) + ")";
  });
  // The fields are set by position, so a row must follow the order of Command, and a field added
  // there before the last one shifts every row. name, arguments and example are bare pointers and
  // need string literals; a text built from the locals above would dangle once this call returns,
  // whereas summary, details and values own their copies. A row that stops after its prepare
  // function has no values to complete. The bounds count positional arguments: record takes 1 to
  // 2, as --raw TEXT replaces RESULT, and SIZE_MAX leaves report without an upper bound.
  static const std::vector<Command> commands = {
      {"show", "", "the Test NV, History NV, Fdata and MPS code (GetFull*, GetText)",
       "Shows the " + items +
           " Test NV items ten to a row (coloured on a terminal: P green,\n"
           "F red, N dim; items past the end of a short record show -), a count of each\n"
           "result, the History NV entries oldest first, the four Fdata flags and the\n"
           "MPS code. Reading loads the files as the daemon does: a missing file is\n"
           "restored and a damaged Test NV rebuilt from the History NV (on a host, in a\n"
           "scratch copy of the root: see trellane --help).\n",
       "trellane show", 0, 0, RootUse::kRead, Show},
      {"get",
       "ITEM",
       "the result of one Test NV item (GetTestNV)",
       "Prints the result character of ITEM (1 to " + items +
           "), or an empty line when the\n"
           "record ends before it.\n",
       "trellane get 12",
       1,
       1,
       RootUse::kRead,
       Get,
       {item_numbers}},
      {"record",
       "ITEM RESULT | ITEM --raw TEXT",
       "record a result (SetTestNV)",
       "Records RESULT, one of P, F or N in either case (stored upper-cased), for\n"
       "ITEM (1 to " +
           items +
           "): the History NV first, then the item in place in the Test NV,\n"
           "which is never created here (run init first on a fresh device). Exits 1\n"
           "when the item does not read back as recorded.\n"
           "  --raw TEXT  hand TEXT to the library as it is: it upper-cases it and\n"
           "              records its first character, or nothing for an empty TEXT\n",
       "trellane record 12 P",
       1,
       2,
       RootUse::kWrite,
       Record,
       {item_numbers, results}},
      {"reset",
       "ITEM",
       "reset the Test NV keeping items " + kept + " (SetTestNV)",
       "Records ITEM " + resets + " as " + kResetResult +
           ": the History NV gets the entry and the Test NV is\n"
           "rewritten as the default record, keeping items " +
           keeping + ".\n",
       "trellane reset 98",
       1,
       1,
       RootUse::kWrite,
       Reset,
       {reset_items}},
      {"set-all", "RECORD", "write the start of the Test NV (SetFullTestNV)",
       "Writes RECORD (1 to " + chars +
           " characters) over the start of the Test NV; a shorter\n"
           "RECORD leaves the stored tail in place. Exits 1 when the Test NV does not\n"
           "read back whole and starting with RECORD.\n",
       "trellane set-all 01P02P03F", 1, 1, RootUse::kWrite, SetAll},
      {"recover", "", "rebuild the Test NV from the History NV (RecoverTestNVByUsingHistNV)",
       "Rebuilds the Test NV as the default record with the History NV's entries\n"
       "replayed oldest first. Results of items with no entry among the last " +
           entries +
           "\n"
           "return to N.\n",
       "trellane recover", 0, 0, RootUse::kWrite, Recover},
      {"init", "", "bring the NV files into a usable state (InitTestNVFiles)",
       "Restores missing NV files, rebuilds a damaged Test NV and gives the three\n"
       "files mode 0775 and owner 1000:1001, as the daemon does when it starts.\n"
       "Exits 1 when a file still does not read or the Test NV does not read whole\n"
       "(" +
           chars +
           " characters). On a host, a root without efs/ is first made a device\n"
           "root (see trellane --help); no other command makes one.\n",
       "trellane init", 0, 0, RootUse::kMake, Init},
      {"history", "", "the History NV entries (GetFullHistNv)",
       "Shows how many of the " + entries + " entries are used and the entries oldest first.\n",
       "trellane history", 0, 0, RootUse::kRead, History},
      {"history append", "ENTRY | --raw TEXT", "append an entry to the History NV (AppendHistory)",
       "Appends ENTRY, an item's two digits (01 to 99) and its result, one of P, F\n"
       "or N in either case (stored upper-cased), after the stored entries; a full\n"
       "window drops its oldest entries. Prints the History NV as it reads back;\n"
       "exits 1 when it does not end with ENTRY.\n"
       "  --raw TEXT  hand TEXT to the library as it is, whatever its form\n",
       "trellane history append 12P", 0, 1, RootUse::kWrite, HistoryAppend},
      {"history clear", "", "empty the History NV (DelHistNv)",
       "Empties the History NV and prints it as it reads back. A Test NV rebuilt\n"
       "afterwards is the default record.\n",
       "trellane history clear", 0, 0, RootUse::kWrite, HistoryClear},
      {"fdata", "", "the four Fdata flags (GetFullFdata)",
       "Shows the Fdata flags with their indices 1 to " + flags + ".\n", "trellane fdata", 0, 0,
       RootUse::kRead, Fdata},
      {"fdata get",
       "N",
       "one Fdata flag (GetFdata)",
       "Prints flag N (1 to " + flags + ").\n",
       "trellane fdata get 2",
       1,
       1,
       RootUse::kRead,
       FdataGet,
       {flag_numbers}},
      {"fdata set",
       "N FLAG | N --raw TEXT",
       "set one Fdata flag (SetFdata)",
       "Stores FLAG, one character, as given, as flag N (1 to " + flags +
           "). Exits 1 when the\n"
           "flag does not read back as stored.\n"
           "  --raw TEXT  hand TEXT to the library as it is: it stores its first\n"
           "              character, or nothing for an empty TEXT\n",
       "trellane fdata set 2 1",
       1,
       2,
       RootUse::kWrite,
       FdataSet,
       {flag_numbers}},
      {"fdata set-all", "TEXT", "write the Fdata flags (SetFullFdata)",
       "Writes TEXT (1 to " + flags +
           " characters) over the start of the Fdata and prints the\n"
           "flags as they read back.\n",
       "trellane fdata set-all Y1NN", 1, 1, RootUse::kWrite, FdataSetAll},
      {"read",
       "PATH [MAX]",
       "read any file, bounded (GetText)",
       "Reads at most MAX (0 to " + std::to_string(kReadMost) + ", default " + chars +
           ") characters of PATH, a device\n"
           "path. A missing NV or MPS code file is restored with its default; reading\n"
           "the Test NV applies its length test. Exits 1 when PATH does not read.\n",
       "trellane read /efs/FactoryApp/fdata 4",
       1,
       2,
       RootUse::kRead,
       Read,
       {device_paths}},
      {"write",
       "PATH TEXT",
       "write any file durably (SetTextToFilenVerify)",
       "Writes TEXT over the start of PATH, a device path, and syncs it; only the\n"
       "empty TEXT truncates. /efs/FactoryApp is made first when it is missing.\n"
       "Prints how many characters were written.\n"
       "Exits 1 when PATH does not read back as TEXT.\n",
       "trellane write /efs/imei/mps_code.dat XAA",
       2,
       2,
       RootUse::kWrite,
       Write,
       {device_paths}},
      {"log-level", "", "the UART level of ro.debug_level (GetLogLevel)",
       "Prints 0, 1 or 2: the UART verbosity that the property ro.debug_level asks\n"
       "for.\n",
       "trellane log-level", 0, 0, RootUse::kRead, LogLevel},
#ifndef __ANDROID__
      {"report", "[OUTPUTS] [--jobs N] ROOT...|--merge FILE...",
       "a fleet report over device roots pulled from many devices",
       "Reads each ROOT, a device root as pulled (a directory holding efs/ and\n"
       "perhaps system/csc/sales_code.dat), or a directory of such roots one level\n"
       "down; - reads more ROOTs, one a line, from standard input. Roots are\n"
       "reported in name order, each folder once however it is named: another name\n"
       "for it, or a device folder that is a symbolic link, is a finding.\n"
       "\n"
       "A root is never written. The files the library knows (the NV files, the\n"
       "Fdata, the MPS code, the sales code) are copied into a fresh temporary\n"
       "directory, each up to one byte more than the library reads of it, and read\n"
       "there through the library, as the device reads them: a missing file is\n"
       "restored and a damaged Test NV rebuilt, in the copy. Symbolic links, FIFOs,\n"
       "device nodes, hard-linked files, files longer than the library reads, and\n"
       "directories where the library keeps a file are findings and are not copied,\n"
       "as missing and damaged files are findings; each flags the device. A device\n"
       "that cannot be copied or read is its row, and the report goes on.\n"
       "\n"
       "Prints a line per root, then the totals; with --json instead one JSON\n"
       "document: every device with its results, history, findings and messages,\n"
       "then the per-item totals. OUTPUTS are any of:\n"
       "  --html FILE  the page: the items that failed most, the devices to look at,\n"
       "               and a heatmap of devices by items; - is standard output\n"
       "  --csv FILE   one row per device: root,length_found,rebuilt,p,f,n,other,\n"
       "               item01..item" +
           items +
           ",fdata,mps_code,usable,reason,severity,findings,\n"
           "               restored (length_found the Test NV's length as found, findings\n"
           "               their kinds, separated by ;, restored yes when the Test NV\n"
           "               was restored)\n"
           "  --jsonl FILE a JSON object per device, one a line, in name order: what\n"
           "               --json holds per device, and what --merge reads\n"
           "  --jobs N     read the roots in N worker processes (default: the cores\n"
           "               this process may use); the outputs are the same for any N\n"
           "  --merge FILE... read files that --jsonl wrote in place of ROOTs (a lot\n"
           "               read in parts, on many machines) and write any output as one\n"
           "               run over all their roots would; a device in two files is\n"
           "               the first file's, with a finding\n"
           "Each output is written beside its path and renamed into place when whole;\n"
           "an output inside a ROOT, or one path for two outputs, is refused. CSV and\n"
           "JSON give every text as read, a byte above 0x7f as the character U+0080 to\n"
           "U+00FF; a CSV text starting, after any spaces, with = + - @, a tab or CR\n"
           "gets a leading '. A file replaced keeps its permissions and, where it may,\n"
           "its owner.\n"
           "The copies are made in $TMPDIR, else /dev/shm, else /tmp.\n"
           "\n"
           "Exits 1 when a root cannot be read at all (it is a row with its reason) or\n"
           "an output cannot be written.\n",
       "trellane report -q --html lot7.html --csv lot7.csv lot7/", 0, SIZE_MAX, RootUse::kNamed,
       Report},
#endif
  };
  // The vector is static and const, so references to its rows stay valid for as long as the
  // program's statics live.
  return commands;
}

std::string ReadingCommands() {
  // Still empty when the first name is added, which is how that name goes in without a leading ",
  // ".
  std::string names;
  for (const Command& command : Commands()) {
    // Tests for kRead itself and not for !writes(), which is also true of kNamed and would list
    // report. With the rows above the result is "show, get, history, fdata, fdata get, read,
    // log-level". A row given the wrong root use would therefore be misnamed here as well as in
    // the warning that --help draws from writes().
    if (command.root == RootUse::kRead)
      names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  return names;
}

}  // namespace trellane_tool
