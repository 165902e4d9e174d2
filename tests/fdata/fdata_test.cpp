// SPDX-License-Identifier: Apache-2.0
// GetFdata, SetFdata, GetFullFdata and SetFullFdata: the argument tests, the
// restoration of a missing file, the flags as stored and every failure path.
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// Every position holds a byte that no flag case uses, so a result taken from
// the caller's buffer instead of the file shows.
constexpr char kJunk[] = "garbage";

// Short names, so that the case table keeps one line a case.
const Event kRestored = Restoring(kFdata);
const Event kOpenFailed = OpenFailed(kFdata);
const Event kFsyncEinval = FsyncFailed("Invalid argument");
const Event kGetIdx = Debug("GetFdata: idx was wrong");
const Event kSetIdx = Debug("SetFdata: idx was wrong");
const Event kNullDest = Debug("GetText Error.. dist ptr is null.");

Event EmptyValue(int index) {
  return Debug("SetFdata: value for idx " + std::to_string(index) + " is empty; nothing stored");
}

// What /dev/full answers to a write of `length` characters and the fsync after it.
std::vector<Event> WriteAndFsyncFail(int length) {
  return {WriteFailed(kFdata, length, -1), kFsyncEinval};
}

// What stands at the Fdata path (or above it) before the call.
enum class AtFdataPath {
  kPlain,    // the stored text alone, or no file
  kEfsFile,  // nothing under /efs can be made or opened
  kDir,      // opens for reading (reads nothing) but not for writing
  kFull,     // reads NUL bytes, every write fails
};

enum class Op { kGet, kSet, kGetFull, kSetFull };

struct Call {
  Op op;
  int index;
  const char* arg;  // the value for SetFdata, the caller's text for SetFullFdata
  bool null_buffer;
};

Call Get(int index) {
  return {Op::kGet, index, nullptr, false};
}
Call GetNull(int index) {
  return {Op::kGet, index, nullptr, true};
}
Call Set(int index, const char* value) {
  return {Op::kSet, index, value, false};
}
Call GetFull() {
  return {Op::kGetFull, 0, nullptr, false};
}
Call GetFullNull() {
  return {Op::kGetFull, 0, nullptr, true};
}
Call SetFull(const char* text) {
  return {Op::kSetFull, 0, text, false};
}

const auto kNoFile = std::nullopt;

std::vector<Event> Plus(std::vector<Event> events, const std::vector<Event>& more) {
  events.insert(events.end(), more.begin(), more.end());
  return events;
}

struct FdataCase {
  const char* name;
  AtFdataPath ground;
  std::optional<std::string> stored;  // nothing: no Fdata file
  Call call;
  std::optional<std::string> file;  // nothing: no regular file, and of the same kind as before
  const char* after;                // the caller's buffer, out or text afterwards
  std::vector<Event> events;
  friend void PrintTo(const FdataCase& c, std::ostream* out) { *out << c.name; }
};

class FdataTest : public TrellaneTest, public ::testing::WithParamInterface<FdataCase> {
 protected:
  void Prepare(const FdataCase& c) {
    if (c.stored)
      root_.Write(kFdata, *c.stored);
    switch (c.ground) {
      case AtFdataPath::kPlain:
        break;
      case AtFdataPath::kEfsFile:
        root_.Remove("/efs");
        root_.Write("/efs", "x");
        break;
      case AtFdataPath::kDir:
        root_.MakeDir(kFactoryDir);
        root_.MakeDir(kFdata);
        break;
      case AtFdataPath::kFull:
        root_.MakeDir(kFactoryDir);
        root_.MakeFullDevice("/dev/full");
        root_.Symlink("/dev/full", kFdata);
        break;
    }
  }

  static void Run(const Call& call, char* buffer) {
    char* const target = call.null_buffer ? nullptr : buffer;
    switch (call.op) {
      case Op::kGet:
        GetFdata(call.index, target);
        break;
      case Op::kSet:
        SetFdata(call.index, call.arg, target);
        break;
      case Op::kGetFull:
        GetFullFdata(target);
        break;
      case Op::kSetFull:
        SetFullFdata(target);
        break;
    }
  }
};

TEST_P(FdataTest, FileBufferAndLogAreWhatTheCallerExpects) {
  const FdataCase& c = GetParam();
  Prepare(c);
  TRELLANE_REQUIRE_FULL_DEVICE();
  if (c.file)  // the call writes the file
    TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  const mode_t kind_before = root_.Stat(kFdata).st_mode & S_IFMT;
  char buffer[16];
  snprintf(buffer, sizeof(buffer), "%s", c.call.op == Op::kSetFull ? c.call.arg : kJunk);

  Run(c.call, buffer);

  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(Printable(buffer), Printable(c.after));
  if (c.file) {
    ASSERT_TRUE(S_ISREG(root_.Stat(kFdata).st_mode)) << "no Fdata file";
    EXPECT_EQ(Printable(root_.Read(kFdata).value_or("")), Printable(*c.file));
  } else {
    // A device is never read here; its kind shows that it was left alone.
    EXPECT_EQ(root_.Stat(kFdata).st_mode & S_IFMT, kind_before);
  }
}

using G = AtFdataPath;

const std::vector<FdataCase> kCases = {
    // GetFdata
    {"GetIndex0NullBuffer", G::kPlain, kNoFile, GetNull(0), kNoFile, kJunk, {kGetIdx}},
    {"GetIndex5", G::kPlain, kNoFile, Get(5), kNoFile, kJunk, {kGetIdx}},
    {"GetIndexNegative", G::kPlain, "N0NN", Get(-1), "N0NN", kJunk, {kGetIdx}},
    {"GetNullBuffer", G::kPlain, kNoFile, GetNull(1), kNoFile, kJunk, {kNullDest}},
    {"GetIndex2", G::kPlain, "N0NN", Get(2), "N0NN", "0", {}},
    {"GetIndex4", G::kPlain, "N0NN", Get(4), "N0NN", "N", {}},
    {"GetMissingFileRestores", G::kPlain, kNoFile, Get(2), "N0NN", "0", {kRestored}},
    // A short Fdata (a restoration or a write cut short) reads its missing flags
    // as the defaults, position by position, and is stored completed.
    {"GetJustPastTheStoredText", G::kPlain, "Y", Get(2), "Y0NN", "0", {ShortFdata(1)}},
    {"GetStoredFlagOfShortText", G::kPlain, "Y", Get(1), "Y0NN", "Y", {ShortFdata(1)}},
    {"GetFarPastTheStoredText", G::kPlain, "N0", Get(3), "N0NN", "N", {ShortFdata(2)}},
    {"GetLastPastTheStoredText", G::kPlain, "Y1Y", Get(4), "Y1YN", "N", {ShortFdata(3)}},
    {"GetOfEmptyFile", G::kPlain, "", Get(2), "N0NN", "0", {ShortFdata(0)}},
    // The text ends at a NUL: the flags after it are missing too.
    {"GetTextCutByNul", G::kPlain, std::string("Y\0YY", 4), Get(3), "Y0NN", "N",
     {ShortFdata(1)}},
    // Not writable: the read still gives the default, the file stays as it was.
    {"GetShortTextUnwritable", G::kFull, kNoFile, Get(2), kNoFile, "0",
     Plus({ShortFdata(0)}, WriteAndFsyncFail(4))},
    {"GetWithNothingToRead", G::kEfsFile, kNoFile, Get(1), kNoFile, "", {kRestored}},
    // SetFdata
    {"SetIndex9", G::kPlain, "N0NN", Set(9, "Y"), "N0NN", kJunk, {kSetIdx}},
    {"SetIndex0ReadsNothing", G::kPlain, kNoFile, Set(0, "Y"), kNoFile, kJunk, {kSetIdx}},
    {"SetIndexBeforeEmptyValue", G::kPlain, "N0NN", Set(9, ""), "N0NN", kJunk, {kSetIdx}},
    {"SetKeepsTheCase", G::kPlain, "N0NN", Set(3, "y"), "N0yN", "y", {}},
    {"SetTakesTheFirstCharacter", G::kPlain, "N0NN", Set(2, "ABC"), "NANN", "A", {}},
    {"SetMissingFileRestores", G::kPlain, kNoFile, Set(3, "Y"), "N0YN", "Y", {kRestored}},
    // One write stores the completed flags with the new one.
    {"SetGapTakesDefaults", G::kPlain, "N", Set(3, "Y"), "N0YN", "Y", {ShortFdata(1)}},
    {"SetAfterShortText", G::kPlain, "N0", Set(4, "y"), "N0Ny", "y", {ShortFdata(2)}},
    {"SetEmptyFileTakesDefaults", G::kPlain, "", Set(4, "Y"), "N0NY", "Y", {ShortFdata(0)}},
    {"SetEmptyValueKeepsTheFile", G::kPlain, "N0NN", Set(1, ""), "N0NN", kJunk, {EmptyValue(1)}},
    {"SetEmptyValueOnMissingFile", G::kPlain, kNoFile, Set(2, ""), kNoFile, kJunk, {EmptyValue(2)}},
    {"SetDirUnmakeableFillsOut", G::kEfsFile, kNoFile, Set(2, "Y"), kNoFile, "Y", {kRestored}},
    // A directory opens for reading but does not read: nothing is written over it.
    {"SetReadFailsFillsOut", G::kDir, kNoFile, Set(2, "Y"), kNoFile, "Y",
     {ReadFailed(kFdata, "Is a directory")}},
    // The NUL bytes read count as no stored flags, so the defaults fill them in.
    {"SetWriteFailsFillsOut", G::kFull, kNoFile, Set(3, "Y"), kNoFile, "Y",
     Plus({ShortFdata(0)}, WriteAndFsyncFail(4))},
    // GetFullFdata
    {"GetFullReadsFour", G::kPlain, "ABCDEF", GetFull(), "ABCDEF", "ABCD", {}},
    {"GetFullEmptyFile", G::kPlain, "", GetFull(), "N0NN", "N0NN", {ShortFdata(0)}},
    {"GetFullShortText", G::kPlain, "Y1", GetFull(), "Y1NN", "Y1NN", {ShortFdata(2)}},
    {"GetFullNullBuffer", G::kPlain, kNoFile, GetFullNull(), kNoFile, kJunk, {kNullDest}},
    {"GetFullMissingFileRestores", G::kPlain, kNoFile, GetFull(), "N0NN", "N0NN", {kRestored}},
    {"GetFullUnrestorable", G::kEfsFile, kNoFile, GetFull(), kNoFile, kJunk, {kRestored}},
    // SetFullFdata
    {"SetFullCutsAfterFour", G::kPlain, "N0NN", SetFull("Y1NNX"), "Y1NN", "Y1NN", {}},
    {"SetFullEmptyEmptiesFile", G::kPlain, "N0NN", SetFull(""), "", "", {}},
    {"SetFullOverwritesTheStart", G::kPlain, "N0NN", SetFull("Y"), "Y0NN", "Y", {}},
    {"SetFullMissingNotRestored", G::kPlain, kNoFile, SetFull("Y"), "Y", "Y", {}},
    {"SetFullOpenFails", G::kDir, kNoFile, SetFull("Y1NNX"), kNoFile, "Y1NNX", {kOpenFailed}},
    {"SetFullDirUnmakeable", G::kEfsFile, kNoFile, SetFull("Y1NNX"), kNoFile, "Y1NNX", {}},
    {"SetFullWriteFails", G::kFull, kNoFile, SetFull("Y1NNX"), kNoFile, "Y1NN",
     WriteAndFsyncFail(4)},
};

INSTANTIATE_TEST_SUITE_P(Cases, FdataTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing fsync on a regular file, made by strace: both writers still store
// the text and hand it back.
struct FsyncCase {
  const char* name;
  std::vector<std::string> args;  // trellane_drive's call and arguments
  const char* buffer;             // out, or the caller's text
  const char* file;
  friend void PrintTo(const FsyncCase& c, std::ostream* out) { *out << c.name; }
};

class FdataFsyncTest : public TrellaneTest, public ::testing::WithParamInterface<FsyncCase> {};

TEST_P(FdataFsyncTest, StoresAndHandsBackWhenFsyncFails) {
  const FsyncCase& c = GetParam();
  root_.Write(kFdata, "N0NN");
  const DriveResult result = DriveUnderStrace("fsync:error=EIO", c.args);
  EXPECT_EQ(result.buffer, c.buffer);
  EXPECT_EQ(result.events, std::vector<Event>{FsyncFailed("Input/output error")});
  EXPECT_EQ(Printable(root_.Read(kFdata).value_or("(missing)")), Printable(c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdataFsyncTest,
    ::testing::Values(FsyncCase{"SetFdata", {"setfdata", "3", "y"}, "y", "N0yN"},
                      FsyncCase{"SetFullFdata", {"setfullfdata", "Y1NNX"}, "Y1NN", "Y1NN"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
