// SPDX-License-Identifier: Apache-2.0
// The built library loads as the device's build makes it: no C++ runtime
// needed, the GOT read-only and bound at load, stack canaries in, calls
// between its own exports bound inside it, and the header's version its own.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf.h"
#include "trellane.h"

namespace trellane_test {
namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;)
    fields.push_back(field);
  return fields;
}

std::string Unversioned(const std::string& name) {
  return name.substr(0, name.find('@'));
}

std::vector<std::string> Needed() {
  std::vector<std::string> needed;
  for (const std::string& line : CommandLines(std::string("readelf -dW ") + TRELLANE_LIBRARY)) {
    const size_t open = line.find("(NEEDED)");
    if (open != std::string::npos)
      needed.push_back(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
  }
  return needed;
}

std::vector<std::string> Imports() {
  std::vector<std::string> names;
  for (const std::string& line :
       CommandLines(std::string("nm -D --undefined-only --format=posix ") + TRELLANE_LIBRARY))
    names.push_back(Unversioned(Fields(line).at(0)));
  return names;
}

TEST(DynamicSection, NeedsNoCxxRuntime) {
  const std::vector<std::string> needed = Needed();
  ASSERT_FALSE(needed.empty());
  std::vector<std::string> runtimes;
  for (const std::string& library : needed) {
    if (library.rfind("libstdc++", 0) == 0 || library.rfind("libgcc_s", 0) == 0)
      runtimes.push_back(library);
  }
  EXPECT_EQ(runtimes, std::vector<std::string>{}) << "NEEDED C++ runtime libraries";
}

// A caller's #if on the header's version must mean the library it loads: the
// major number is the soname's, and all three are the build's project version.
TEST(DynamicSection, SonameAndProjectVersionAreTheHeadersVersion) {
  std::string soname;
  for (const std::string& line : CommandLines(std::string("readelf -dW ") + TRELLANE_LIBRARY)) {
    if (line.find("(SONAME)") != std::string::npos)
      soname = line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1);
  }
  EXPECT_EQ(soname, "libtrellane.so." + std::to_string(TRELLANE_VERSION_MAJOR));
  const std::string version = std::to_string(TRELLANE_VERSION_MAJOR) + "." +
                              std::to_string(TRELLANE_VERSION_MINOR) + "." +
                              std::to_string(TRELLANE_VERSION_PATCH);
  EXPECT_EQ(version, TRELLANE_PROJECT_VERSION);
  const std::string file = TRELLANE_LIBRARY;
  EXPECT_EQ(file.substr(file.rfind('/') + 1), "libtrellane.so." + version);
}

TEST(DynamicSection, BindsNowAndKeepsRelocationsReadOnly) {
  bool bind_now = false;
  for (const std::string& line : CommandLines(std::string("readelf -dW ") + TRELLANE_LIBRARY)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() >= 3 && (fields[1] == "(FLAGS)" || fields[1] == "(FLAGS_1)")) {
      for (size_t i = 2; i < fields.size(); ++i)
        bind_now = bind_now || fields[i] == "BIND_NOW" || fields[i] == "NOW";
    }
  }
  EXPECT_TRUE(bind_now) << "no BIND_NOW in the dynamic section";
  bool relro = false;
  for (const std::string& line : CommandLines(std::string("readelf -lW ") + TRELLANE_LIBRARY)) {
    const std::vector<std::string> fields = Fields(line);
    relro = relro || (!fields.empty() && fields[0] == "GNU_RELRO");
  }
  EXPECT_TRUE(relro) << "no GNU_RELRO segment";
}

TEST(DynamicSection, ImportsTheStackCanaryFailure) {
  const std::vector<std::string> imports = Imports();
  EXPECT_TRUE(std::find(imports.begin(), imports.end(), "__stack_chk_fail") != imports.end())
      << "__stack_chk_fail is not imported: no stack protector";
#ifdef TRELLANE_FORTIFIED
  // The checked variants (__vsnprintf_chk, __memcpy_chk, ...) are what FORTIFY leaves behind.
  int checked = 0;
  for (const std::string& name : imports) {
    if (name != "__stack_chk_fail" && name.size() > 6 && name.rfind("__", 0) == 0 &&
        name.compare(name.size() - 4, 4, "_chk") == 0)
      ++checked;
  }
  EXPECT_GT(checked, 0) << "no checked string or format call imported";
#endif
}

// A call from one export to another through the PLT could land in a same-named
// function of another library loaded into the daemon.
TEST(Relocations, NoPltSlotForOwnExports) {
  const std::set<std::string> exports = DefinedDynamicSymbols(TRELLANE_LIBRARY);
  ASSERT_FALSE(exports.empty());
  int slots = 0;
  for (const std::string& line : CommandLines(std::string("readelf -rW ") + TRELLANE_LIBRARY)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() < 5 || fields[2].find("JUMP_SLOT") == std::string::npos)
      continue;
    ++slots;
    EXPECT_EQ(exports.count(Unversioned(fields[4])), 0u) << "a PLT slot for an export: " << line;
  }
  EXPECT_GT(slots, 0) << "no PLT relocations read: the readelf format changed";
}

}  // namespace
}  // namespace trellane_test
