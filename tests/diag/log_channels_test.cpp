// SPDX-License-Identifier: Apache-2.0
// Messages reach the main log and the radio buffer always, the UART by threshold.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// Provokes one low-priority and one high-priority message through failing file writes, then
// compares what reached the UART pipe with the events the fixture recorded. The parameterised
// threshold tests set gPrintLogLevel before sending, since the level must be in place when the
// message is made. The remaining tests call LogPrintUart directly to pin its formatting and its
// length limit.
class LogChannelsTest : public TrellaneTest {
 protected:
  // A priority-3 message: the open of a file in a missing directory fails.
  void SendDebug() { SetTextToFilenVerify("/efs/missing/file", "A", nullptr); }
  // A priority-6 message: a FIFO takes the write but refuses the fsync.
  void SendError() {
    root_.MakeDir(kFactoryDir);
    root_.MakeFifo("/efs/FactoryApp/fifo");
    SetTextToFilenVerify("/efs/FactoryApp/fifo", "A", nullptr);
  }
  UartPipe uart_;
};

constexpr char kDebugLine[] = "SetTextToFilenVerify Error : /efs/missing/file\r\n";
// The format's own line feed comes before the UART's CR LF.
constexpr char kErrorLine[] = "Fsync failed: -1(Invalid argument)\n\r\n";

struct Threshold {
  unsigned int level;
  bool debug_reaches_uart;
  bool error_reaches_uart;
  bool on_descriptor_0 = false;  // the UART is descriptor 0, a valid one
  friend void PrintTo(const Threshold& t, std::ostream* out) {
    *out << "level " << t.level << (t.on_descriptor_0 ? " on descriptor 0" : "");
  }
};

class UartThresholdTest : public LogChannelsTest,
                          public ::testing::WithParamInterface<Threshold> {
 protected:
  // The base class is built first, so the pipe in uart_ already exists when its write end is
  // copied onto descriptor 0.
  UartThresholdTest() {
    if (!GetParam().on_descriptor_0)
      return;
    // The copy keeps the real standard input reachable, because dup2 closes whatever descriptor 0
    // held.
    saved_stdin_ = dup(STDIN_FILENO);
    if (saved_stdin_ < 0 || dup2(uart_.write_fd(), STDIN_FILENO) != STDIN_FILENO)
      ADD_FAILURE() << "the UART cannot be put on descriptor 0: " << strerror(errno);
    gUartFd = STDIN_FILENO;
  }
  ~UartThresholdTest() override {
    // Runs before the base class and its pipe are destroyed. A value of -1 means descriptor 0 was
    // not saved, so there is nothing to put back.
    if (saved_stdin_ >= 0) {
      dup2(saved_stdin_, STDIN_FILENO);
      close(saved_stdin_);
    }
  }

 private:
  int saved_stdin_ = -1;
};

TEST_P(UartThresholdTest, DebugMessage) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  gPrintLogLevel = GetParam().level;
  SendDebug();
  // The event is expected at every level, even 0, where the UART must stay silent.
  EXPECT_EQ(events(), std::vector<Event>{OpenFailed("/efs/missing/file")});
  EXPECT_EQ(uart_.Drain(), GetParam().debug_reaches_uart ? kDebugLine : "");
}

TEST_P(UartThresholdTest, ErrorMessage) {
  gPrintLogLevel = GetParam().level;
  SendError();
  EXPECT_EQ(events(), std::vector<Event>{FsyncFailed("Invalid argument")});
  EXPECT_EQ(uart_.Drain(), GetParam().error_reaches_uart ? kErrorLine : "");
}

// Level 1 passes the error alone and level 2 passes both. 4294967295 is the largest 32-bit
// unsigned value: compared as signed it would be -1 and silence both lines.
INSTANTIATE_TEST_SUITE_P(Levels, UartThresholdTest,
                         ::testing::Values(Threshold{0, false, false}, Threshold{1, false, true},
                                           Threshold{2, true, true},
                                           Threshold{4294967295u, true, true},
                                           Threshold{0, false, false, true},
                                           Threshold{2, true, true, true}));

TEST_F(LogChannelsTest, LevelIsReadAtEachMessage) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  gPrintLogLevel = 2;
  SendDebug();
  gPrintLogLevel = 0;
  SendDebug();
  // Two events but one UART line: a level remembered from the first message would have let the
  // second through too.
  EXPECT_EQ(uart_.Drain(), kDebugLine);
  EXPECT_EQ(events().size(), 2u);
}

struct Cut {
  size_t formatted;
  size_t sent;
  friend void PrintTo(const Cut& c, std::ostream* out) { *out << c.formatted << " characters"; }
};

class UartCutTest : public LogChannelsTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(UartCutTest, LineIsCutAt4093Characters) {
  const std::string text(GetParam().formatted, 'x');
  LogPrintUart("%s", text.c_str());
  // The CR LF is added after the cut, so 10000 characters leave as 4093 plus 2, or 4095 bytes.
  EXPECT_EQ(uart_.Drain(), std::string(GetParam().sent, 'x') + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, UartCutTest,
                         ::testing::Values(Cut{0, 0}, Cut{4092, 4092}, Cut{4093, 4093},
                                           Cut{4094, 4093}, Cut{10000, 4093}));

TEST_F(LogChannelsTest, LogPrintUartFormatsItsArguments) {
  LogPrintUart("%s : %d(%c)", "item", -7, 'P');
  EXPECT_EQ(uart_.Drain(), "item : -7(P)\r\n");
  // A direct call goes to the UART alone and leaves no line in the captured log.
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace trellane_test
