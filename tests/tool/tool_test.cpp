// SPDX-License-Identifier: Apache-2.0
// The trellane tool end to end: each row runs the built tool in a fresh device
// root, perhaps under strace's fault injection or with its descriptors changed
// by a shell, and checks its stdout, its stderr lines and its exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "device_state.h"
#include "fixture.h"
#include "nv.h"
#include "process.h"

namespace trellane_test {
namespace {

enum class RootBefore {
  kFresh,        // /efs and nothing in it
  kSound,        // every NV file whole, the MPS code set
  kShortTestNv,  // as kSound, the Test NV cut after 99 characters
  kEfsIsAFile,   // nothing can be made under /efs
  kTestNvIsADirectory,  // as kSound, the Test NV a directory: its read call fails
  kLongRoot,            // @LONGROOT@: a directory too deep for the library's paths
  kBinaryFdata,         // as kSound, the Fdata holding bytes outside printable ASCII
  kControlMpsCode,      // as kSound, the MPS code a terminal control sequence
  kHistoryLinkLoop,     // as kSound, the History NV a link to itself: its open fails
  kTestNvOf3,           // as kSound, the Test NV 3 characters long
  // Evidence a read would repair: as kShortTestNv, without the MPS code, with a sales code.
  kShortWithoutMpsCode,
  kDirectoryWithoutMpsCode,  // as kShortWithoutMpsCode, the Test NV a directory
  kLoopWithoutMpsCode,       // as kShortWithoutMpsCode, the Test NV a link to itself
  kFifoTestNv,               // as kSound, the Test NV a FIFO, which no writer opens
  // The factory directory a relative link that climbs past the root, to
  // /factory inside it, which holds kShortTestNv's files.
  kLinkedFactoryDir,
  kNoEfs,  // no efs/ at all: a pulled efs folder or a typo
  // The Test NV 90 characters long, the History NV a link to a file in a
  // missing directory: it cannot be written.
  kShortTestNvUnwritableHistory,
  kTestNvLinkedOut,   // as kSound, the Test NV a link to /etc/passwd
  kHardLinkedTestNv,  // as kSound, the Test NV a second name of /secret in the root
  kShortFdata,        // as kSound, the Fdata one flag long
};

constexpr char kSecret[] = "SECRET-BYTES";

constexpr size_t kLongRoot = 4075;

enum class Out {
  kExact,     // stdout is out
  kContains,  // stdout holds out
  kLacks,     // stdout does not hold out
  kJson,      // stdout is JSON with every key of out, of equal value; arrays whole
};

struct ToolCase {
  const char* name;
  RootBefore ground;
  std::vector<std::string> args;  // @ROOT@ stands for the root's host path
  int status;
  Out match;
  std::string out;                // @ROOT@ as above
  std::vector<std::string> err;  // stderr lines, the stamp of liblog's lines cut
  std::vector<std::string> env = {};  // NAME=VALUE, or NAME to unset; @ROOT@ as above
  bool terminal = false;              // stdout on a pseudo-terminal rather than a file
  // A host file (@ROOT@ as above) and the bytes it holds after the run.
  std::optional<std::pair<std::string, std::string>> host_file = std::nullopt;
  // The program and arguments that run the tool (a shell, strace), found on
  // $PATH, perhaps after more of the environment; @ROOT@ as above.
  std::vector<std::string> wrapper = {};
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

// The lines -v prints for these events: each once, by its priority's name.
std::vector<std::string> VerboseLines(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& event : events) {
    lines.push_back((event.tag.empty() ? std::string("AT_Quennel") : event.tag) +
                    " (library priority " + std::to_string(event.priority) + "): " + event.text);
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
      message["priority_name"] = event.priority == 6 ? "ERROR" : "DEBUG";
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

const Event kTemp14 = Temp("14P");

// The results array of a Test NV text in JSON: item 1's first.
std::string ResultsJson(const std::string& test_nv) {
  Json::Value results(Json::arrayValue);
  for (size_t at = 2; at < 270; at += 3)
    results.append(at < test_nv.size() ? test_nv.substr(at, 1) : "");
  return Json::FastWriter().write(results);
}

// The run of the tool under strace, failing the syscall given (inject=...) on
// the host path alone. LeakSanitizer cannot run under a tracer.
std::vector<std::string> Injecting(const std::string& syscall, const std::string& inject,
                                   const std::string& host_path) {
  return {"ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
          "-e", "inject=" + syscall + ":" + inject, "-P", host_path};
}

// The run of the tool by a shell that first applies redirections.
std::vector<std::string> Redirected(const std::string& redirections) {
  return {"sh", "-c", "exec \"$@\" " + redirections, "sh"};
}

const std::string kFdataPath = std::string("@ROOT@") + kFdata;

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

// What a read of kShortWithoutMpsCode repairs, in the copy alone.
constexpr char kRebuilt[] =
    "the Test NV was 99 characters long, not 270: rebuilt from the History NV; answering from "
    "the rebuilt record";
constexpr char kMpsRestored[] = "restored /efs/imei/mps_code.dat, which was missing";
constexpr char kInCopy[] =
    "repaired in a scratch copy only: the root is unchanged";

// stderr of a command that said these notices, each after "trellane: COMMAND: ".
std::vector<std::string> Said(const std::string& command, const std::vector<std::string>& notices) {
  std::vector<std::string> lines;
  for (const std::string& notice : notices)
    lines.push_back("trellane: " + command + ": " + notice);
  return lines;
}

constexpr char kGreenP[] = "\033[32mP\033[0m";
constexpr char kEscape[] = "\033[";
const std::string kTooLong(4080, 'r');

const ToolCase kCases[] = {
    // show
    {"Show", RootBefore::kSound, {"show"}, 0, Out::kExact, kSoundShow, {}},
    {"ShowJson", RootBefore::kSound, {"show", "--json"}, 0, Out::kJson,
     R"({"test_nv": {"text": ")" + kSoundRecord + R"(", "length": 270, "results": )" +
         ResultsJson(kSoundRecord) +
         R"(}, "history": {"text": "12P13F", "entries": ["12P", "13F"], "used": 2, "capacity": 60},
         "fdata": {"text": "N0NN", "flags": {"1": "N", "2": "0", "3": "N", "4": "N"}},
         "mps_code": "XAA", "messages": [], "notices": []})",
     {}},
    // A repair: said once in the tool's words, the messages in the JSON alone;
    // the answer is the record after the rebuild, what was found kept beside it.
    {"ShowJsonOfAShortTestNv", RootBefore::kShortTestNv, {"--json", "show"}, 0, Out::kJson,
     R"({"test_nv": {"text": ")" + kSoundRecord + R"(", "length": 270, "results": )" +
         ResultsJson(kSoundRecord) + R"(}, "found": {"length": 99, "text": ")" +
         kSoundRecord.substr(0, 99) + R"("}, "messages": )" +
         MessagesJson(LengthRecovery(99, kSoundRecord)) +
         R"(, "notices": [")" + kRebuilt + R"(", ")" + kInCopy + R"("]})",
     {}},
    {"ShowOfAShortTestNv", RootBefore::kShortTestNv, {"show"}, 0, Out::kContains,
     "Test NV: 270 of 270 characters\n", Said("show", {kRebuilt, kInCopy})},
    {"ShowOfAShortTestNvQuiet", RootBefore::kShortTestNv, {"-q", "show"}, 0, Out::kContains,
     "  31 N  32 N  33 N  34 N  35 N", {}},
    {"GetOfAShortTestNvJson", RootBefore::kShortTestNv, {"--json", "get", "40"}, 0, Out::kJson,
     R"({"item": 40, "result": "N", "found": {"length": 99, "result": ""}, "notices": [")" +
         std::string(kRebuilt) + R"(", ")" + kInCopy + R"("]})",
     {}},
    {"ShowOfASoundTestNvJsonFoundNothing", RootBefore::kSound, {"--json", "show"}, 0, Out::kLacks,
     "\"found\"", {}},
    {"ShowOnAFreshRootRestoresEveryFile", RootBefore::kFresh, {"show"}, 0, Out::kContains,
     "Results: 90 N\n",
     {"trellane: show: restored /efs/FactoryApp/test_nv, which was missing",
      "trellane: show: restored /efs/FactoryApp/hist_nv, which was missing",
      "trellane: show: restored /efs/FactoryApp/fdata, which was missing",
      "trellane: show: restored /efs/imei/mps_code.dat, which was missing",
      "trellane: show: no sales code in /system/csc/sales_code.dat: the MPS code is restored "
      "empty",
      "trellane: show: cannot open /efs/imei/mps_code.dat for writing",
      std::string("trellane: show: ") + kInCopy}},
    {"ShowEscapesTheMpsCode", RootBefore::kControlMpsCode, {"show"}, 0, Out::kContains,
     "MPS code: \\x1b[2\n", {}},
    // -v: the library's messages once each, by name; -vv: as liblog prints them, both buffers.
    {"ShowVerbose", RootBefore::kShortTestNv, {"-v", "show"}, 0, Out::kContains, "Results: ",
     Then(VerboseLines(LengthRecovery(99, kSoundRecord)), Said("show", {kRebuilt, kInCopy}))},
    {"ShowVeryVerbose", RootBefore::kShortTestNv, {"-vv", "show"}, 0, Out::kContains, "Results: ",
     Then(Lines(LengthRecovery(99, kSoundRecord)), Said("show", {kRebuilt, kInCopy}))},
    // Reading commands read a copy: the repairs are said, the root keeps its
    // bytes, modes, owners and times (checked for every reading row). history,
    // fdata and log-level repair nothing here: their rows below stand for them.
    {"ShowRepairsOnlyACopy", RootBefore::kShortWithoutMpsCode, {"show"}, 0, Out::kContains,
     "Results: 1 P, 1 F, 88 N\n", Said("show", {kRebuilt, kMpsRestored, kInCopy})},
    {"GetRepairsOnlyACopy", RootBefore::kShortWithoutMpsCode, {"get", "12"}, 0, Out::kExact, "P\n",
     Said("get", {kRebuilt, kInCopy})},
    {"ReadRestoresOnlyACopy", RootBefore::kShortWithoutMpsCode, {"read", kMpsCode}, 0, Out::kExact,
     "XBB\n", Said("read", {kMpsRestored, kInCopy})},
    {"ReadOfTheTestNvRepairsOnlyACopy", RootBefore::kShortWithoutMpsCode, {"read", kTestNv}, 0,
     Out::kExact, kSoundRecord + "\n", Said("read", {kRebuilt, kInCopy})},
    {"ReadBeyondTheNvFiles", RootBefore::kShortWithoutMpsCode, {"read", "/system/csc/../csc/sales_code.dat"}, 0,
     Out::kExact, "XBB\\x0a\n", {}},
    {"ShowJsonSaysTheCopyWasRepaired", RootBefore::kShortWithoutMpsCode, {"--json", "show"}, 0,
     Out::kJson, R"({"mps_code": "XBB", "notices": [")" + std::string(kRebuilt) + R"(", ")" +
         kMpsRestored + R"(", ")" + kInCopy + R"("]})",
     {}},
    // The copy follows no link, as the report's does not, and says so in
    // the report's words; nothing is restored over it, and nothing read through it.
    {"ShowThroughALinkedFactoryDirectory", RootBefore::kLinkedFactoryDir, {"show"}, 1,
     Out::kContains, "History NV: 0 of 60 entries used\n",
     Said("show", {"/efs/FactoryApp: a symbolic link to ../../../../factory, not followed"})},
    {"ShowOfATestNvLinkedOutOfTheRoot", RootBefore::kTestNvLinkedOut, {"show"}, 1, Out::kContains,
     "Test NV: 0 of 270 characters\n",
     Said("show", {"/efs/FactoryApp/test_nv: a symbolic link to /etc/passwd, not followed"})},
    // A hard-linked file may be any file of the host's: never copied, never printed.
    {"ReadOfAHardLinkedFile", RootBefore::kHardLinkedTestNv, {"read", kTestNv}, 1, Out::kExact, "",
     Said("read", {"/efs/FactoryApp/test_nv: a hard link (2 names for one file), not copied",
                   "/efs/FactoryApp/test_nv does not read"})},
    {"ShowOfAHardLinkedTestNv", RootBefore::kHardLinkedTestNv, {"show"}, 1, Out::kContains,
     "Test NV: 0 of 270 characters\n",
     Said("show", {"/efs/FactoryApp/test_nv: a hard link (2 names for one file), not copied"})},
    {"GetOfAHardLinkedTestNvJson", RootBefore::kHardLinkedTestNv, {"--json", "get", "1"}, 1,
     Out::kJson, R"({"result": "", "error": "/efs/FactoryApp/test_nv: a hard link (2 names for one file), not copied"})",
     {"trellane: get: /efs/FactoryApp/test_nv: a hard link (2 names for one file), not copied"}},
    // What the device cannot read is not restored, in the copy either.
    {"ShowOfATestNvThatIsADirectoryRestoresNothing", RootBefore::kDirectoryWithoutMpsCode, {"show"}, 1,
     Out::kContains, "Test NV: 0 of 270 characters\n",
     Said("show", {kMpsRestored, kInCopy, "cannot read /efs/FactoryApp/test_nv: Is a directory"})},
    {"ShowOfATestNvThatIsALinkLoopRestoresNothing", RootBefore::kLoopWithoutMpsCode, {"show"}, 1,
     Out::kContains, "Test NV: 0 of 270 characters\n",
     Said("show", {kMpsRestored, kInCopy,
                   "/efs/FactoryApp/test_nv: a symbolic link to test_nv, not followed"})},
    {"GetOfATestNvThatIsAFifo", RootBefore::kFifoTestNv, {"get", "12"}, 1, Out::kExact, "\n",
     Said("get", {"cannot read /efs/FactoryApp/test_nv: a FIFO"})},
    {"FdataBesideATestNvThatIsAFifo", RootBefore::kFifoTestNv, {"fdata", "get", "2"}, 0, Out::kExact,
     "0\n", {}},
    {"ReadOfAFifo", RootBefore::kFifoTestNv, {"read", kTestNv}, 1, Out::kExact, "",
     Said("read", {"cannot read /efs/FactoryApp/test_nv: a FIFO",
                   "/efs/FactoryApp/test_nv does not read"})},
    // A copy that cannot be written is no copy: the command fails, reading nothing.
    {"ShowWhoseCopyCannotBeWritten", RootBefore::kSound, {"show"}, 1, Out::kExact, "",
     Said("show", {"cannot copy the device root to read it: cannot copy /efs/FactoryApp/test_nv: "
                   "Input/output error"}),
     {}, false, std::nullopt,
     {"ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
      "trace=/^ftruncate(64)?$", "-e", "inject=/^ftruncate(64)?$:error=EIO:when=1"}},
    // The copy is never made inside the evidence: its times would change.
    {"ShowWithTheScratchDirectoryInsideTheRoot", RootBefore::kSound, {"show"}, 2, Out::kExact, "",
     Refused("show", "the scratch directory @ROOT@/efs/FactoryApp is inside the device root "
                     "@ROOT@: the copy would change the evidence; set TMPDIR to a directory "
                     "outside it"),
     {"TMPDIR=@ROOT@/efs/FactoryApp"}},
    {"ReportWithTheScratchDirectoryInsideTheRoot", RootBefore::kSound, {"report", "@ROOT@"}, 1,
     Out::kContains,
     "@ROOT@: unusable: the scratch directory @ROOT@/efs/FactoryApp is inside the device root "
     "@ROOT@: the copy would change the evidence; set TMPDIR to a directory outside it\n",
     {"trellane: report: @ROOT@: cannot be read: the scratch directory @ROOT@/efs/FactoryApp is "
      "inside the device root @ROOT@: the copy would change the evidence; set TMPDIR to a "
      "directory outside it",
      "trellane: report: 1 of 1 roots could not be read"},
     {"TMPDIR=@ROOT@/efs/FactoryApp"}},
    // A root without efs/ is no device: refused, and only init makes one.
    {"ShowOfARootWithoutEfs", RootBefore::kNoEfs, {"show"}, 2, Out::kExact, "",
     Refused("show", "TRELLANE_SYSROOT: @ROOT@: no efs/ inside; run 'trellane init' to make a "
                     "device root there")},
    {"RecordOnARootWithoutEfs", RootBefore::kNoEfs, {"--root", "@ROOT@", "record", "14", "P"}, 2,
     Out::kExact, "",
     Refused("record", "--root: @ROOT@: no efs/ inside; run 'trellane init' to make a device "
                       "root there")},
    {"InitMakesANewRoot", RootBefore::kNoEfs, {"-q", "init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read, the Test NV whole\n",
     {"trellane: made the device root @ROOT@"}, {}, false,
     std::make_pair("@ROOT@/efs/FactoryApp/test_nv", RecordWith({}))},
    // colour
    {"NoColourOnAFile", RootBefore::kSound, {"show"}, 0, Out::kLacks, kEscape, {}},
    {"ColourAlways", RootBefore::kSound, {"show", "--color=always"}, 0, Out::kContains, kGreenP, {}},
    {"ColourOnATerminal", RootBefore::kSound, {"show"}, 0, Out::kContains, kGreenP, {},
     {"TERM=xterm"}, true},
    {"NoColourOnADumbTerminal", RootBefore::kSound, {"show"}, 0, Out::kLacks, kEscape, {},
     {"TERM=dumb"}, true},
    {"NoColourWithNoColor", RootBefore::kSound, {"show"}, 0, Out::kLacks, kEscape, {},
     {"NO_COLOR=1"}, true},
    {"ColourNever", RootBefore::kSound, {"show", "--color=never"}, 0, Out::kLacks, kEscape, {}, {},
     true},
    {"ColourAlwaysOverNoColor", RootBefore::kSound, {"--color=always", "show"}, 0, Out::kContains,
     kGreenP, {}, {"NO_COLOR=1"}},
    {"BadColour", RootBefore::kSound, {"show", "--color=sometimes"}, 2, Out::kExact, "",
     Refused("", "--color must be never, always or auto, not 'sometimes'")},
    // reads that fail: no answer, exit 1 with the library's reason
    {"ShowOfATestNvThatIsADirectory", RootBefore::kTestNvIsADirectory, {"show"}, 1, Out::kContains,
     "History NV: 2 of 60",
     {"trellane: show: cannot read /efs/FactoryApp/test_nv: Is a directory"}},
    {"GetOfATestNvThatIsADirectory", RootBefore::kTestNvIsADirectory, {"get", "12"}, 1, Out::kExact,
     "\n", {"trellane: get: cannot read /efs/FactoryApp/test_nv: Is a directory"}},
    {"GetOfATestNvThatIsADirectoryJson", RootBefore::kTestNvIsADirectory, {"--json", "get", "12"}, 1,
     Out::kJson,
     R"({"result": "", "error": "cannot read /efs/FactoryApp/test_nv: Is a directory"})",
     {"trellane: get: cannot read /efs/FactoryApp/test_nv: Is a directory"}},
    {"HistoryThatIsALinkLoop", RootBefore::kHistoryLinkLoop, {"history"}, 1, Out::kExact,
     "History NV: 0 of 60 entries used\n",
     {"trellane: history: /efs/FactoryApp/hist_nv: a symbolic link to hist_nv, not followed"}},
    {"FdataWhoseReadFails", RootBefore::kSound, {"fdata"}, 1, Out::kExact,
     "Fdata:  1 -  2 -  3 -  4 -\n",
     {"trellane: fdata: cannot read /efs/FactoryApp/fdata: Input/output error"}, {}, false,
     std::nullopt, Injecting("read", "error=EIO", kFdataPath)},
    {"FdataGetWhoseReadFails", RootBefore::kSound, {"fdata", "get", "2"}, 1, Out::kExact, "\n",
     {"trellane: fdata get: cannot read /efs/FactoryApp/fdata: Input/output error"}, {}, false,
     std::nullopt, Injecting("read", "error=EIO", kFdataPath)},
    // get
    {"Get", RootBefore::kSound, {"get", "12"}, 0, Out::kExact, "P\n", {}},
    {"GetJson", RootBefore::kSound, {"get", "13", "--json"}, 0, Out::kJson,
     R"({"item": 13, "result": "F", "messages": [], "notices": []})", {}},
    // Past the end of the record found: answered from the rebuilt record.
    {"GetPastAShortRecord", RootBefore::kShortTestNv, {"-q", "get", "40"}, 0, Out::kExact, "N\n", {}},
    // The Fdata completed with its defaults is a repair, said.
    {"FdataOfAShortFdata", RootBefore::kShortFdata, {"fdata"}, 0, Out::kExact,
     "Fdata:  1 Y  2 0  3 N  4 N\n",
     Said("fdata", {"the Fdata held 1 of 4 flags: completed with its defaults", kInCopy})},
    {"GetItem0", RootBefore::kSound, {"get", "0"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be from 1 to 90, not 0")},
    {"GetItem91", RootBefore::kSound, {"get", "91"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be from 1 to 90, not 91")},
    {"GetItemNotANumber", RootBefore::kSound, {"get", "1x"}, 2, Out::kExact, "",
     Refused("get", "ITEM must be a whole number from 1 to 90, not '1x'")},
    // More on stderr than a pipe holds, before anything on stdout.
    {"GetItemOfAHundredThousandCharacters", RootBefore::kSound, {"get", std::string(100000, '7')}, 2,
     Out::kExact, "",
     Refused("get", "ITEM must be from 1 to 90, not " + std::string(100000, '7'))},
    {"GetWithoutItem", RootBefore::kSound, {"get"}, 2, Out::kExact, "",
     Refused("get", "missing arguments; usage: trellane get [OPTIONS] ITEM")},
    {"GetTwoItems", RootBefore::kSound, {"get", "1", "2"}, 2, Out::kExact, "",
     Refused("get", "unexpected argument '2'; usage: trellane get [OPTIONS] ITEM")},
    // record
    {"Record", RootBefore::kSound, {"record", "14", "p"}, 0, Out::kExact, "item 14: P\n", {}, {},
     false,
     std::make_pair("@ROOT@/efs/FactoryApp/test_nv", RecordWith({{12, 'P'}, {13, 'F'}, {14, 'P'}}))},
    {"RecordVerbose", RootBefore::kSound, {"-v", "record", "14", "p"}, 0, Out::kExact,
     "item 14: P\n", VerboseLines({kTemp14})},
    {"RecordVeryVerbose", RootBefore::kSound, {"-vv", "record", "14", "p"}, 0, Out::kExact,
     "item 14: P\n", Lines({kTemp14})},
    {"RecordJson", RootBefore::kSound, {"record", "--json", "14", "p"}, 0, Out::kJson,
     R"({"item": 14, "result": "P", "stored": "P", "messages": )" + MessagesJson({kTemp14}) +
         "}",
     {}},
    // Bytes the library logs reach a terminal escaped, a file as they are.
    {"VeryVerboseEscapesOnATerminal", RootBefore::kSound,
     {"-vv", "record", "14", "--raw", "\x1b[2J"}, 0, Out::kContains, " temp : 14\\x1b\n", {}, {},
     true, std::nullopt, Redirected("2>&1")},
    {"VeryVerboseIsRawToAFile", RootBefore::kSound, {"-vv", "record", "14", "--raw", "\x1b[2J"}, 0,
     Out::kExact, "item 14: \\x1b\n", Lines({Temp("14\x1b")})},
    {"RecordVeryVerboseJson", RootBefore::kSound, {"-vv", "--json", "record", "14", "F"}, 0,
     Out::kJson, R"({"stored": "F"})", {}},
    // The in-place write finds no Test NV; the read back restores it with the History NV replayed.
    {"RecordOnAFreshRoot", RootBefore::kFresh, {"record", "14", "P"}, 0, Out::kExact, "item 14: P\n",
     {"trellane: record: restored /efs/FactoryApp/hist_nv, which was missing",
      "trellane: record: cannot open /efs/FactoryApp/test_nv: No such file or directory",
      "trellane: record: restored /efs/FactoryApp/test_nv, which was missing"}},
    {"RecordThatDoesNotReadBack", RootBefore::kEfsIsAFile, {"-q", "record", "14", "P"}, 1,
     Out::kExact, "item 14: \n", {"trellane: record: item 14 reads back as nothing, not 'P'"}},
    // Not a file to write: refused before any call.
    {"RecordOnATestNvThatIsADirectory", RootBefore::kTestNvIsADirectory, {"record", "14", "P"}, 1,
     Out::kExact, "",
     {"trellane: record: efs/FactoryApp/test_nv is a directory; nothing was written"}},
    // The read-back rebuilt the short record from the History NV, which the
    // record's entry never reached: the root holds 26N, which the read-back
    // answered from the text it found before the rebuild.
    {"RecordLostToARebuild", RootBefore::kShortTestNvUnwritableHistory,
     {"--json", "record", "26", "F"}, 1, Out::kJson,
     R"({"item": 26, "result": "F", "stored": "N", "error": "item 26 does not read back as )"
     R"(recorded: the Test NV was rebuilt from a History NV that could not be written"})",
     {"trellane: record: item 26 does not read back as recorded: the Test NV was rebuilt from a "
      "History NV that could not be written"},
     {}, false, std::make_pair("@ROOT@/efs/FactoryApp/test_nv", RecordWith({}))},
    // Rebuilt with the entry in the History NV: the record stands.
    {"RecordThroughARebuild", RootBefore::kShortTestNv, {"record", "26", "F"}, 0, Out::kExact,
     "item 26: F\n", Said("record", {"the Test NV was 99 characters long, not 270: rebuilding it "
                                      "from the History NV"}),
     {}, false,
     std::make_pair("@ROOT@/efs/FactoryApp/test_nv",
                    RecordWith({{12, 'P'}, {13, 'F'}, {26, 'F'}}))},
    {"RecordNegativeItem", RootBefore::kSound, {"record", "-1", "P"}, 2, Out::kExact, "",
     Refused("record", "ITEM must be from 1 to 90, not -1")},
    {"RecordResetItem", RootBefore::kSound, {"record", "98", "P"}, 2, Out::kExact, "",
     Refused("record", "ITEM must be from 1 to 90, not 98")},
    {"RecordTwoCharacters", RootBefore::kSound, {"record", "14", "NG"}, 2, Out::kExact, "",
     Refused("record", "RESULT must be one of P, F or N (either case), not 'NG'; --raw TEXT "
                       "records any text")},
    {"RecordAnotherCharacter", RootBefore::kSound, {"record", "14", "\xc3\xa9"}, 2, Out::kExact, "",
     Refused("record", "RESULT must be one of P, F or N (either case), not '\\xc3\\xa9'; --raw "
                       "TEXT records any text")},
    {"RecordEmptyResult", RootBefore::kSound, {"record", "14", ""}, 2, Out::kExact, "",
     Refused("record", "RESULT must be one of P, F or N (either case), not ''; --raw TEXT "
                       "records any text")},
    {"RecordRaw", RootBefore::kSound, {"record", "14", "--raw", "ok"}, 0, Out::kExact, "item 14: O\n",
     {}},
    {"RecordRawEmpty", RootBefore::kSound, {"-q", "record", "14", "--raw="}, 1, Out::kExact,
     "item 14: N\n", {"trellane: record: item 14 reads back as 'N', not a result"}},
    {"RecordRawAndResult", RootBefore::kSound, {"record", "14", "P", "--raw", "F"}, 2, Out::kExact, "",
     Refused("record", "RESULT and --raw TEXT: give one of them")},
    {"RecordWithoutResult", RootBefore::kSound, {"record", "14"}, 2, Out::kExact, "",
     Refused("record", "missing arguments; usage: trellane record [OPTIONS] ITEM RESULT")},
    // reset, set-all, recover, init
    {"Reset", RootBefore::kSound, {"-q", "reset", "99"}, 0, Out::kExact,
     "Test NV reset to N after item 6\n", {}},
    {"ResetOther", RootBefore::kSound, {"reset", "97"}, 2, Out::kExact, "",
     Refused("reset", "ITEM must be 98 (keep items 1 to 3) or 99 (keep items 1 to 6), not '97'")},
    {"ResetHelpNamesItsArgument", RootBefore::kSound, {"reset", "--help"}, 0, Out::kContains,
     "Usage: trellane reset [OPTIONS] ITEM\n", {}},
    {"SetAll", RootBefore::kSound, {"set-all", "01P02P"}, 0, Out::kExact,
     "Test NV: 6 characters written\n", {}},
    {"SetAllJsonReturnsTheTestNv", RootBefore::kSound, {"--json", "set-all", "01F"}, 0, Out::kJson,
     R"({"test_nv": {"text": ")" + RecordWith({{1, 'F'}, {12, 'P'}, {13, 'F'}}) + R"("}})", {}},
    {"SetAllTooLong", RootBefore::kSound, {"set-all", std::string(271, 'P')}, 2, Out::kExact, "",
     Refused("set-all", "RECORD must be at most 270 characters, not 271")},
    {"SetAllWhereNothingCanBeMade", RootBefore::kEfsIsAFile, {"-q", "set-all", "01P"}, 1,
     Out::kExact, "", {"trellane: set-all: the Test NV does not read"}},
    {"Recover", RootBefore::kShortTestNv, {"recover"}, 0, Out::kExact,
     "Test NV rebuilt from the History NV\n", {}},
    {"RecoverWhereNothingCanBeMade", RootBefore::kEfsIsAFile, {"-q", "recover"}, 1, Out::kExact, "",
     {"trellane: recover: the Test NV does not read"}},
    {"InitOnAFreshRoot", RootBefore::kFresh, {"init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read, the Test NV whole\n",
     {"trellane: init: restored /efs/FactoryApp/hist_nv, which was missing",
      "trellane: init: restored /efs/FactoryApp/fdata, which was missing",
      "trellane: init: restored /efs/FactoryApp/test_nv, which was missing",
      "trellane: init: restored /efs/imei/mps_code.dat, which was missing",
      "trellane: init: no sales code in /system/csc/sales_code.dat: the MPS code is restored "
      "empty",
      "trellane: init: cannot open /efs/imei/mps_code.dat for writing"}},
    {"InitOnATestNvThatIsADirectory", RootBefore::kTestNvIsADirectory, {"init"}, 1, Out::kExact, "",
     {"trellane: init: efs/FactoryApp/test_nv is a directory; nothing was written"}},
    // The rebuild's write fails: the Test NV stays 3 characters long.
    {"InitAfterWhichTheTestNvIsShort", RootBefore::kTestNvOf3, {"-q", "init"}, 1, Out::kExact, "",
     {"trellane: init: the Test NV reads back 3 characters long, not 270"}, {}, false,
     std::make_pair("@ROOT@/efs/FactoryApp/test_nv", kSoundRecord.substr(0, 3)),
     Injecting("write", "error=ENOSPC", "@ROOT@/efs/FactoryApp/test_nv")},
    // Each notice of a failed write, said without -q in the tool's words.
    {"RecordWhoseInPlaceWriteFails", RootBefore::kSound, {"record", "14", "P"}, 1, Out::kExact,
     "item 14: N\n",
     {"trellane: record: cannot write /efs/FactoryApp/test_nv: No space left on device",
      "trellane: record: item 14 reads back as 'N', not 'P'"},
     {}, false, std::nullopt,
     Injecting("write", "error=ENOSPC", "@ROOT@/efs/FactoryApp/test_nv")},
    {"HistoryAppendWhoseWriteFails", RootBefore::kSound, {"history", "append", "14P"}, 1, Out::kExact,
     "",
     {"trellane: history append: cannot write /efs/FactoryApp/hist_nv",
      "trellane: history append: the History NV does not read back ending with '14P'"},
     {}, false, std::nullopt,
     Injecting("write", "error=ENOSPC", "@ROOT@/efs/FactoryApp/hist_nv")},
    {"FdataSetWhoseSyncFails", RootBefore::kSound, {"fdata", "set", "1", "Y"}, 0, Out::kExact,
     "flag 1: Y\n",
     {"trellane: fdata set: a write may not have reached storage: fsync: Input/output error"}, {},
     false, std::nullopt, Injecting("fsync", "error=EIO", "@ROOT@/efs/FactoryApp/fdata")},
    {"InitWhereNothingCanBeMade", RootBefore::kEfsIsAFile, {"-q", "init"}, 1, Out::kExact, "",
     {"trellane: init: the History NV still does not read"}},
    // history
    {"History", RootBefore::kSound, {"history"}, 0, Out::kExact,
     "History NV: 2 of 60 entries used, oldest first\n  12P 13F\n", {}},
    {"HistoryJson", RootBefore::kSound, {"history", "--json"}, 0, Out::kJson,
     R"({"text": "12P13F", "entries": ["12P", "13F"], "used": 2, "capacity": 60,
         "messages": []})",
     {}},
    {"HistoryAppend", RootBefore::kSound, {"history", "append", "15f"}, 0, Out::kExact,
     "History NV: 3 of 60 entries used, oldest first\n  12P 13F 15F\n", {}},
    {"HistoryAppendRaw", RootBefore::kSound, {"history", "append", "--raw", "12"}, 0, Out::kExact,
     "History NV: 2 of 60 entries used, oldest first\n  12P 13F\n"
     "  and 2 characters that make no entry: 12\n",
     {}},
    {"HistoryAppendEntryAndRaw", RootBefore::kSound, {"history", "append", "15F", "--raw", "1"}, 2,
     Out::kExact, "", Refused("history append", "ENTRY and --raw TEXT: give one of them")},
    {"HistoryAppendWithoutEntry", RootBefore::kSound, {"history", "append"}, 2, Out::kExact, "",
     Refused("history append",
             "missing arguments; usage: trellane history append [OPTIONS] ENTRY")},
    {"HistoryAppendJsonReturnsTheHistory", RootBefore::kSound, {"--json", "history", "append", "15F"},
     0, Out::kJson, R"({"history": {"entries": ["12P", "13F", "15F"]}})", {}},
    // Not one entry: it would put the window out of step.
    {"HistoryAppendOfTwoDigits", RootBefore::kSound, {"history", "append", "12"}, 2, Out::kExact, "",
     Refused("history append", "ENTRY must be an item's two digits, 01 to 99, and its result, "
                               "P, F or N (either case), not '12'; --raw TEXT appends any text")},
    {"HistoryAppendOfItem00", RootBefore::kSound, {"history", "append", "00P"}, 2, Out::kExact, "",
     Refused("history append", "ENTRY must be an item's two digits, 01 to 99, and its result, "
                               "P, F or N (either case), not '00P'; --raw TEXT appends any text")},
    {"HistoryAppendOfTwoEntries", RootBefore::kSound, {"history", "append", "12P13F"}, 2,
     Out::kExact, "",
     Refused("history append", "ENTRY must be an item's two digits, 01 to 99, and its result, "
                               "P, F or N (either case), not '12P13F'; --raw TEXT appends any "
                               "text")},
    {"HistoryAppendOfAnotherResult", RootBefore::kSound, {"history", "append", "12X"}, 2,
     Out::kExact, "",
     Refused("history append", "ENTRY must be an item's two digits, 01 to 99, and its result, "
                               "P, F or N (either case), not '12X'; --raw TEXT appends any "
                               "text")},
    {"HistoryAppendWhereNothingCanBeMade", RootBefore::kEfsIsAFile,
     {"-q", "history", "append", "15F"}, 1, Out::kExact, "",
     {"trellane: history append: the History NV does not read back ending with '15F'"}},
    {"HistoryClear", RootBefore::kSound, {"history", "clear"}, 0, Out::kExact,
     "History NV: 0 of 60 entries used\n", {}},
    {"HistoryWithAnUnknownWord", RootBefore::kSound, {"history", "show"}, 2, Out::kExact, "",
     Refused("history", "unknown subcommand 'show'; the subcommands of history are 'append' "
                        "and 'clear'")},
    // fdata
    {"Fdata", RootBefore::kSound, {"fdata"}, 0, Out::kExact, "Fdata:  1 N  2 0  3 N  4 N\n", {}},
    {"FdataJson", RootBefore::kSound, {"fdata", "--json"}, 0, Out::kJson,
     R"({"text": "N0NN", "flags": {"1": "N", "2": "0", "3": "N", "4": "N"}, "messages": []})",
     {}},
    {"FdataJsonOfAnyBytes", RootBefore::kBinaryFdata, {"fdata", "--json"}, 0, Out::kJson,
     R"({"text": "N\u00ff\u0001N", "flags": {"2": "\u00ff", "3": "\u0001"}})", {}},
    {"FdataOfAnyBytes", RootBefore::kBinaryFdata, {"fdata"}, 0, Out::kExact,
     "Fdata:  1 N  2 \\xff  3 \\x01  4 N\n", {}},
    {"FdataGet", RootBefore::kSound, {"fdata", "get", "2"}, 0, Out::kExact, "0\n", {}},
    {"FdataGetJson", RootBefore::kSound, {"fdata", "get", "4", "--json"}, 0, Out::kJson,
     R"({"index": 4, "flag": "N", "messages": []})", {}},
    {"FdataGetIndex5", RootBefore::kSound, {"fdata", "get", "5"}, 2, Out::kExact, "",
     Refused("fdata get", "N must be from 1 to 4, not 5")},
    {"FdataSet", RootBefore::kSound, {"fdata", "set", "2", "1"}, 0, Out::kExact, "flag 2: 1\n", {}},
    {"FdataSetJsonKeepsTheCase", RootBefore::kSound, {"--json", "fdata", "set", "3", "y"}, 0,
     Out::kJson, R"({"index": 3, "flag": "y", "stored": "y", "messages": []})", {}},
    {"FdataSetEmptyFlag", RootBefore::kSound, {"fdata", "set", "3", ""}, 2, Out::kExact, "",
     Refused("fdata set", "FLAG must not be empty")},
    {"FdataSetTwoCharacters", RootBefore::kSound, {"fdata", "set", "1", "AB"}, 2, Out::kExact, "",
     Refused("fdata set", "FLAG must be one character, not 'AB'; --raw TEXT hands any text to "
                          "the library")},
    {"FdataSetRaw", RootBefore::kSound, {"fdata", "set", "1", "--raw", "AB"}, 0, Out::kExact,
     "flag 1: A\n", {}, {}, false, std::make_pair(kFdataPath, "A0NN")},
    {"FdataSetWhereNothingCanBeMade", RootBefore::kEfsIsAFile, {"-q", "fdata", "set", "3", "Y"}, 1,
     Out::kExact, "flag 3: \n", {"trellane: fdata set: flag 3 reads back as nothing, not 'Y'"}},
    {"FdataSetAll", RootBefore::kSound, {"fdata", "set-all", "Y1"}, 0, Out::kExact,
     "Fdata:  1 Y  2 1  3 N  4 N\n", {}},
    {"FdataSetAllJsonReturnsTheFdata", RootBefore::kSound, {"--json", "fdata", "set-all", "Y1"}, 0,
     Out::kJson, R"({"fdata": {"text": "Y1NN"}})", {}},
    {"FdataSetAllTooLong", RootBefore::kSound, {"fdata", "set-all", "Y1NNX"}, 2, Out::kExact, "",
     Refused("fdata set-all", "TEXT must be at most 4 characters, not 5")},
    // read, write, log-level
    {"Read", RootBefore::kSound, {"read", "/efs/FactoryApp/fdata", "2"}, 0, Out::kExact, "N0\n", {}},
    {"ReadRelativeToTheRoot", RootBefore::kSound, {"read", "efs/imei/../FactoryApp/fdata", "4"}, 0,
     Out::kExact, "N0NN\n", {}},
    {"ReadJson", RootBefore::kSound, {"read", "--json", kMpsCode}, 0, Out::kJson,
     R"({"path": "/efs/imei/mps_code.dat", "text": "XAA", "length": 3, "messages": []})", {}},
    // A path the library keeps no default for is not restored, though the
    // library logs its restoration message for it: no repair to report.
    {"ReadMissing", RootBefore::kSound, {"read", "/efs/none"}, 1, Out::kExact, "",
     Said("read", {"/efs/none does not read"})},
    {"ReadNegativeBound", RootBefore::kSound, {"read", kFdata, "-1"}, 2, Out::kExact, "",
     Refused("read", "MAX must be from 0 to 1048576, not -1")},
    {"ReadEmptyPath", RootBefore::kSound, {"read", ""}, 2, Out::kExact, "",
     Refused("read", "PATH must not be empty")},
    {"Write", RootBefore::kSound, {"write", kMpsCode, "XBB"}, 0, Out::kExact,
     "/efs/imei/mps_code.dat: 3 characters written\n", {}, {}, false,
     std::make_pair("@ROOT@/efs/imei/mps_code.dat", "XBB")},
    {"WriteJsonReturnsTheText", RootBefore::kSound, {"--json", "write", kMpsCode, "XBB"}, 0,
     Out::kJson, R"({"path": "/efs/imei/mps_code.dat", "text": "XBB"})", {}},
    {"WriteIntoAMissingDirectory", RootBefore::kSound, {"write", "/efs/none/file", "X"}, 1,
     Out::kExact, "",
     {"trellane: write: cannot open /efs/none/file for writing",
      "trellane: write: /efs/none/file did not open for writing"}},
    {"LogLevel", RootBefore::kSound, {"log-level"}, 0, Out::kExact, "1\n", {}},
    {"LogLevelJson", RootBefore::kSound, {"log-level", "--json"}, 0, Out::kJson,
     R"({"level": 1, "messages": []})", {}},
    // the UART
    {"ErrorsToTheUart", RootBefore::kSound,
     {"--uart-level", "1", "--uart", "@ROOT@/uart", "record", "14", "P"}, 0, Out::kExact,
     "item 14: P\n", {}, {}, false, std::make_pair("@ROOT@/uart", kTemp14.text + "\r\n")},
    {"DebugToTheUart", RootBefore::kSound, {"-q", "--uart-level=2", "--uart=@ROOT@/uart", "read", "/efs/x"}, 1,
     Out::kExact, "", {"trellane: read: /efs/x does not read"}, {}, false,
     std::make_pair("@ROOT@/uart", Restoring("/efs/x").text + "\r\n")},
    {"VerboseLeavesTheUartAlone", RootBefore::kSound,
     {"-q", "-vv", "--json", "--uart", "@ROOT@/uart", "record", "14", "P"}, 0, Out::kJson,
     R"({"stored": "P"})", {}, {}, false, std::make_pair("@ROOT@/uart", "")},
    {"UartLevelWithoutUart", RootBefore::kSound, {"--uart-level", "1", "record", "14", "P"}, 2,
     Out::kExact, "", Refused("", "--uart-level needs --uart PATH")},
    {"UartLevelOutOfRange", RootBefore::kSound, {"--uart-level", "3", "log-level"}, 2, Out::kExact,
     "", Refused("", "--uart-level must be from 0 to 2, not 3")},
    {"UartThatDoesNotOpen", RootBefore::kSound, {"--uart", "@ROOT@/none/uart", "log-level"}, 2,
     Out::kExact, "",
     Refused("log-level", "--uart @ROOT@/none/uart: No such file or directory")},
    // the standard descriptors
    {"StdoutThatCannotBeWritten", RootBefore::kSound, {"show"}, 1, Out::kExact, "",
     {"trellane: show: cannot write to standard output: No space left on device"}, {}, false,
     std::nullopt, Redirected(">/dev/full")},
    {"HelpToAStdoutThatCannotBeWritten", RootBefore::kSound, {"--help"}, 1, Out::kExact, "",
     {"trellane: cannot write to standard output: No space left on device"}, {}, false,
     std::nullopt, Redirected(">/dev/full")},
    {"VersionToAStdoutThatCannotBeWritten", RootBefore::kSound, {"--version"}, 1, Out::kExact, "",
     {"trellane: cannot write to standard output: No space left on device"}, {}, false,
     std::nullopt, Redirected(">/dev/full")},
    // The answer is more than stdio's buffer: its first write fails, the
    // next ones succeed, and the error is still the first one's.
    {"StdoutWriteThatFailsOnce", RootBefore::kSound, {"--json", "write", "/efs/w", std::string(9000, 'w')},
     1, Out::kExact, "", {"trellane: write: cannot write to standard output: Input/output error"},
     {}, false, std::nullopt,
     Then(Injecting("write", "error=EIO:when=1", "@ROOT@/out"), Redirected(">@ROOT@/out"))},
    // Closed, stdout would be the first file the tool opens: the UART here.
    {"ClosedStdoutNeverReachesAFile", RootBefore::kSound,
     {"--uart", "@ROOT@/uart", "record", "14", "P"}, 0, Out::kExact, "", {}, {}, false,
     std::make_pair("@ROOT@/uart", ""), Redirected(">&-")},
    // the device root
    {"RootOption", RootBefore::kSound, {"--root", "@ROOT@", "get", "12"}, 0, Out::kExact, "P\n", {},
     {"TRELLANE_SYSROOT=/nonexistent"}},
    {"RootThatIsMissing", RootBefore::kSound, {"--root", "@ROOT@/none", "get", "12"}, 2, Out::kExact,
     "", Refused("get", "--root: @ROOT@/none: No such file or directory")},
    {"RootThatIsAFile", RootBefore::kSound, {"get", "12"}, 2, Out::kExact, "",
     Refused("get", "TRELLANE_SYSROOT: @ROOT@/efs/imei/mps_code.dat: not a directory"),
     {"TRELLANE_SYSROOT=@ROOT@/efs/imei/mps_code.dat"}},
    {"RootTooLong", RootBefore::kLongRoot, {"--root", "@LONGROOT@", "get", "12"}, 2, Out::kExact, "",
     Refused("get", "--root: @LONGROOT@: too long: the library's paths under it would not fit "
                    "in 4096 bytes")},
    {"DefaultRootIsMadeByInitAlone", RootBefore::kSound, {"log-level"}, 2, Out::kExact, "",
     Refused("log-level", "the default device root: @ROOT@/state/trellane/device: no efs/ "
                          "inside; run 'trellane init' to make a device root there"),
     {"TRELLANE_SYSROOT", "XDG_STATE_HOME=@ROOT@/state"}},
    {"DefaultRootHasAnExampleSalesCode", RootBefore::kSound, {"-q", "init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read, the Test NV whole\n",
     {"trellane: made the device root @ROOT@/state/trellane/device"},
     {"TRELLANE_SYSROOT", "XDG_STATE_HOME=@ROOT@/state"}, false,
     std::make_pair("@ROOT@/state/trellane/device/system/csc/sales_code.dat", "XAA\n")},
    {"InitCompletesAShortFdata", RootBefore::kShortFdata, {"init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read, the Test NV whole\n",
     {"trellane: init: the Fdata held 1 of 4 flags: completed with its defaults"}, {}, false,
     std::make_pair("@ROOT@/efs/FactoryApp/fdata", "Y0NN")},
    // init seeds the MPS code from the sales code, as the other files: no
    // later read restores it.
    {"InitSeedsTheMpsCode", RootBefore::kSound, {"-q", "init"}, 0, Out::kExact,
     "History NV, Fdata and Test NV read, the Test NV whole\n",
     {"trellane: made the device root @ROOT@/state/trellane/device"},
     {"TRELLANE_SYSROOT", "XDG_STATE_HOME=@ROOT@/state"}, false,
     std::make_pair("@ROOT@/state/trellane/device/efs/imei/mps_code.dat", "XAA")},
    // usage
    {"NoCommand", RootBefore::kSound, {}, 2, Out::kExact, "", Refused("", "no command given")},
    {"UnknownCommand", RootBefore::kSound, {"list"}, 2, Out::kExact, "",
     Refused("", "unknown command 'list'")},
    {"MisspelledCommand", RootBefore::kSound, {"shwo"}, 2, Out::kExact, "",
     Refused("", "unknown command 'shwo'; did you mean 'show'?")},
    {"CommandByItsStart", RootBefore::kSound, {"re", "12"}, 2, Out::kExact, "",
     Refused("", "unknown command 're'; did you mean 'record', 'reset', 'recover', 'read' or "
                 "'report'?")},
    {"UnknownOption", RootBefore::kSound, {"show", "--all"}, 2, Out::kExact, "",
     Refused("", "unknown option '--all'")},
    {"OptionWithoutItsValue", RootBefore::kSound, {"show", "--uart"}, 2, Out::kExact, "",
     Refused("", "--uart needs a value")},
    {"OptionWithAValueItTakesNone", RootBefore::kSound, {"show", "--json=1"}, 2, Out::kExact, "",
     Refused("", "unknown option '--json=1'")},
    {"ColourTakesItsValueOnlyAfterEquals", RootBefore::kSound, {"--color", "never", "show"}, 2,
     Out::kExact, "", Refused("", "unknown command 'never'")},
    {"OptionOfAnotherCommand", RootBefore::kSound, {"get", "12", "--raw", "P"}, 2, Out::kExact, "",
     Refused("get", "--raw is an option of 'trellane record', 'trellane history append' and "
                    "'trellane fdata set'")},
    {"Help", RootBefore::kSound, {"--help"}, 0, Out::kContains,
     "Usage: trellane [OPTIONS] COMMAND [ARGUMENTS]\n", {}},
    {"HelpOfAWritingCommand", RootBefore::kSound, {"record", "--help"}, 0, Out::kContains,
     "The library takes no locks: run while the factory daemon is recording, a\n"
     "writing command can lose a result.\n\n"
     "Options: those of trellane (see trellane --help), --json among them.\n\n"
     "Example:\n  trellane record 12 P\n",
     {}},
    {"HelpOfAReadingCommand", RootBefore::kSound, {"fdata", "get", "--help"}, 0, Out::kLacks,
     "takes no locks", {}},
    {"HelpCommand", RootBefore::kSound, {"help", "fdata", "get"}, 0, Out::kContains,
     "Usage: trellane fdata get [OPTIONS] N\n", {}},
    {"HelpOfHistoryListsItsSubcommands", RootBefore::kSound, {"help", "history"}, 0, Out::kContains,
     "\nSubcommands (trellane history SUBCOMMAND --help tells more):\n"
     "  append                append an entry to the History NV (AppendHistory)\n"
     "  clear                 empty the History NV (DelHistNv)\n",
     {}},
    {"HelpOfFdataListsItsSubcommands", RootBefore::kSound, {"fdata", "--help"}, 0, Out::kContains,
     "  get                   one Fdata flag (GetFdata)\n"
     "  set                   set one Fdata flag (SetFdata)\n"
     "  set-all               write the Fdata flags (SetFullFdata)\n",
     {}},
    {"HelpOfAnUnknownCommand", RootBefore::kSound, {"help", "histroy"}, 2, Out::kExact, "",
     {"trellane: help: unknown command 'histroy'; did you mean 'history'?",
      "Try 'trellane --help'."}},
    {"Version", RootBefore::kSound, {"--version"}, 0, Out::kExact, "trellane " TRELLANE_VERSION "\n",
     {}},
};

std::string Replace(std::string text, const std::string& name, const std::string& value) {
  for (size_t at; (at = text.find(name)) != std::string::npos;)
    text.replace(at, name.size(), value);
  return text;
}

// The state each ground names; kLongRoot's directories are the fixture's.
DeviceState StateOf(RootBefore ground) {
  const std::string short_record = kSoundRecord.substr(0, 99);
  DeviceState sound = DeviceState::Empty();
  sound.File(kFdata, "N0NN")
      .File(kHistNv, kSoundHistory)
      .File(kMpsCode, "XAA")
      .File(kTestNv, kSoundRecord);
  DeviceState evidence = DeviceState::Empty();
  evidence.File(kHistNv, kSoundHistory)
      .File(kFdata, "N0NN")
      .File(kSalesCode, "XBB\n")
      .Dir("/efs/imei")
      .File(kTestNv, short_record);
  switch (ground) {
    case RootBefore::kFresh:
    case RootBefore::kLongRoot:
      return DeviceState::Empty();
    case RootBefore::kSound:
      return sound;
    case RootBefore::kShortTestNv:
      return sound.Cut(kTestNv, 99);
    case RootBefore::kEfsIsAFile:
      return DeviceState::Empty().File("/efs", "x");
    case RootBefore::kTestNvIsADirectory:
      return sound.Dir(kTestNv);
    case RootBefore::kBinaryFdata:
      return sound.File(kFdata, "N\xff\x01N");
    case RootBefore::kControlMpsCode:
      return sound.File(kMpsCode, "\x1b[2J");
    case RootBefore::kHistoryLinkLoop:
      return sound.Link(kHistNv, "hist_nv");
    case RootBefore::kTestNvOf3:
      return sound.Cut(kTestNv, 3);
    case RootBefore::kShortWithoutMpsCode:
      return evidence;
    case RootBefore::kDirectoryWithoutMpsCode:
      return evidence.Dir(kTestNv);
    case RootBefore::kLoopWithoutMpsCode:
      return evidence.Link(kTestNv, "test_nv");
    case RootBefore::kFifoTestNv:
      return sound.Fifo(kTestNv);
    case RootBefore::kLinkedFactoryDir:
      return DeviceState::Empty()
          .File("/factory/test_nv", short_record)
          .File("/factory/hist_nv", kSoundHistory)
          .File("/factory/fdata", "N0NN")
          .File(kMpsCode, "XAA")
          .Link(kFactoryDir, "../../../../factory");
    case RootBefore::kNoEfs:
      return DeviceState::Empty().Gone("/efs");
    case RootBefore::kShortTestNvUnwritableHistory:
      return sound.Cut(kTestNv, 90).Link(kHistNv, "/efs/none/hist_nv");
    case RootBefore::kTestNvLinkedOut:
      return sound.Link(kTestNv, "/etc/passwd");
    case RootBefore::kShortFdata:
      return sound.File(kFdata, "Y");
    case RootBefore::kHardLinkedTestNv:
      return sound.File("/secret", kSecret).Without(kTestNv);
  }
  return DeviceState::Empty();
}

class ToolTest : public TrellaneTest, public ::testing::WithParamInterface<ToolCase> {
 protected:
  // A directory under the root whose path is 4075 characters long: the
  // library's paths under it would not fit.
  std::string LongRoot() const {
    std::string path = root_.host_dir();
    while (path.size() < kLongRoot)
      path += "/" + std::string(std::min<size_t>(200, kLongRoot - path.size() - 1), 'd');
    return path;
  }

  std::string Substitute(const std::string& text) const {
    return Replace(Replace(text, "@LONGROOT@", LongRoot()), "@ROOT@", root_.host_dir());
  }

  void Prepare(RootBefore ground) const {
    if (ground == RootBefore::kLongRoot) {
      const std::string path = LongRoot();
      for (size_t slash = root_.host_dir().size() + 1; slash != std::string::npos;
           slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << strerror(errno);
      return;
    }
    StateOf(ground).Lay(root_);
    if (ground == RootBefore::kHardLinkedTestNv) {
      ASSERT_EQ(link((root_.host_dir() + "/secret").c_str(), (root_.host_dir() + kTestNv).c_str()),
                0)
          << strerror(errno);
    }
  }

  // The tool's command line: env applies the case's environment, then the
  // wrapper (found on $PATH) runs the tool.
  std::vector<std::string> CommandLine(const ToolCase& c) const {
    std::vector<std::string> argv = {"/usr/bin/env"};
    for (const std::string& assignment : c.env) {
      const std::string value = Substitute(assignment);
      if (value.find('=') == std::string::npos)
        argv.insert(argv.end(), {"-u", value});
      else
        argv.push_back(value);
    }
    for (const std::string& arg : c.wrapper)
      argv.push_back(Substitute(arg));
    argv.push_back(TRELLANE_TOOL);
    for (const std::string& arg : c.args)
      argv.push_back(Substitute(arg));
    return argv;
  }

  // stdout on a terminal for the cases that ask for one, read as the tool writes.
  ProgramRun RunTool(const ToolCase& c) const {
    return RunProgram(CommandLine(c), "", c.terminal ? Output::kTerminal : Output::kFile);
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

// Whether the case runs a command that only reads the device.
bool OnlyReads(const ToolCase& c) {
  const std::vector<std::string> valued = {"--root", "--uart", "--uart-level", "--raw"};
  std::vector<std::string> words;
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (std::find(valued.begin(), valued.end(), c.args[i]) != valued.end())
      ++i;
    else if (c.args[i].rfind('-', 0) != 0)
      words.push_back(c.args[i]);
  }
  const std::string first = words.empty() ? "" : words[0];
  const std::string second = words.size() > 1 ? words[1] : "";
  if (first == "history")
    return second != "append" && second != "clear";
  if (first == "fdata")
    return second != "set" && second != "set-all";
  return first == "show" || first == "get" || first == "read" || first == "log-level" ||
         first == "report";
}

// Every path under the root with its bytes, mode, owner and modification
// time; the UART file that --uart makes there left out.
std::map<std::string, std::string> Evidence(const DeviceRoot& root) {
  std::map<std::string, std::string> evidence = root.Snapshot(true);
  evidence.erase("/uart");
  for (auto& [path, held] : evidence) {
    const struct stat info = root.Stat(path);
    held += " modified " + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec);
  }
  return evidence;
}

TEST_P(ToolTest, PrintsAndExitsAsDocumented) {
  const ToolCase& c = GetParam();
  Prepare(c.ground);
  const auto before = root_.Snapshot();
  const auto evidence = Evidence(root_);
  const ProgramRun ran = RunTool(c);

  EXPECT_EQ(ran.status, c.status) << "stderr:\n" << ran.err;
  std::vector<std::string> expected_err;
  for (const std::string& line : c.err)
    expected_err.push_back(Substitute(line));
  EXPECT_EQ(StderrLines(ran.err), expected_err);
  const std::string out = c.terminal ? std::regex_replace(ran.out, std::regex("\r\n"), "\n")
                                     : ran.out;
  const std::string expected_out = Substitute(c.out);
  switch (c.match) {
    case Out::kExact:
      EXPECT_EQ(out, expected_out);
      break;
    case Out::kContains:
      EXPECT_NE(out.find(expected_out), std::string::npos) << Printable(out);
      break;
    case Out::kLacks:
      EXPECT_EQ(out.find(expected_out), std::string::npos) << Printable(out);
      break;
    case Out::kJson:
      ExpectCovers(Parse(expected_out), Parse(out), "");
      // Whatever the files hold, the JSON is plain ASCII, so valid UTF-8.
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char b) { return (b & 0x80) == 0; }))
          << Printable(out);
      break;
  }
  if (c.host_file) {
    const std::string path = Substitute(c.host_file->first);
    EXPECT_EQ(Printable(root_.Read(path.substr(root_.host_dir().size())).value_or("(missing)")),
              Printable(c.host_file->second));
  }
  // Refused before any call: the device root is as it was.
  if (c.status == 2) {
    EXPECT_EQ(root_.Snapshot(), before);
  }
  // A reading command reads a copy: the root is evidence, left as it was.
  if (OnlyReads(c)) {
    EXPECT_EQ(Evidence(root_), evidence);
  }
}

// Every help fits a terminal of 80 columns, in the shape the completion and
// the man page read: one "Usage:" line first; `help COMMAND` is COMMAND --help.
TEST(ToolHelpTest, EveryHelpFitsEightyColumns) {
  const char* const commands[] = {"show",          "get",           "record",    "reset",
                                  "set-all",       "recover",       "init",      "history",
                                  "history append", "history clear", "fdata",     "fdata get",
                                  "fdata set",     "fdata set-all", "read",      "write",
                                  "log-level",     "report"};
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (const std::string command : commands) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;)
      words.push_back(word);
    words.push_back("--help");
    helps.push_back(words);
  }
  for (const std::vector<std::string>& help : helps) {
    std::vector<std::string> argv = {TRELLANE_TOOL};
    argv.insert(argv.end(), help.begin(), help.end());
    const ProgramRun run = RunProgram(argv);
    ASSERT_EQ(run.status, 0) << argv.back() << ": " << run.err;
    EXPECT_EQ(run.out.rfind("Usage: trellane ", 0), 0u) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 80u) << help[0] << ": " << line;
    if (help.size() > 1) {
      argv.pop_back();
      argv.insert(argv.begin() + 1, "help");
      EXPECT_EQ(RunProgram(argv).out, run.out) << help[0];
    }
  }
}

// A reading command's copy is made in $TMPDIR and leaves nothing there: not
// after a run that answers, nor one that fails, nor one ended by SIGINT,
// SIGTERM, SIGHUP or SIGPIPE, which strace sends at the library's first open
// in the copy (openat2, which only the stand-in root calls), so that the copy
// is there.
class ToolCopyTest : public TrellaneTest {
 protected:
  ToolCopyTest() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tool-scratch-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    scratch_ = pattern;
  }
  ~ToolCopyTest() override { rmdir(scratch_.c_str()); }

  std::string scratch_;
};

TEST_F(ToolCopyTest, TheCopyIsRemovedOnEveryPath) {
  root_.Write(kTestNv, kSoundRecord.substr(0, 99));
  root_.Write(kHistNv, kSoundHistory);
  root_.MakeDir(kFdata);  // the fdata command fails on it
  const auto evidence = Evidence(root_);
  const std::vector<std::string> tool = {"/usr/bin/env", "TMPDIR=" + scratch_,
                                         "ASAN_OPTIONS=detect_leaks=0"};
  const auto run = [&](std::vector<std::string> prefix, const std::vector<std::string>& args) {
    prefix.insert(prefix.begin(), tool.begin(), tool.end());
    prefix.push_back(TRELLANE_TOOL);
    prefix.insert(prefix.end(), args.begin(), args.end());
    return RunChild([&prefix](int out_fd) {
      dup2(out_fd, STDOUT_FILENO);
      dup2(out_fd, STDERR_FILENO);
      std::vector<char*> pointers;
      for (const std::string& arg : prefix)
        pointers.push_back(const_cast<char*>(arg.c_str()));
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    });
  };
  const std::map<std::string, std::string> nothing;
  struct Ending {
    std::vector<std::string> args;
    int status;
  };
  for (const Ending& ending : {Ending{{"-q", "get", "12"}, 0}, Ending{{"fdata"}, 1}}) {
    const ChildOutput child = run({}, ending.args);
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == ending.status)
        << ending.args.back() << ": " << child.output;
    EXPECT_EQ(SnapshotOf(scratch_, false), nothing) << ending.args.back();
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    const ChildOutput child =
        run({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat2", "-e",
             std::string("inject=openat2:signal=") + sigabbrev_np(signal) + ":when=1"},
            {"-q", "show"});
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signal)
        << "wait status " << child.status << ": " << child.output;
    EXPECT_EQ(SnapshotOf(scratch_, false), nothing) << "the copy left behind";
  }
  EXPECT_EQ(Evidence(root_), evidence);
}

// A writing command writes only regular files of the root: with a device
// node, a FIFO, a socket or a file hard-linked from outside the root at one
// of the NV files, each writing command that reaches that file refuses, exit
// 1, naming it and what it is; one that does not reach it runs. Nothing
// outside the root changes (bytes, mode, owner), nor the node itself, and
// every run ends: timeout(1) kills a hang, which then fails on its status.
enum class Unwritable { kBlockDevice, kFifo, kSocket, kHardLink };

class ToolWriteTest : public TrellaneTest {
 protected:
  ToolWriteTest() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tool-outside-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    outside_ = pattern;
  }
  ~ToolWriteTest() override {
    if (!loop_.empty())
      RunProgram({"/usr/bin/env", "losetup", "-d", loop_});
    for (const auto& [path, held] : SnapshotOf(outside_, false))
      unlink((outside_ + path).c_str());
    rmdir(outside_.c_str());
  }

  // A loop device over a file outside the root, whose numbers a node in the
  // root takes: the host's disk stands there in a pulled root. Empty with
  // *why where losetup is not allowed.
  std::string AttachLoop(std::string* why) {
    const std::string image = outside_ + "/disk.img";
    {
      std::ofstream out(image, std::ios::binary);
      out << std::string(4096, 'D');
    }
    if (WhyNotUid0() != nullptr) {
      *why = std::string("losetup needs root: ") + WhyNotUid0();
      return "";
    }
    const ProgramRun attached = RunProgram({"/usr/bin/env", "losetup", "--show", "-f", image});
    if (attached.status != 0) {
      *why = "losetup is not allowed here: " + attached.err;
      return "";
    }
    loop_ = attached.out.substr(0, attached.out.find('\n'));
    // In a user namespace losetup may work while mknod is refused.
    struct stat loop;
    const std::string probe = outside_ + "/probe-node";
    if (stat(loop_.c_str(), &loop) != 0 ||
        mknod(probe.c_str(), S_IFBLK | 0600, loop.st_rdev) != 0) {
      *why = std::string("no block device node can be made here: ") + strerror(errno);
      return "";
    }
    unlink(probe.c_str());
    return loop_;
  }

  // Lays a sound root with `kind` at file.
  void Place(Unwritable kind, const std::string& file) const {
    root_.Empty();
    StateOf(RootBefore::kSound).Lay(root_);
    root_.Remove(file);
    const std::string host = root_.Host(file);
    switch (kind) {
      case Unwritable::kBlockDevice: {
        struct stat loop;
        ASSERT_EQ(stat(loop_.c_str(), &loop), 0) << loop_ << ": " << strerror(errno);
        ASSERT_EQ(mknod(host.c_str(), S_IFBLK | 0600, loop.st_rdev), 0) << strerror(errno);
        break;
      }
      case Unwritable::kFifo:
        ASSERT_EQ(mkfifo(host.c_str(), 0600), 0) << strerror(errno);
        break;
      case Unwritable::kSocket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(host.size(), sizeof(address.sun_path)) << host;
        memcpy(address.sun_path, host.c_str(), host.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
            << strerror(errno);
        close(fd);
        break;
      }
      case Unwritable::kHardLink: {
        const std::string secret = outside_ + "/secret";
        unlink(secret.c_str());
        {
          std::ofstream out(secret, std::ios::binary);
          out << "outside the root\n";
        }
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0) << strerror(errno);
        ASSERT_EQ(link(secret.c_str(), host.c_str()), 0) << strerror(errno);
        break;
      }
    }
  }

  // What must not change: everything outside the root, the node at file
  // (its type, numbers, mode and owner), and what the loop device holds.
  std::string Untouched(const std::string& file) const {
    std::string held;
    for (const auto& [path, bytes] : SnapshotOf(outside_, true))
      held += path + " " + bytes + "\n";
    const struct stat info = root_.Stat(file);
    held += file + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_rdev) + " " +
            std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + "\n";
    if (!loop_.empty()) {
      std::ifstream in(loop_, std::ios::binary);
      held += std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 4096);
    }
    return held;
  }

  void ExpectNeverWritten(Unwritable kind, const std::string& what) const {
    struct WritingCommand {
      std::vector<std::string> args;  // @FILE@ stands for the file at hand
      std::vector<std::string> reaches;
    };
    const WritingCommand commands[] = {
        {{"record", "14", "P"}, {kTestNv, kHistNv}},
        {{"reset", "98"}, {kTestNv, kHistNv}},
        {{"set-all", "01P"}, {kTestNv, kHistNv}},
        {{"recover"}, {kTestNv, kHistNv}},
        {{"init"}, {kTestNv, kHistNv, kFdata}},
        {{"history", "append", "15F"}, {kHistNv}},
        {{"history", "clear"}, {kHistNv}},
        {{"fdata", "set", "2", "1"}, {kFdata}},
        {{"fdata", "set-all", "Y1NN"}, {kFdata}},
        {{"write", "@FILE@", "X"}, {kTestNv, kHistNv, kFdata}},
    };
    for (const std::string file : {kTestNv, kHistNv, kFdata}) {
      for (const WritingCommand& command : commands) {
        std::vector<std::string> argv = {"/usr/bin/env", "timeout", "-k", "1", "5",
                                          TRELLANE_TOOL, "-q", "--root", root_.host_dir()};
        std::string name;
        for (const std::string& arg : command.args) {
          argv.push_back(arg == "@FILE@" ? file : arg);
          if (arg != "@FILE@" && (name.empty() || arg[0] >= 'a'))
            name += (name.empty() ? "" : " ") + arg;
        }
        SCOPED_TRACE(name + " with " + file + " " + what);
        Place(kind, file);
        const std::string before = Untouched(file);
        const ProgramRun ran = RunProgram(argv);
        const bool reaches = std::find(command.reaches.begin(), command.reaches.end(), file) !=
                             command.reaches.end();
        if (reaches) {
          EXPECT_EQ(ran.status, 1);
          EXPECT_EQ(ran.err, "trellane: " + name + ": " + file.substr(1) + " is " + what +
                                 "; nothing was written\n");
          EXPECT_EQ(ran.out, "");
        } else {
          EXPECT_EQ(ran.status, 0) << ran.err;
        }
        EXPECT_EQ(Untouched(file), before);
      }
    }
  }

  std::string outside_;
  std::string loop_;
};

TEST_F(ToolWriteTest, NeverWritesABlockDevice) {
  std::string why;
  if (AttachLoop(&why).empty())
    GTEST_SKIP() << why;
  ExpectNeverWritten(Unwritable::kBlockDevice, "a block device node");
}

TEST_F(ToolWriteTest, NeverWritesAFifoASocketOrAHardLinkedFile) {
  ExpectNeverWritten(Unwritable::kFifo, "a FIFO");
  ExpectNeverWritten(Unwritable::kSocket, "a socket");
  ExpectNeverWritten(Unwritable::kHardLink, "a hard link (2 names for one file)");
}

// init on a root without efs/ makes the device's directories through the
// root: a system/ link that leads out of it leads inside it instead.
TEST_F(ToolWriteTest, InitMakesTheDeviceRootInsideIt) {
  root_.Remove("/efs");
  root_.Write(outside_ + "/where-the-link-leads", "");
  root_.Symlink(outside_, "/system");
  const ProgramRun ran = RunProgram({TRELLANE_TOOL, "-q", "--root", root_.host_dir(), "init"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(SnapshotOf(outside_, true), (std::map<std::string, std::string>{}));
  EXPECT_TRUE(S_ISDIR(root_.Stat(outside_ + "/csc").st_mode)) << "where the link leads in the root";
}

// The tool started with stdout and stderr on one pipe and TMPDIR set to
// scratch, not waited for; wrapper (strace, say) runs it.
struct Started {
  pid_t pid;
  int out;  // the read end
};

Started StartTool(const std::string& scratch, const std::vector<std::string>& wrapper,
                  const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/env", "TMPDIR=" + scratch,
                                   "ASAN_OPTIONS=detect_leaks=0"};
  argv.insert(argv.end(), wrapper.begin(), wrapper.end());
  argv.push_back(TRELLANE_TOOL);
  argv.insert(argv.end(), args.begin(), args.end());
  int pipe_fds[2];
  EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0) << strerror(errno);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
      pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Waits for pid at most seconds; kills it after. The wait status, or -1 when
// it had to be killed.
int WaitAtMost(pid_t pid, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// What the tool wrote until it closed its output, and its wait status, or
// -1 when it had not ended within seconds (it is then killed).
std::pair<std::string, int> Finish(const Started& tool, int seconds) {
  std::string out;
  char chunk[65536];
  int waited = 0;
  for (; waited < seconds * 100; ++waited) {
    struct pollfd ready = {tool.out, POLLIN, 0};
    if (poll(&ready, 1, 10) == 0)
      continue;
    const ssize_t got = read(tool.out, chunk, sizeof(chunk));
    if (got <= 0)
      break;
    out.append(chunk, static_cast<size_t>(got));
  }
  close(tool.out);
  return {out, WaitAtMost(tool.pid, waited < seconds * 100 ? seconds : 0)};
}

// Polls until ready() or seconds have passed.
bool Eventually(const std::function<bool()>& ready, int seconds) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (ready())
      return true;
    usleep(10000);
  }
  return ready();
}

// The names directly in dir.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [path, held] : SnapshotOf(dir, false)) {
    if (path.find('/', 1) == std::string::npos)
      names.push_back(path.substr(1));
  }
  return names;
}

// Writes bytes at path, a host path, making the directories above it that
// are missing.
void PutFile(const std::string& path, const std::string& bytes) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A read of a file twelve folders deep, far deeper than any NV file: the
// copy's removal goes all the way down, whether the run ends by itself or by
// SIGTERM while it is blocked writing its answer to a full pipe.
TEST_F(ToolCopyTest, ADeepReadEndsAndLeavesNothing) {
  const std::string deep = "/a/b/c/d/e/f/g/h/i/j/k/l/file";
  const std::string bytes(200000, 'x');
  root_.Write(deep, bytes);
  const std::vector<std::string> args = {"--root", root_.host_dir(), "read", deep, "1048576"};
  {
    SCOPED_TRACE("answered");
    const auto [out, status] = Finish(StartTool(scratch_, {}, args), 20);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status;
    EXPECT_EQ(out, bytes + "\n");
    EXPECT_EQ(NamesIn(scratch_), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("SIGTERM");
    const Started tool = StartTool(scratch_, {}, args);
    const int capacity = fcntl(tool.out, F_GETPIPE_SZ);
    ASSERT_LT(capacity, static_cast<int>(bytes.size()));
    int held = 0;
    EXPECT_TRUE(Eventually(
        [&] { return ioctl(tool.out, FIONREAD, &held) == 0 && held >= capacity; }, 20))
        << "the answer never filled the pipe";
    kill(tool.pid, SIGTERM);
    const int status = WaitAtMost(tool.pid, 20);
    close(tool.out);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "wait status " << status;
    EXPECT_EQ(NamesIn(scratch_), std::vector<std::string>{});
  }
}

// Once the copy is made, its folder renamed away and a link to another
// device's root put at its name change nothing: the library's restorations
// (the Test NV's rebuild and the MPS code here, whose first open in the copy
// strace holds back while the test renames) still land in the copy, and the
// copy is removed under its new name.
TEST_F(ToolCopyTest, ARenamedCopySendsNoRestorationElsewhere) {
  StateOf(RootBefore::kShortWithoutMpsCode).Lay(root_);
  std::string decoy = scratch_ + "-decoy-XXXXXX";
  ASSERT_NE(mkdtemp(decoy.data()), nullptr) << strerror(errno);
  ASSERT_EQ(mkdir((decoy + "/efs").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((decoy + "/efs/imei").c_str(), 0755), 0);
  const auto decoy_before = SnapshotOf(decoy, false);
  const Started tool = StartTool(scratch_,
                                 {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat2",
                                  "-e", "inject=openat2:delay_enter=1500000:when=1"},
                                 {"--root", root_.host_dir(), "show"});
  std::string copy;
  EXPECT_TRUE(Eventually(
      [&] {
        for (const std::string& name : NamesIn(scratch_)) {
          struct stat info;
          if (name.rfind("trellane-copy-", 0) == 0 &&
              stat((scratch_ + "/" + name + "/efs/FactoryApp/test_nv").c_str(), &info) == 0)
            copy = name;
        }
        return !copy.empty();
      },
      10));
  if (!copy.empty()) {
    EXPECT_EQ(rename((scratch_ + "/" + copy).c_str(), (scratch_ + "/moved").c_str()), 0);
    EXPECT_EQ(symlink(decoy.c_str(), (scratch_ + "/" + copy).c_str()), 0);
  }
  const auto [out, status] = Finish(tool, 20);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "wait status " << status << ": " << out;
  EXPECT_NE(out.find("MPS code: XBB\n"), std::string::npos) << out;
  EXPECT_EQ(SnapshotOf(decoy, false), decoy_before) << "a restoration went to the link's target";
  EXPECT_EQ(NamesIn(scratch_), std::vector<std::string>{copy}) << "the moved copy stayed";
  unlink((scratch_ + "/" + copy).c_str());
  unlink((decoy + "/efs/imei/mps_code.dat").c_str());
  rmdir((decoy + "/efs/imei").c_str());
  rmdir((decoy + "/efs").c_str());
  rmdir(decoy.c_str());
}

// What a killed run leaves (its copy, its output's temporary file) carries
// its process's number, and the next run removes it once that process is
// gone; what a live process made, and what is named otherwise, stays.
TEST_F(ToolCopyTest, WhatAKilledRunLeftIsRemovedByTheNext) {
  StateOf(RootBefore::kSound).Lay(root_);
  const pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone) + "-";
  const std::string alive = std::to_string(getpid()) + "-";
  const std::vector<std::string> left = {"trellane-copy-" + dead + "aaaaaa",
                                         "trellane-report-" + dead + "bbbbbb"};
  const std::vector<std::string> kept = {"trellane-copy-" + alive + "cccccc",
                                         "trellane-copy-dddddd", "trellane-copy-" + dead + "x"};
  for (const std::string& name : left)
    PutFile(scratch_ + "/" + name + "/efs/FactoryApp/test_nv", "evidence");
  for (const std::string& name : kept)
    ASSERT_EQ(mkdir((scratch_ + "/" + name).c_str(), 0700), 0) << strerror(errno);
  std::string out_dir = scratch_ + "-out-XXXXXX";
  ASSERT_NE(mkdtemp(out_dir.data()), nullptr) << strerror(errno);
  const std::string left_output = ".lot.csv.trellane-" + dead + "eeeeee";
  const std::string kept_output = ".lot.csv.trellane-" + alive + "ffffff";
  for (const std::string& name : {left_output, kept_output})
    PutFile(out_dir + "/" + name, "half a CSV");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--root", root_.host_dir(), "-q", "get", "12"},
        std::vector<std::string>{"-q", "report", "--csv", out_dir + "/lot.csv", root_.host_dir()}}) {
    const auto [out, status] = Finish(StartTool(scratch_, {}, args), 20);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << args[2] << ": " << out;
  }
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(scratch_), expected);
  std::vector<std::string> outputs = NamesIn(out_dir);
  EXPECT_EQ(outputs, (std::vector<std::string>{kept_output, "lot.csv"}));
  for (const std::string& name : kept)
    rmdir((scratch_ + "/" + name).c_str());
  for (const std::string& name : outputs)
    unlink((out_dir + "/" + name).c_str());
  rmdir(out_dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
