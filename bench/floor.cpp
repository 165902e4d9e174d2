// SPDX-License-Identifier: Apache-2.0
#include "floor.h"

#include <android/log.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "properties.h"

namespace trellane_bench {
namespace {

// Carries out each operation straight on the files with hand-written POSIX calls, to serve as the
// baseline the benchmark divides by. ReadOnce and WriteAndSync do the file work beneath the Floor
// methods; AppendOver, shared by SetTestNV and AppendHistory, slides the history window between
// the two on a single descriptor. The record is 90 entries of three characters, two digits and a
// result, and the history holds up to 60 entries of the same form, oldest first. Recover relies on
// that shared form to replay the history into a record. Item and index arguments count from 1 and
// are used as array offsets without a range test.
constexpr size_t kRecordChars = 270;
constexpr size_t kHistoryChars = 180;
constexpr size_t kFlagChars = 4;
constexpr size_t kEntryChars = 3;

// Each message goes to the main log and the radio buffer, as the library sends it.
#define FLOOR_LOG(priority, ...)                                         \
  do {                                                                   \
    __android_log_print(priority, "AT_Quennel", __VA_ARGS__);            \
    __android_log_buf_print(LOG_ID_RADIO, priority, "ATQ", __VA_ARGS__); \
  } while (0)

// One read fills a buffer from a regular file that holds at least `most` bytes.
size_t ReadOnce(int fd, char* buffer, size_t most) {
  // The buffer needs most + 1 bytes, because the terminator lands at index most after a full read.
  const ssize_t got = read(fd, buffer, most);
  // A failed read returns -1, which would turn into a huge size_t; counting it as 0 leaves an
  // empty string instead.
  const size_t count = got > 0 ? static_cast<size_t>(got) : 0;
  buffer[count] = '\0';
  return count;
}

size_t ReadFile(const std::string& path, char* buffer, size_t most) {
  const int fd = open(path.c_str(), O_RDONLY);
  const size_t count = ReadOnce(fd, buffer, most);
  close(fd);
  return count;
}

// Writes at an explicit offset, so the position left by an earlier read on the same descriptor
// does not matter. Bytes past the written range stay as they were.
void WriteAndSync(int fd, const char* text, size_t length, off_t offset) {
  (void)!pwrite(fd, text, length, offset);
  fsync(fd);
}

// The History NV's window after one more entry, from the text read.
size_t MoveWindow(char* text, size_t length, const char* entry) {
  // A full window of 180 characters gives up its oldest entry and stays at 180; one of 177 drops
  // nothing and grows to 180.
  const size_t drop = length == kHistoryChars ? kEntryChars : 0;
  // The ranges overlap when an entry is dropped, hence memmove and not memcpy.
  memmove(text, text + drop, length - drop);
  // Copies the entry with its terminator, four bytes. With whole entries the terminator lands at
  // index 180 at the latest, the last byte of AppendOver's buffer.
  memcpy(text + length - drop, entry, kEntryChars + 1);
  return length - drop + kEntryChars;
}

// The new window is never shorter than the text read, so writing it from offset 0 covers the old
// text without truncating.
void AppendOver(const std::string& path, const char* entry) {
  char text[kHistoryChars + 1];
  const int fd = open(path.c_str(), O_RDWR);
  const size_t length = MoveWindow(text, ReadOnce(fd, text, kHistoryChars), entry);
  WriteAndSync(fd, text, length, 0);
  close(fd);
}

void LoadRecord(const std::string& path, char* buffer) {
  // On sound files the length test passes: nothing follows it.
  if (ReadFile(path, buffer, kRecordChars) != kRecordChars)
    fprintf(stderr, "trellane_bench: the floor met a damaged Test NV\n");
}

}  // namespace

void LogTemp(const char* entry) {
  FLOOR_LOG(ANDROID_LOG_ERROR, "temp : %s", entry);
}

void LogRecovered(const char* record) {
  FLOOR_LOG(ANDROID_LOG_DEBUG, "%s : recover(%s) : %s", "RecoverTestNVByUsingHistNV",
            "//efs/FactoryApp/test_nv", record);
}

// Upper-cases text in place, so the caller's string changes and must be writable. The history
// entry is synced before the record is touched.
void Floor::SetTestNV(int item, char* text, char* out) const {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  }
  char entry[10];
  snprintf(entry, sizeof(entry), "%02d%c", item, text[0]);
  LogTemp(entry);
  AppendOver(paths_.hist_nv, entry);
  const int fd = open(paths_.test_nv.c_str(), O_WRONLY | O_SYNC);
  // Item 12 starts at byte 33, (12 - 1) * 3, so the neighbouring entries are left alone.
  WriteAndSync(fd, entry, kEntryChars, static_cast<off_t>((item - 1) * kEntryChars));
  close(fd);
  out[0] = text[0];
  out[1] = '\0';
}

void Floor::GetFullTestNV(char* buffer) const {
  LoadRecord(paths_.test_nv, buffer);
}

void Floor::GetTestNV(int item, char* buffer) const {
  LoadRecord(paths_.test_nv, buffer);
  // The result is the third character of an entry: for item 12 that is index 35. The buffer must
  // hold the whole record, not just the two-byte answer.
  buffer[0] = buffer[item * kEntryChars - 1];
  buffer[1] = '\0';
}

void Floor::SetFullTestNV(const char* record) const {
  char work[kRecordChars + 1];
  const int fd = open(paths_.test_nv.c_str(), O_RDWR);
  if (ReadOnce(fd, work, kRecordChars) != kRecordChars)
    fprintf(stderr, "trellane_bench: the floor met a damaged Test NV\n");
  // A record shorter than 270 characters replaces just the front of the file.
  WriteAndSync(fd, record, strnlen(record, kRecordChars), 0);
  close(fd);
}

void Floor::Recover() const {
  char history[kHistoryChars + 1];
  char rebuilt[kRecordChars + 1];
  const size_t entries = ReadFile(paths_.hist_nv, history, kHistoryChars) / kEntryChars;
  // Every item starts as N. Each terminator is overwritten by the next entry, and the last one
  // falls on rebuilt[270].
  for (size_t item = 1; item <= kRecordChars / kEntryChars; ++item)
    snprintf(rebuilt + (item - 1) * kEntryChars, kEntryChars + 1, "%02zuN", item);
  // Entries run from oldest to newest, so the latest result wins when an item occurs twice.
  for (size_t e = 0; e < entries; ++e) {
    const char* entry = history + e * kEntryChars;
    const int item = (entry[0] - '0') * 10 + (entry[1] - '0');
    // The range keeps the index inside the record: item 90 writes rebuilt[269].
    if (item >= 1 && item <= 90)
      rebuilt[item * kEntryChars - 1] = entry[2];
  }
  const int fd = open(paths_.test_nv.c_str(), O_WRONLY);
  WriteAndSync(fd, rebuilt, kRecordChars, 0);
  close(fd);
  LogRecovered(rebuilt);
}

void Floor::Init() const {
  char work[kRecordChars + 1];
  const std::pair<const std::string*, size_t> files[] = {{&paths_.hist_nv, kHistoryChars},
                                                         {&paths_.fdata, kFlagChars},
                                                         {&paths_.test_nv, kRecordChars}};
  for (const auto& [path, most] : files) {
    const int fd = open(path->c_str(), O_RDONLY);
    // The expected length tells the Test NV from the other two files, which may be short without a
    // message.
    if (ReadOnce(fd, work, most) != most && most == kRecordChars)
      fprintf(stderr, "trellane_bench: the floor met a damaged Test NV\n");
    fchmod(fd, 0775);
    (void)!fchown(fd, 1000, 1001);
    close(fd);
  }
}

void Floor::AppendHistory(const char* entry) const {
  AppendOver(paths_.hist_nv, entry);
}

void Floor::GetFullHistNv(char* buffer) const {
  ReadFile(paths_.hist_nv, buffer, kHistoryChars);
}

void Floor::DelHistNv(char* out) const {
  const int fd = open(paths_.hist_nv.c_str(), O_WRONLY | O_TRUNC);
  fsync(fd);
  close(fd);
  out[0] = '\0';
}

// Reads all the flags into the caller's buffer before picking one, so it needs five bytes.
void Floor::GetFdata(int index, char* buffer) const {
  ReadFile(paths_.fdata, buffer, kFlagChars);
  buffer[0] = buffer[index - 1];
  buffer[1] = '\0';
}

void Floor::SetFdata(int index, const char* value, char* out) const {
  char work[kFlagChars + 1];
  const int fd = open(paths_.fdata.c_str(), O_RDWR);
  const size_t length = ReadOnce(fd, work, kFlagChars);
  // Flag 2 is work[1]; the text is then written back at the length that was read.
  work[index - 1] = value[0];
  WriteAndSync(fd, work, length, 0);
  close(fd);
  out[0] = value[0];
  out[1] = '\0';
}

void Floor::GetFullFdata(char* buffer) const {
  ReadFile(paths_.fdata, buffer, kFlagChars);
}

void Floor::SetFullFdata(char* text) const {
  const int fd = open(paths_.fdata.c_str(), O_WRONLY);
  WriteAndSync(fd, text, strnlen(text, kFlagChars), 0);
  close(fd);
}

void Floor::WriteText(const char* text, char* echo) const {
  struct stat info;
  stat(paths_.factory_dir.c_str(), &info);
  const int fd = open(paths_.mps_code.c_str(), O_WRONLY | O_CREAT, 0775);
  WriteAndSync(fd, text, strlen(text), 0);
  close(fd);
  memcpy(echo, text, strlen(text) + 1);
}

void Floor::ReadText(size_t most, char* buffer) const {
  ReadFile(paths_.mps_code, buffer, most);
}

void Floor::PrintUart(int fd, const char* text) {
  char line[4096];
  const int length = snprintf(line, sizeof(line) - 2, "%s", text);
  // The line end replaces the terminator, as the text goes out by length: "12P" is sent as five
  // bytes.
  memcpy(line + length, "\r\n", 2);
  (void)!write(fd, line, static_cast<size_t>(length) + 2);
}

int Floor::LogLevel() {
  char value[PROPERTY_VALUE_MAX];
  // property_get copies the default when the property is unset, so an unset property gives level
  // 1, as does a value matching neither string below.
  property_get("ro.debug_level", value, "0x494d");
  if (strcmp(value, "0x4f4c") == 0)
    return 0;
  return strcmp(value, "0x4948") == 0 ? 2 : 1;
}

}  // namespace trellane_bench
