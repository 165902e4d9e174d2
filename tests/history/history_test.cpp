// SPDX-License-Identifier: Apache-2.0
// The History NV: the 180-character window of AppendHistory, the whole read
// and the clear, with their write give-up paths.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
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

const Event kFsyncEio = FsyncFailed("Input/output error");

// The first `chars` characters of 01H02H03H...: every entry differs, so a
// drop of the wrong size or at the wrong end shows.
std::string Stored(size_t chars, char result = 'H') {
  std::string text;
  for (int item = 1; text.size() < chars; ++item)
    text += (item < 10 ? "0" : "") + std::to_string(item) + result;
  return text.substr(0, chars);
}

// The caller's buffer, larger than 181 bytes, so that bytes written past the
// text's terminator show.
constexpr size_t kBufferSize = 256;

std::string Untouched() {
  return FilledBuffer(kBufferSize);
}

std::string Holding(const std::string& text) {
  return FilledBufferHolding(kBufferSize, text);
}

class HistoryTest : public TrellaneTest {
 protected:
  std::string File() const { return Printable(root_.Read(kHistNv).value_or("(missing)")); }
};

// AppendHistory on a stored text: the whole file afterwards.
struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no History NV file
  std::string entry;
  std::string after;
  friend void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.name; }
};

class AppendTest : public HistoryTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTest, KeepsTheNewestWithinTheWindow) {
  const AppendCase& c = GetParam();
  if (c.before)
    root_.Write(kHistNv, *c.before);
  AppendHistory(c.entry.c_str());
  EXPECT_EQ(File(), Printable(c.after));
  EXPECT_EQ(events(), c.before ? std::vector<Event>{} : std::vector<Event>{Restoring(kHistNv)});
}

INSTANTIATE_TEST_SUITE_P(
    Window, AppendTest,
    ::testing::Values(
        AppendCase{"Empty", "", "05P", "05P"}, AppendCase{"Missing", std::nullopt, "05P", "05P"},
        AppendCase{"AsGiven", "12P", "05p", "12P05p"},
        AppendCase{"FillsTheWindow", Stored(177), "60P", Stored(177) + "60P"},
        AppendCase{"FullDropsTheOldest", Stored(180), "61F", Stored(180).substr(3) + "61F"},
        // Only the first 180 are read; the write replaces them and leaves the tail.
        AppendCase{"LongerFileKeepsItsTail", Stored(180) + "TAIL", "61F",
                   Stored(180).substr(3) + "61F" + "TAIL"},
        // The full window drops its oldest entry whatever the entry; 177 characters
        // are written over the 180.
        AppendCase{"FullWithEmptyEntry", Stored(180), "",
                   Stored(180).substr(3) + Stored(180).substr(177)},
        AppendCase{"NotAlignedStaysSo", "01P0", "07P", "01P007P"},
        AppendCase{"OneShortOfFull", Stored(179), "05P", Stored(179).substr(3) + "05P"},
        AppendCase{"TwoShortOfFull", Stored(178), "05P", Stored(178).substr(3) + "05P"},
        AppendCase{"LongEntryDropsWholeGroups", Stored(180), "01P02P03P",
                   Stored(180).substr(9) + "01P02P03P"},
        // The text shrinks to 178; the write does not truncate, so the old last two stay.
        AppendCase{"FourCharacterEntry", Stored(180), "100P",
                   Stored(180).substr(6) + "100P" + Stored(180).substr(178)},
        AppendCase{"WindowSizedEntry", Stored(180), Stored(180, 'Q'), Stored(180, 'Q')},
        AppendCase{"WindowSizedEntryOnMissing", std::nullopt, Stored(180, 'Q'), Stored(180, 'Q')}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry that alone passes the window is refused before the file is read
// (a read of a missing file would restore it) or written.
struct RefusedCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no History NV file
  size_t entry_chars;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedTest : public HistoryTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, NothingReadOrWritten) {
  const RefusedCase& c = GetParam();
  if (c.before)
    root_.Write(kHistNv, *c.before);
  const auto before = root_.Snapshot();
  AppendHistory(Stored(c.entry_chars).c_str());
  EXPECT_EQ(events(),
            std::vector<Event>{Error("AppendHistory: entry of " + std::to_string(c.entry_chars) +
                                     " characters does not fit in " + kHistNv + "; not recorded")});
  EXPECT_EQ(root_.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest,
                         ::testing::Values(RefusedCase{"OneTooManyOnMissing", std::nullopt, 181},
                                           RefusedCase{"LongOnStored", "01P", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, AppendFsyncFailureKeepsTheEntry) {
  root_.Write(kHistNv, "01P");
  const DriveResult result = DriveUnderStrace("fsync:error=EIO", {"append", "05P"});
  EXPECT_EQ(result.events, std::vector<Event>{kFsyncEio});
  EXPECT_EQ(File(), "01P05P");
}

TEST_F(HistoryTest, AppendShortWriteIsReported) {
  root_.Write(kHistNv, "01P");
  const std::vector<Event> child_events = RunWithFileSizeLimit(4, [] { AppendHistory("05P"); });
  EXPECT_EQ(child_events, std::vector<Event>{WriteFailed(kHistNv, 6, 4)});
  EXPECT_EQ(File(), "01P0");
}

// GetFullHistNv: the buffer's bytes and the file afterwards.
struct ReadCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no History NV file
  std::string text;                   // what the buffer holds
  std::string after;                  // the file afterwards
  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class GetFullTest : public HistoryTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(GetFullTest, GivesAtMostTheWindow) {
  const ReadCase& c = GetParam();
  if (c.before)
    root_.Write(kHistNv, *c.before);
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  char buffer[kBufferSize];
  memset(buffer, kFill, sizeof(buffer));
  GetFullHistNv(buffer);
  EXPECT_EQ(Printable(std::string(buffer, sizeof(buffer))), Printable(Holding(c.text)));
  EXPECT_EQ(File(), Printable(c.after));
  EXPECT_EQ(events(), c.before ? std::vector<Event>{} : std::vector<Event>{Restoring(kHistNv)});
}

INSTANTIATE_TEST_SUITE_P(Reads, GetFullTest,
                         ::testing::Values(ReadCase{"Stored", "12P05F12P", "12P05F12P",
                                                    "12P05F12P"},
                                           ReadCase{"Empty", "", "", ""},
                                           ReadCase{"LongerFile", Stored(180) + "TAIL", Stored(180),
                                                    Stored(180) + "TAIL"},
                                           ReadCase{"MissingIsCreatedEmpty", std::nullopt, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, GetFullNullBufferOnlyLogs) {
  const auto before = root_.Snapshot();
  GetFullHistNv(nullptr);
  EXPECT_EQ(events(), std::vector<Event>{Debug("GetText Error.. dist ptr is null.")});
  EXPECT_EQ(root_.Snapshot(), before);
}

// DelHistNv never reads: a missing or longer file alike ends up empty, with no
// restoration.
struct DelCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no History NV file
  bool with_out;
  friend void PrintTo(const DelCase& c, std::ostream* out) { *out << c.name; }
};

class DelTest : public HistoryTest, public ::testing::WithParamInterface<DelCase> {};

TEST_P(DelTest, EmptiesTheFile) {
  const DelCase& c = GetParam();
  if (c.before)
    root_.Write(kHistNv, *c.before);
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  char out[kBufferSize];
  memset(out, kFill, sizeof(out));
  DelHistNv(c.with_out ? out : nullptr);
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Printable(std::string(out, sizeof(out))),
            Printable(c.with_out ? Holding("") : Untouched()));
  EXPECT_EQ(events(), std::vector<Event>{});
  EXPECT_TRUE(S_ISDIR(root_.Stat(kFactoryDir).st_mode));
}

INSTANTIATE_TEST_SUITE_P(Cases, DelTest,
                         ::testing::Values(DelCase{"NullOut", Stored(180) + "TAIL", false},
                                           DelCase{"GivenOut", "01P02P", true},
                                           DelCase{"MissingIsCreated", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, DelFsyncFailureStillClearsOut) {
  root_.Write(kHistNv, "01P");
  const DriveResult result = DriveUnderStrace("fsync:error=EIO", {"delhist"});
  EXPECT_EQ(result.buffer, "");
  EXPECT_EQ(result.events, std::vector<Event>{kFsyncEio});
  EXPECT_EQ(File(), "");
}

// Each operation when its write gives up: nothing in the sysroot changes and
// the caller's buffer keeps its bytes.
enum class Op { kAppend, kGetFull, kDel };

struct GiveUpCase {
  const char* name;
  Op op;
  std::function<void(const DeviceRoot&)> setup;
  std::vector<Event> events;
  friend void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.name; }
};

class GiveUpTest : public HistoryTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, WritesNothingAndLeavesTheBuffer) {
  const GiveUpCase& c = GetParam();
  c.setup(root_);
  const auto before = root_.Snapshot();
  char buffer[kBufferSize];
  memset(buffer, kFill, sizeof(buffer));
  switch (c.op) {
    case Op::kAppend:
      AppendHistory("05P");
      break;
    case Op::kGetFull:
      GetFullHistNv(buffer);
      break;
    case Op::kDel:
      DelHistNv(buffer);
      break;
  }
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(root_.Snapshot(), before);
  EXPECT_EQ(Printable(std::string(buffer, sizeof(buffer))), Printable(Untouched()));
}

// The factory directory cannot be made.
void EfsIsAPlainFile(const DeviceRoot& root) {
  root.Remove("/efs");
  root.Write("/efs", "x");
}

// The directory counts as present, but nothing inside it opens.
void FactoryDirIsAPlainFile(const DeviceRoot& root) {
  root.Write(kFactoryDir, "x");
}

// The read opens the directory and finds nothing; only the write fails.
void HistNvIsADirectory(const DeviceRoot& root) {
  root.MakeDir(kFactoryDir);
  root.MakeDir(kHistNv);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiveUpTest,
    ::testing::Values(
        // The entry is lost without a word of its own; the message is the restoration's.
        GiveUpCase{"AppendNoFactoryDir", Op::kAppend, EfsIsAPlainFile, {Restoring(kHistNv)}},
        GiveUpCase{"AppendOpenFails",
                   Op::kAppend,
                   FactoryDirIsAPlainFile,
                   {Restoring(kHistNv), OpenFailed(kHistNv), OpenFailed(kHistNv)}},
        GiveUpCase{"AppendReadFails",
                   Op::kAppend,
                   HistNvIsADirectory,
                   {ReadFailed(kHistNv, "Is a directory")}},
        GiveUpCase{"GetFullNoFactoryDir", Op::kGetFull, EfsIsAPlainFile, {Restoring(kHistNv)}},
        GiveUpCase{"GetFullOpenFails",
                   Op::kGetFull,
                   FactoryDirIsAPlainFile,
                   {Restoring(kHistNv), OpenFailed(kHistNv)}},
        GiveUpCase{"DelNoFactoryDir", Op::kDel, EfsIsAPlainFile, {}},
        GiveUpCase{"DelOpenFails", Op::kDel, FactoryDirIsAPlainFile, {OpenFailed(kHistNv)}},
        GiveUpCase{"DelPathIsADirectory", Op::kDel, HistNvIsADirectory, {OpenFailed(kHistNv)}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
