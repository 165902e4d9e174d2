// The trellane tool end to end: each row runs the built tool in a fresh device
// root and checks its stdout, its stderr lines and its exit status.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "fixture.h"
#include "nv.h"
#include "process.h"

namespace trellane_test {
namespace {

enum class Ground {
  kFresh,        // /efs and nothing in it
  kSound,        // every NV file whole, the MPS code set
  kShortTestNv,  // as kSound, the Test NV cut after 99 characters
  kEfsIsAFile,   // nothing can be made under /efs
  kTestNvIsADirectory,  // as kSound, the Test NV a directory: its read call fails
  kLongRoot,            // @LONGROOT@: a directory too deep for the library's paths
  kBinaryFdata,         // as kSound, the Fdata holding bytes outside printable ASCII
};

constexpr size_t kLongRoot = 4075;

enum class Out {
  kExact,     // stdout is out
  kContains,  // stdout holds out
  kLacks,     // stdout does not hold out
  kJson,      // stdout is JSON with every key of out, of equal value; arrays whole
};

struct ToolCase {
  const char* name;
  Ground ground;
  std::vector<std::string> args;  // @ROOT@ stands for the root's host path
  int status;
  Out match;
  std::string out;
  std::vector<std::string> err;  // stderr lines, the stamp of liblog's lines cut
  std::vector<std::string> env = {};  // NAME=VALUE, or NAME to unset; @ROOT@ as above
  bool terminal = false;              // stdout on a pseudo-terminal rather than a pipe
  // A host file (@ROOT@ as above) and the bytes it holds after the run.
  std::optional<std::pair<std::string, std::string>> host_file = std::nullopt;
  friend void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }
};

const std::string kSoundRecord = RecordWith({{12, 'P'}, {13, 'F'}});
constexpr char kSoundHistory[] = "12P13F";

// The lines liblog's stderr logger prints for these events, without the stamp.
std::vector<std::string> Lines(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& event : events) {
    const std::string letter = event.priority == 6 ? " E " : " D ";
    if (!event.tag.empty()) {
      lines.push_back(event.tag + letter + event.text);
    } else {
      lines.push_back("AT_Quennel" + letter + event.text);
      lines.push_back("ATQ" + letter + event.text);
    }
  }
  return lines;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

// The "messages" array that --json gives for these events.
std::string MessagesJson(const std::vector<Event>& events) {
  Json::Value messages(Json::arrayValue);
  for (const Event& event : events) {
    const std::vector<std::pair<const char*, std::string>> copies =
        event.tag.empty() ? std::vector<std::pair<const char*, std::string>>{{"main", "AT_Quennel"},
                                                                             {"radio", "ATQ"}}
                          : std::vector<std::pair<const char*, std::string>>{{"main", event.tag}};
    for (const auto& [buffer, tag] : copies) {
      Json::Value message(Json::objectValue);
      message["buffer"] = buffer;
      message["priority"] = event.priority;
      message["tag"] = tag;
      message["text"] = event.text;
      messages.append(message);
    }
  }
  return Json::FastWriter().write(messages);
}

std::vector<std::string> Refused(const std::string& command, const std::string& message) {
  const std::string where = command.empty() ? "" : command + ": ";
  return {"trellane: " + where + message,
          "Try 'trellane" + (command.empty() ? "" : " " + command) + " --help'."};
}

const Event kTemp14 = Error("temp : 14P");

constexpr char kSoundShow[] =
    "Test NV: 270 of 270 characters\n"
    "  01 N  02 N  03 N  04 N  05 N  06 N  07 N  08 N  09 N  10 N\n"
    "  11 N  12 P  13 F  14 N  15 N  16 N  17 N  18 N  19 N  20 N\n"
    "  21 N  22 N  23 N  24 N  25 N  26 N  27 N  28 N  29 N  30 N\n"
    "  31 N  32 N  33 N  34 N  35 N  36 N  37 N  38 N  39 N  40 N\n"
    "  41 N  42 N  43 N  44 N  45 N  46 N  47 N  48 N  49 N  50 N\n"
    "  51 N  52 N  53 N  54 N  55 N  56 N  57 N  58 N  59 N  60 N\n"
    "  61 N  62 N  63 N  64 N  65 N  66 N  67 N  68 N  69 N  70 N\n"
    "  71 N  72 N  73 N  74 N  75 N  76 N  77 N  78 N  79 N  80 N\n"
    "  81 N  82 N  83 N  84 N  85 N  86 N  87 N  88 N  89 N  90 N\n"
    "Results: 1 P, 1 F, 88 N\n"
    "\n"
    "History NV: 2 of 60 entries used, oldest first\n"
    "  12P 13F\n"
    "\n"
    "Fdata:  1 N  2 0  3 N  4 N\n"
    "MPS code: XAA\n";

constexpr char kGreenP[] = "\033[32mP\033[0m";
constexpr char kEscape[] = "\033[";
const std::string kTooLong(4080, 'r');

const ToolCase kCases[] = {
    // show
    {"Show", Ground::kSound, {"show"}, 0, Out::kExact, kSoundShow, {}},
    {"ShowJson", Ground::kSound, {"show", "--json"}, 0, Out::kJson,
     R"({"test_nv": {"text": ")" + kSoundRecord +
         R"(", "length": 270, "results": {"1": "N", "12": "P", "13": "F", "90": "N"}},
         "history": {"text": "12P13F", "entries": ["12P", "13F"], "used": 2, "capacity": 60},
         "fdata": {"text": "N0NN", "flags": {"1": "N", "2": "0", "3": "N", "4": "N"}},
         "mps_code": "XAA", "messages": []})",
     {}},
    {"ShowJsonOfAShortTestNv", Ground::kShortTestNv, {"--json", "show"}, 0, Out::kJson,
     R"({"test_nv": {"text": ")" + kSoundRecord.substr(0, 99) +
         R"(", "length": 99, "results": {"33": "N", "34": ""}}, "messages": )" +
         MessagesJson(LengthRecovery(99, kSoundRecord)) + "}",
     Lines(LengthRecovery(99, kSoundRecord))},
    {"ShowOfAShortTestNvMarksTheMissingItems", Ground::kShortTestNv, {"-q", "show"}, 0,
     Out::kContains, "  31 N  32 N  33 N  34 -  35 -", {}},
    {"ShowOnAFreshRootRestoresEveryFile", Ground::kFresh, {"show"}, 0, Out::kContains,
     "Results: 90 N\n",
     Lines({Restoring(kTestNv), Restoring(kHistNv), Restoring(kFdata), Restoring(kMpsCode), Error("Not open File : /system/csc/sales_code.dat"),
            OpenFailed(kMpsCode)})},
    // colour
    {"NoColourOnAPipe", Ground::kSound, {"show"}, 0, Out::kLacks, kEscape, {}},
    {"ColourAlways", Ground::kSound, {"show", "--color=always"}, 0, Out::kContains, kGreenP, {}},
    {"ColourOnATerminal", Ground::kSound, {"show"}, 0, Out::kContains, kGreenP, {}, {}, true},
    {"NoColourWithNoColor", Ground::kSound, {"show"}, 0, Out::kLacks, kEscape, {},
     {"NO_COLOR=1"}, true},
    {"ColourNever", Ground::kSound, {"show", "--color=never"}, 0, Out::kLacks, kEscape, {}, {},
     true},
    {"ColourAlwaysOverNoColor", Ground::kSound, {"--color=always", "show"}, 0, Out::kContains,
     kGreenP, {}, {"NO_COLOR=1"}},
    {"BadColour", Ground::kSound, {"show", "--color=sometimes"}, 2, Out::kExact, "",
     Refused("", "--color must be never, always or auto, not 'sometimes'")},
    // get
    {"Get", Ground::kSound, {"get", "12"}, 0, Out::kExact, "P\n", {}},
    {"GetJson", Ground::kSound, {"get", "13", "--json"}, 0, Out::kJson,
     R"({"item": 13, "result": "F", "messages": []})", {}},
    {"GetPastAShortRecord", Ground::kShortTestNv, {"-q", "get", "40"}, 0, Out::kExact, "\n", {}},
    {"GetItem0", Ground::kSound, {"get", "0"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be from 1 to 90, not 0")},
    {"GetItem91", Ground::kSound, {"get", "91"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be from 1 to 90, not 91")},
    {"GetItemNotANumber", Ground::kSound, {"get", "1x"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be a whole number from 1 to 90, not '1x'")},
    {"GetWithoutItem", Ground::kSound, {"get"}, 2, Out::kExact, "",
     Refused("get", "missing arguments; usage: trellane get [OPTIONS] ITEM")},
    {"GetTwoItems", Ground::kSound, {"get", "1", "2"}, 2, Out::kExact, "",
     Refused("get", "unexpected argument '2'; usage: trellane get [OPTIONS] ITEM")},
    // record
    {"Record", Ground::kSound, {"record", "14", "p"}, 0, Out::kExact, "item 14: P\n",
     Lines({kTemp14})},
    {"RecordJson", Ground::kSound, {"record", "--json", "14", "p"}, 0, Out::kJson,
     R"({"item": 14, "result": "P", "stored": "P", "messages": )" + MessagesJson({kTemp14}) +
         "}",
     Lines({kTemp14})},
    {"RecordQuiet", Ground::kSound, {"-q", "record", "14", "P"}, 0, Out::kExact, "item 14: P\n",
     {}},
    // The in-place write finds no Test NV; the read back restores it with the History NV replayed.
    {"RecordOnAFreshRoot", Ground::kFresh, {"record", "14", "P"}, 0, Out::kExact, "item 14: P\n",
     Lines({kTemp14, Restoring(kHistNv),
            Error("SetTestNV: open(/efs/FactoryApp/test_nv) failed: No such file or directory"),
            Restoring(kTestNv)})},
    {"RecordThatDoesNotReadBack", Ground::kTestNvIsADirectory, {"-q", "record", "14", "P"}, 1,
     Out::kExact, "item 14: \n", {"trellane: record: item 14 reads back as nothing, not 'P'"}},
    {"RecordNegativeItem", Ground::kSound, {"record", "-1", "P"}, 2, Out::kExact, "",
     Refused("record", "ITEM must be from 1 to 90, not -1")},
    {"RecordResetItem", Ground::kSound, {"record", "98", "P"}, 2, Out::kExact, "",
     Refused("record", "ITEM must be from 1 to 90, not 98")},
    {"RecordEmptyResult", Ground::kSound, {"record", "14", ""}, 2, Out::kExact, "",
     Refused("record", "RESULT must not be empty")},
    // reset, set-all, recover, init
    {"Reset", Ground::kSound, {"-q", "reset", "99"}, 0, Out::kExact,
     "Test NV reset to N after item 6\n", {}},
    {"ResetOther", Ground::kSound, {"reset", "97"}, 2, Out::kExact, "",
     Refused("reset", "ITEM must be 98 (keep items 1 to 3) or 99 (keep items 1 to 6), not '97'")},
    {"SetAll", Ground::kSound, {"set-all", "01P02P"}, 0, Out::kExact,
     "Test NV: 6 characters written\n", {}},
    {"SetAllTooLong", Ground::kSound, {"set-all", std::string(271, 'P')}, 2, Out::kExact, "",
     Refused("set-all", "RECORD must be at most 270 characters, not 271")},
    {"SetAllWhereNothingCanBeMade", Ground::kEfsIsAFile, {"-q", "set-all", "01P"}, 1,
     Out::kExact, "", {"trellane: set-all: the Test NV does not read"}},
    {"Recover", Ground::kShortTestNv, {"recover"}, 0, Out::kExact,
     "Test NV rebuilt from the History NV\n", Lines({Recovered(kSoundRecord)})},
    {"RecoverWhereNothingCanBeMade", Ground::kEfsIsAFile, {"-q", "recover"}, 1, Out::kExact, "",
     {"trellane: recover: the Test NV does not read"}},
    {"InitOnAFreshRoot", Ground::kFresh, {"init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read\n",
     Lines({Restoring(kHistNv), Restoring(kFdata), Restoring(kTestNv)})},
    {"InitAfterWhichTheTestNvDoesNotRead", Ground::kTestNvIsADirectory, {"init"}, 1, Out::kExact,
     "",
     Then(Lines({ReadFailed(kTestNv, "Is a directory"), ReadFailed(kTestNv, "Is a directory")}),
          {"trellane: init: the Test NV still does not read"})},
    {"InitWhereNothingCanBeMade", Ground::kEfsIsAFile, {"-q", "init"}, 1, Out::kExact, "",
     {"trellane: init: the History NV still does not read"}},
    // history
    {"History", Ground::kSound, {"history"}, 0, Out::kExact,
     "History NV: 2 of 60 entries used, oldest first\n  12P 13F\n", {}},
    {"HistoryJson", Ground::kSound, {"history", "--json"}, 0, Out::kJson,
     R"({"text": "12P13F", "entries": ["12P", "13F"], "used": 2, "capacity": 60,
         "messages": []})",
     {}},
    {"HistoryAppend", Ground::kSound, {"history", "append", "15F"}, 0, Out::kExact, "", {}},
    {"HistoryAppendTooLong", Ground::kSound, {"history", "append", std::string(181, '1')}, 2,
     Out::kExact, "",
     Refused("history append", "ENTRY must be at most 180 characters, not 181")},
    {"HistoryAppendWhereNothingCanBeMade", Ground::kEfsIsAFile,
     {"-q", "history", "append", "15F"}, 1, Out::kExact, "",
     {"trellane: history append: the History NV does not read back ending with '15F'"}},
    {"HistoryClear", Ground::kSound, {"history", "clear"}, 0, Out::kExact, "", {}},
    {"HistoryWithAnArgument", Ground::kSound, {"history", "show"}, 2, Out::kExact, "",
     Refused("history", "unexpected argument 'show'; usage: trellane history [OPTIONS]")},
    // fdata
    {"Fdata", Ground::kSound, {"fdata"}, 0, Out::kExact, "Fdata:  1 N  2 0  3 N  4 N\n", {}},
    {"FdataJson", Ground::kSound, {"fdata", "--json"}, 0, Out::kJson,
     R"({"text": "N0NN", "flags": {"1": "N", "2": "0", "3": "N", "4": "N"}, "messages": []})",
     {}},
    {"FdataJsonOfAnyBytes", Ground::kBinaryFdata, {"fdata", "--json"}, 0, Out::kJson,
     R"({"text": "N\u00ff\u0001N", "flags": {"2": "\u00ff", "3": "\u0001"}})", {}},
    {"FdataOfAnyBytes", Ground::kBinaryFdata, {"fdata"}, 0, Out::kExact,
     "Fdata:  1 N  2 \\xff  3 \\x01  4 N\n", {}},
    {"FdataGet", Ground::kSound, {"fdata", "get", "2"}, 0, Out::kExact, "0\n", {}},
    {"FdataGetJson", Ground::kSound, {"fdata", "get", "4", "--json"}, 0, Out::kJson,
     R"({"index": 4, "flag": "N", "messages": []})", {}},
    {"FdataGetIndex5", Ground::kSound, {"fdata", "get", "5"}, 2, Out::kExact, "",
     Refused("fdata get", "N must be from 1 to 4, not 5")},
    {"FdataSet", Ground::kSound, {"fdata", "set", "2", "1"}, 0, Out::kExact, "flag 2: 1\n", {}},
    {"FdataSetJsonKeepsTheCase", Ground::kSound, {"--json", "fdata", "set", "3", "y"}, 0,
     Out::kJson, R"({"index": 3, "flag": "y", "stored": "y", "messages": []})", {}},
    {"FdataSetEmptyFlag", Ground::kSound, {"fdata", "set", "3", ""}, 2, Out::kExact, "",
     Refused("fdata set", "FLAG must not be empty")},
    {"FdataSetWhereNothingCanBeMade", Ground::kEfsIsAFile, {"-q", "fdata", "set", "3", "Y"}, 1,
     Out::kExact, "flag 3: \n", {"trellane: fdata set: flag 3 reads back as nothing, not 'Y'"}},
    {"FdataSetAll", Ground::kSound, {"fdata", "set-all", "Y1NN"}, 0, Out::kExact, "", {}},
    {"FdataSetAllTooLong", Ground::kSound, {"fdata", "set-all", "Y1NNX"}, 2, Out::kExact, "",
     Refused("fdata set-all", "TEXT must be at most 4 characters, not 5")},
    // read, write, log-level
    {"Read", Ground::kSound, {"read", "/efs/FactoryApp/fdata", "2"}, 0, Out::kExact, "N0\n", {}},
    {"ReadRelativeToTheRoot", Ground::kSound, {"read", "efs/imei/../FactoryApp/fdata", "4"}, 0,
     Out::kExact, "N0NN\n", {}},
    {"ReadJson", Ground::kSound, {"read", "--json", kMpsCode}, 0, Out::kJson,
     R"({"path": "/efs/imei/mps_code.dat", "text": "XAA", "length": 3, "messages": []})", {}},
    {"ReadMissing", Ground::kSound, {"read", "/efs/none"}, 1, Out::kExact, "",
     Then(Lines({Restoring("/efs/none")}), {"trellane: read: /efs/none does not read"})},
    {"ReadNegativeBound", Ground::kSound, {"read", kFdata, "-1"}, 2, Out::kExact, "",
     Refused("read", "MAX must be from 0 to 1048576, not -1")},
    {"ReadEmptyPath", Ground::kSound, {"read", ""}, 2, Out::kExact, "",
     Refused("read", "PATH must not be empty")},
    {"Write", Ground::kSound, {"write", kMpsCode, "XBB"}, 0, Out::kExact, "", {}},
    {"WriteIntoAMissingDirectory", Ground::kSound, {"write", "/efs/none/file", "X"}, 1,
     Out::kExact, "",
     Then(Lines({OpenFailed("/efs/none/file")}),
          {"trellane: write: /efs/none/file did not open for writing"})},
    {"LogLevel", Ground::kSound, {"log-level"}, 0, Out::kExact, "1\n", {}},
    {"LogLevelJson", Ground::kSound, {"log-level", "--json"}, 0, Out::kJson,
     R"({"level": 1, "messages": []})", {}},
    // the UART
    {"ErrorsToTheUart", Ground::kSound, {"-q", "-v", "--uart", "@ROOT@/uart", "record", "14", "P"},
     0, Out::kExact, "item 14: P\n", {}, {}, false,
     std::make_pair("@ROOT@/uart", "temp : 14P\r\n")},
    {"DebugToTheUart", Ground::kSound, {"-q", "-vv", "--uart=@ROOT@/uart", "read", "/efs/x"}, 1,
     Out::kExact, "", {"trellane: read: /efs/x does not read"}, {}, false,
     std::make_pair("@ROOT@/uart", "GetText Error and restore data: /efs/x\r\n")},
    {"NoUartWithoutVerbose", Ground::kSound, {"-q", "--uart", "@ROOT@/uart", "record", "14", "P"},
     0, Out::kExact, "item 14: P\n", {}, {}, false, std::make_pair("@ROOT@/uart", "")},
    {"UartThatDoesNotOpen", Ground::kSound, {"--uart", "@ROOT@/none/uart", "log-level"}, 2,
     Out::kExact, "",
     Refused("log-level", "--uart @ROOT@/none/uart: No such file or directory")},
    // the device root
    {"RootOption", Ground::kSound, {"--root", "@ROOT@", "get", "12"}, 0, Out::kExact, "P\n", {},
     {"TRELLANE_SYSROOT=/nonexistent"}},
    {"RootThatIsMissing", Ground::kSound, {"--root", "@ROOT@/none", "get", "12"}, 2, Out::kExact,
     "", Refused("get", "--root: @ROOT@/none: No such file or directory")},
    {"RootThatIsAFile", Ground::kSound, {"get", "12"}, 2, Out::kExact, "",
     Refused("get", "TRELLANE_SYSROOT: @ROOT@/efs/imei/mps_code.dat: not a directory"),
     {"TRELLANE_SYSROOT=@ROOT@/efs/imei/mps_code.dat"}},
    {"RootTooLong", Ground::kLongRoot, {"--root", "@LONGROOT@", "get", "12"}, 2, Out::kExact, "",
     Refused("get", "--root: @LONGROOT@: too long: the library's paths under it would not fit "
                    "in 4096 bytes")},
    {"DefaultRootIsMadeOnFirstUse", Ground::kSound, {"log-level"}, 0, Out::kExact, "1\n",
     {"trellane: made the device root @ROOT@/state/trellane/device"},
     {"TRELLANE_SYSROOT", "XDG_STATE_HOME=@ROOT@/state"}},
    // usage
    {"NoCommand", Ground::kSound, {}, 2, Out::kExact, "", Refused("", "no command given")},
    {"UnknownCommand", Ground::kSound, {"list"}, 2, Out::kExact, "",
     Refused("", "unknown command 'list'")},
    {"UnknownOption", Ground::kSound, {"show", "--all"}, 2, Out::kExact, "",
     Refused("", "unknown option '--all'")},
    {"OptionWithoutItsValue", Ground::kSound, {"show", "--uart"}, 2, Out::kExact, "",
     Refused("", "--uart needs a value")},
    {"Help", Ground::kSound, {"--help"}, 0, Out::kContains,
     "Usage: trellane [OPTIONS] COMMAND [ARGUMENTS]\n", {}},
    {"HelpOfAWritingCommand", Ground::kSound, {"record", "--help"}, 0, Out::kContains,
     "The library takes no locks: run while the factory daemon is recording, a\n"
     "writing command can lose a result.\n\n"
     "Options: those of trellane (see trellane --help), --json among them.\n\n"
     "Example:\n  trellane record 12 P\n",
     {}},
    {"HelpOfAReadingCommand", Ground::kSound, {"fdata", "get", "--help"}, 0, Out::kLacks,
     "takes no locks", {}},
    {"Version", Ground::kSound, {"--version"}, 0, Out::kExact, "trellane " TRELLANE_VERSION "\n",
     {}},
};

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Replace(std::string text, const std::string& name, const std::string& value) {
  for (size_t at; (at = text.find(name)) != std::string::npos;)
    text.replace(at, name.size(), value);
  return text;
}

class ToolTest : public TrellaneTest, public ::testing::WithParamInterface<ToolCase> {
 protected:
  // A directory under the root whose path is 4075 characters long: the
  // library's paths under it would not fit.
  std::string LongRoot() const {
    std::string path = root_.root();
    while (path.size() < kLongRoot)
      path += "/" + std::string(std::min<size_t>(200, kLongRoot - path.size() - 1), 'd');
    return path;
  }

  std::string Substitute(const std::string& text) const {
    return Replace(Replace(text, "@LONGROOT@", LongRoot()), "@ROOT@", root_.root());
  }

  void Prepare(Ground ground) const {
    if (ground == Ground::kLongRoot) {
      const std::string path = LongRoot();
      for (size_t slash = root_.root().size() + 1; slash != std::string::npos;
           slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << strerror(errno);
      return;
    }
    if (ground == Ground::kFresh)
      return;
    if (ground == Ground::kEfsIsAFile) {
      root_.Remove("/efs");
      root_.Write("/efs", "x");
      return;
    }
    root_.Write(kHistNv, kSoundHistory);
    root_.Write(kFdata, ground == Ground::kBinaryFdata ? "N\xff\x01N" : "N0NN");
    root_.Write(kMpsCode, "XAA");
    if (ground == Ground::kTestNvIsADirectory)
      root_.MakeDir(kTestNv);
    else
      root_.Write(kTestNv, ground == Ground::kShortTestNv ? kSoundRecord.substr(0, 99)
                                                          : kSoundRecord);
  }

  Ran RunTool(const ToolCase& c) const {
    std::vector<std::string> args = {TRELLANE_TOOL};
    for (const std::string& arg : c.args)
      args.push_back(Substitute(arg));
    int out[2];
    int err[2];
    if (c.terminal) {
      EXPECT_EQ(openpty(&out[0], &out[1], nullptr, nullptr, nullptr), 0) << strerror(errno);
    } else {
      EXPECT_EQ(pipe(out), 0) << strerror(errno);
    }
    EXPECT_EQ(pipe(err), 0) << strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
      for (const std::string& assignment : c.env) {
        const std::string value = Substitute(assignment);
        const size_t equals = value.find('=');
        if (equals == std::string::npos)
          unsetenv(value.c_str());
        else
          setenv(value.substr(0, equals).c_str(), value.substr(equals + 1).c_str(), 1);
      }
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Ran ran;
    ran.out = ReadAll(out[0]);  // a terminal ends with EIO once the child is gone
    ran.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
  }
};

// liblog's stderr lines as "TAG P text"; the tool's own lines as they are.
std::vector<std::string> StderrLines(const std::string& err) {
  static const std::regex kStamp(R"(^(\S+) ([VDIWEF]) \d\d-\d\d \d\d:\d\d:\d\d\.?\d* +\d+ +\d+ (.*)$)");
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    std::smatch parts;
    lines.push_back(std::regex_match(line, parts, kStamp)
                        ? parts[1].str() + " " + parts[2].str() + " " + parts[3].str()
                        : line);
  }
  return lines;
}

// Every key of expected is in actual with a covering value; arrays and plain
// values must be equal.
void ExpectCovers(const Json::Value& expected, const Json::Value& actual, const std::string& at) {
  if (!expected.isObject()) {
    EXPECT_EQ(expected, actual) << "at " << at;
    return;
  }
  ASSERT_TRUE(actual.isObject()) << "at " << at << ": " << actual.toStyledString();
  for (const std::string& key : expected.getMemberNames()) {
    ASSERT_TRUE(actual.isMember(key)) << "no key " << at << "." << key;
    ExpectCovers(expected[key], actual[key], at + "." + key);
  }
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << " in:\n"
      << text;
  return value;
}

TEST_P(ToolTest, PrintsAndExitsAsDocumented) {
  const ToolCase& c = GetParam();
  Prepare(c.ground);
  const auto before = root_.Snapshot();
  const Ran ran = RunTool(c);

  EXPECT_EQ(ran.status, c.status) << "stderr:\n" << ran.err;
  std::vector<std::string> expected_err;
  for (const std::string& line : c.err)
    expected_err.push_back(Substitute(line));
  EXPECT_EQ(StderrLines(ran.err), expected_err);
  const std::string out = c.terminal ? std::regex_replace(ran.out, std::regex("\r\n"), "\n")
                                     : ran.out;
  switch (c.match) {
    case Out::kExact:
      EXPECT_EQ(out, c.out);
      break;
    case Out::kContains:
      EXPECT_NE(out.find(c.out), std::string::npos) << Printable(out);
      break;
    case Out::kLacks:
      EXPECT_EQ(out.find(c.out), std::string::npos) << Printable(out);
      break;
    case Out::kJson:
      ExpectCovers(Parse(c.out), Parse(out), "");
      // Whatever the files hold, the JSON is plain ASCII, so valid UTF-8.
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char b) { return (b & 0x80) == 0; }))
          << Printable(out);
      break;
  }
  if (c.host_file) {
    const std::string path = Substitute(c.host_file->first);
    EXPECT_EQ(Printable(root_.Read(path.substr(root_.root().size())).value_or("(missing)")),
              Printable(c.host_file->second));
  }
  // Refused before any call: the device root is as it was.
  if (c.status == 2) {
    EXPECT_EQ(root_.Snapshot(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
