// SPDX-License-Identifier: Apache-2.0
// The default restoration, reached through GetText on a file that does not
// open: which paths it knows, what it writes, what the caller's buffer gets.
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

constexpr int kBound = 270;

// The caller's buffer, larger than any default, so that a copy of the wrong
// size shows in the bytes after the terminator.
constexpr size_t kBufferSize = 400;

std::string Untouched() {
  return FilledBuffer(kBufferSize);
}

std::string Holding(const std::string& text) {
  return FilledBufferHolding(kBufferSize, text);
}

// The restoration's own message first, then those of the branch taken.
std::vector<Event> RestoringThen(const std::string& path, const std::vector<Event>& after) {
  std::vector<Event> events = {Restoring(path)};
  events.insert(events.end(), after.begin(), after.end());
  return events;
}

class RestoreTest : public TrellaneTest {
 protected:
  // GetText of a missing file hands it to the restoration; the buffer's bytes after the call.
  std::string Restore(const std::string& path) {
    char buffer[kBufferSize];
    memset(buffer, kFill, sizeof(buffer));
    GetText(path.c_str(), kBound, buffer);
    return std::string(buffer, sizeof(buffer));
  }
};

// The four known paths are recreated with their defaults; a path that differs
// from one of them (a near miss) is only reported. Every directory and the sales
// code are in place, so a wrong match would have somewhere to write.
struct PathCase {
  std::string name;
  std::string path;
  std::optional<std::string> content;  // the file's bytes and the buffer's text afterwards;
                                       // nothing: nothing created, buffer untouched
  std::vector<Event> after_restore;    // messages after the restoration's own
  friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<PathCase> PathCases() {
  std::vector<PathCase> cases = {
      {"TestNv", kTestNv, DefaultRecord(), {Restoring(kHistNv)}},
      {"HistNv", kHistNv, "", {}},
      {"Fdata", kFdata, "N0NN", {}},
      {"MpsCode", kMpsCode, "XYZ", {Debug("write mps_code : XYZ")}},
      {"DirectoryLetterCase", "/efs/factoryapp/test_nv", std::nullopt, {}},
      {"Unknown", "/efs/other", std::nullopt, {}},
  };
  // Each known path with a trailing slash, a doubled slash, one letter's case
  // changed, its last character missing, and one character added.
  for (size_t known = 0; known < 4; ++known) {
    const std::string name = cases[known].name;
    const std::string path = cases[known].path;
    const size_t last_slash = path.rfind('/');
    std::string other_case = path;
    other_case[last_slash + 1] = static_cast<char>(toupper(other_case[last_slash + 1]));
    cases.push_back({name + "TrailingSlash", path + "/", std::nullopt, {}});
    cases.push_back({name + "DoubledSlash",
                     path.substr(0, last_slash) + "/" + path.substr(last_slash),
                     std::nullopt,
                     {}});
    cases.push_back({name + "LetterCase", other_case, std::nullopt, {}});
    cases.push_back({name + "Prefix", path.substr(0, path.size() - 1), std::nullopt, {}});
    cases.push_back({name + "Extended", path + "x", std::nullopt, {}});
  }
  return cases;
}

class PathTest : public RestoreTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, RestoresOnlyTheKnownPaths) {
  const PathCase& c = GetParam();
  root_.MakeDir(kImeiDir);
  root_.Write(kSalesCode, "XYZ");
  if (c.content)  // a known path: the restoration writes it
    TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  auto tree = root_.Snapshot();
  const std::string buffer = Restore(c.path);
  EXPECT_EQ(events(), RestoringThen(c.path, c.after_restore));
  if (c.content) {
    EXPECT_EQ(Printable(buffer), Printable(Holding(*c.content)));
    // Only the file asked for, and the factory directory that every write ensures.
    tree[kFactoryDir] = "(dir)";
    tree[c.path] = Printable(*c.content);
    // A Test NV comes back with the History NV's results, restoring that first.
    if (c.path == kTestNv)
      tree[kHistNv] = "";
  } else {
    EXPECT_EQ(Printable(buffer), Printable(Untouched()));
  }
  EXPECT_EQ(root_.Snapshot(), tree);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::ValuesIn(PathCases()),
                         [](const auto& info) { return info.param.name; });

// The MPS code is seeded from the first line of the sales code, at most 3 characters.
struct SalesCase {
  const char* name;
  std::optional<std::string> sales_code;  // nothing: no sales code file
  bool imei_dir;
  std::optional<std::string> mps_code;  // the file afterwards and the buffer's text; nothing:
                                        // no file, buffer untouched
  std::vector<Event> after_restore;
  friend void PrintTo(const SalesCase& c, std::ostream* out) { *out << c.name; }
};

class SalesCodeTest : public RestoreTest, public ::testing::WithParamInterface<SalesCase> {};

TEST_P(SalesCodeTest, SeedsTheMpsCode) {
  const SalesCase& c = GetParam();
  // A longer seed that an earlier seeding, cut short, left beside the code
  // must not show through the new one.
  if (c.imei_dir) {
    root_.MakeDir(kImeiDir);
    root_.Write(kMpsCodeTemp, "LEFT BY A CUT");
  }
  if (c.sales_code)
    root_.Write(kSalesCode, *c.sales_code);
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  const std::string buffer = Restore(kMpsCode);
  EXPECT_EQ(events(), RestoringThen(kMpsCode, c.after_restore));
  if (c.mps_code) {
    EXPECT_EQ(Printable(buffer), Printable(Holding(*c.mps_code)));
    EXPECT_EQ(Printable(root_.Read(kMpsCode).value_or("(missing)")), Printable(*c.mps_code));
    EXPECT_FALSE(root_.Exists(kMpsCodeTemp));
  } else {
    EXPECT_EQ(Printable(buffer), Printable(Untouched()));
    EXPECT_FALSE(root_.Exists(kMpsCode));
  }
  EXPECT_EQ(root_.Exists(kImeiDir), c.imei_dir);
  // The directory step ensures the factory directory whatever the path written.
  EXPECT_TRUE(S_ISDIR(root_.Stat(kFactoryDir).st_mode));
  if (c.sales_code) {
    EXPECT_EQ(root_.Read(kSalesCode), c.sales_code);
  }
}

const Event kNoSalesCode = Error(std::string("Not open File : ") + kSalesCode);

INSTANTIATE_TEST_SUITE_P(
    Cases, SalesCodeTest,
    ::testing::Values(
        SalesCase{"FirstThree", "ABCDEF", true, "ABC", {Debug("write mps_code : ABC")}},
        SalesCase{"ShortCode", "A", true, "A", {Debug("write mps_code : A")}},
        SalesCase{"StopsAfterLineFeed", "AB\nCD", true, "AB\n", {Debug("write mps_code : AB\n")}},
        SalesCase{"ShortFirstLine", "A\nBCD", true, "A\n", {Debug("write mps_code : A\n")}},
        SalesCase{"EmptyFile", "", true, "", {Debug("write mps_code : ")}},
        SalesCase{"NoSalesCode", std::nullopt, true, "", {kNoSalesCode}},
        SalesCase{"NoImeiDirectory",
                  "ABCDEF",
                  false,
                  std::nullopt,
                  {Debug("write mps_code : ABC"), OpenFailed(kMpsCode)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The restoration's write gives up: nothing is written and the buffer keeps its bytes.
struct GiveUpCase {
  const char* name;
  std::function<void(const DeviceRoot&)> setup;
  const char* path;
  std::vector<Event> after_restore;
  friend void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.name; }
};

class GiveUpTest : public RestoreTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, LeavesTheBufferAndWritesNothing) {
  const GiveUpCase& c = GetParam();
  root_.Write(kSalesCode, "ABC");
  c.setup(root_);
  const auto before = root_.Snapshot();
  EXPECT_EQ(Printable(Restore(c.path)), Printable(Untouched()));
  EXPECT_EQ(events(), RestoringThen(c.path, c.after_restore));
  EXPECT_EQ(root_.Snapshot(), before);
}

void EfsIsAPlainFile(const DeviceRoot& root) {
  root.Remove("/efs");
  root.Write("/efs", "x");
}

void FactoryDirIsAPlainFile(const DeviceRoot& root) {
  root.Write(kFactoryDir, "x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiveUpTest,
    ::testing::Values(
        GiveUpCase{"NoFactoryDirTestNv", EfsIsAPlainFile, kTestNv, {Restoring(kHistNv)}},
        GiveUpCase{"NoFactoryDirHistNv", EfsIsAPlainFile, kHistNv, {}},
        GiveUpCase{"NoFactoryDirFdata", EfsIsAPlainFile, kFdata, {}},
        GiveUpCase{
            "NoFactoryDirMpsCode", EfsIsAPlainFile, kMpsCode, {Debug("write mps_code : ABC")}},
        GiveUpCase{"OpenFailsTestNv",
                   FactoryDirIsAPlainFile,
                   kTestNv,
                   {Restoring(kHistNv), OpenFailed(kHistNv), OpenFailed(kTestNv)}},
        GiveUpCase{"OpenFailsHistNv", FactoryDirIsAPlainFile, kHistNv, {OpenFailed(kHistNv)}},
        GiveUpCase{"OpenFailsFdata", FactoryDirIsAPlainFile, kFdata, {OpenFailed(kFdata)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed fsync is only logged: the file holds the default and the buffer gets it.
struct FsyncCase {
  const char* name;
  const char* path;
  const char* synced;  // the file whose fsync fails: path, or the MPS code's temporary file
  std::string content;
  std::string stored;                // the file afterwards
  std::vector<Event> after_restore;  // before the fsync message
  friend void PrintTo(const FsyncCase& c, std::ostream* out) { *out << c.name; }
};

class FsyncFailsTest : public RestoreTest, public ::testing::WithParamInterface<FsyncCase> {};

TEST_P(FsyncFailsTest, FillsTheBufferAllTheSame) {
  const FsyncCase& c = GetParam();
  root_.MakeDir(kImeiDir);
  root_.Write(kSalesCode, "XYZ");
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  const DriveResult result = DriveUnderStrace(
      "fsync:error=EIO", {"gettext", c.path, std::to_string(kBound)}, {root_.Host(c.synced)});
  EXPECT_EQ(Printable(result.buffer), Printable(c.content));
  std::vector<Event> expected = RestoringThen(c.path, c.after_restore);
  expected.push_back(FsyncFailed("Input/output error"));
  EXPECT_EQ(result.events, expected);
  EXPECT_EQ(Printable(root_.Read(c.path).value_or("(missing)")), Printable(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Paths, FsyncFailsTest,
                         ::testing::Values(FsyncCase{"TestNv",
                                                     kTestNv,
                                                     kTestNv,
                                                     DefaultRecord(),
                                                     DefaultRecord(),
                                                     {Restoring(kHistNv)}},
                                           FsyncCase{"HistNv", kHistNv, kHistNv, "", "", {}},
                                           FsyncCase{"Fdata", kFdata, kFdata, "N0NN", "N0NN", {}},
                                           // A seed that may not be on storage never takes the MPS
                                           // code's place: the next read seeds it again.
                                           FsyncCase{"MpsCode",
                                                     kMpsCode,
                                                     kMpsCodeTemp,
                                                     "XYZ",
                                                     "(missing)",
                                                     {Debug("write mps_code : XYZ")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A short write is only logged: the file holds what fit and the buffer gets the whole default.
struct ShortWriteCase {
  const char* name;
  const char* path;
  rlim_t limit;
  std::string content;
  std::string stored;                // the file afterwards
  std::vector<Event> after_restore;  // before the write-failure message
  friend void PrintTo(const ShortWriteCase& c, std::ostream* out) { *out << c.name; }
};

class ShortWriteTest : public RestoreTest, public ::testing::WithParamInterface<ShortWriteCase> {};

TEST_P(ShortWriteTest, FillsTheBufferAllTheSame) {
  const ShortWriteCase& c = GetParam();
  root_.MakeDir(kImeiDir);
  root_.Write(kSalesCode, "XYZ");
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  const std::vector<Event> child_events = RunWithFileSizeLimit(c.limit, [this, &c] {
    if (Restore(c.path) != Holding(c.content))
      _exit(4);
  });
  std::vector<Event> expected = RestoringThen(c.path, c.after_restore);
  expected.push_back(
      WriteFailed(c.path, static_cast<int>(c.content.size()), static_cast<int>(c.limit)));
  EXPECT_EQ(child_events, expected);
  EXPECT_EQ(Printable(root_.Read(c.path).value_or("(missing)")), Printable(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Paths, ShortWriteTest,
                         ::testing::Values(ShortWriteCase{"TestNv",
                                                          kTestNv,
                                                          100,
                                                          DefaultRecord(),
                                                          DefaultRecord().substr(0, 100),
                                                          {Restoring(kHistNv)}},
                                           ShortWriteCase{"Fdata", kFdata, 2, "N0NN", "N0", {}},
                                           // Part of a seed never becomes the MPS code, which would
                                           // then open and never be seeded again.
                                           ShortWriteCase{"MpsCode",
                                                          kMpsCode,
                                                          1,
                                                          "XYZ",
                                                          "(missing)",
                                                          {Debug("write mps_code : XYZ")}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
