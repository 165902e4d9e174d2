// The report's plain outputs: lines for people on standard output, JSON for
// scripts, and the CSV table. Each writes a device as it comes.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <json/json.h>

#include "report.h"
#include "report_cleanup.h"

namespace trellane_tool {
namespace {

constexpr size_t kFailedMost = 10;  // items the summary line names

// Starting from arrayValue makes an empty list come out as [] instead of null. Counts and
// DeviceJson start their values with a type for the same reason.
Json::Value Items(const std::vector<int>& items) {
  Json::Value array(Json::arrayValue);
  for (const int item : items)
    array.append(item);
  return array;
}

// Leaves out kNone, so the four numbers of a device can fall short of kTestItems. TotalsJson does
// write it, as "none".
Json::Value Counts(const std::array<int, kTallies>& counts) {
  Json::Value object(Json::objectValue);
  object["P"] = counts[kPassed];
  object["F"] = counts[kFailed];
  object["N"] = counts[kNoResult];
  object["other"] = counts[kOther];
  return object;
}

// Turns one device into a JSON object. An unusable one has just root, usable and reason, so a
// script must look at usable before it reads another key.
Json::Value DeviceJson(const Device& device) {
  Json::Value object(Json::objectValue);
  object["root"] = JsonText(device.root);
  object["usable"] = !device.unusable.has_value();
  if (device.unusable.has_value()) {
    object["reason"] = JsonText(*device.unusable);
    return object;
  }
  Json::Value findings(Json::arrayValue);
  for (const Finding& finding : device.findings) {
    Json::Value entry(Json::objectValue);
    entry["path"] = JsonText(finding.path);
    entry["kind"] = finding.kind;
    entry["severity"] = SeverityName(SeverityOf(finding));
    entry["text"] = JsonText(finding.text);
    findings.append(std::move(entry));
  }
  object["flagged"] = !device.findings.empty();
  object["severity"] = SeverityName(WorstSeverity(device));
  object["findings"] = std::move(findings);
  Json::Value sizes(Json::objectValue);
  for (const auto& [path, size] : device.sizes)
    sizes[JsonText(path)] = static_cast<Json::UInt64>(size);
  object["sizes"] = std::move(sizes);
  // null says that no Test NV was found, while 0 says that one was found empty.
  object["length_found"] = device.found.has_value()
                               ? Json::Value(static_cast<Json::UInt>(device.found->size()))
                               : Json::Value(Json::nullValue);
  object["rebuilt"] = device.rebuilt;
  object["counts"] = Counts(device.counts);
  // test_nv is the content the report works with, which may have been rebuilt; test_nv_found is
  // what was actually there, or null.
  object["test_nv"] = TestNvJson(device.test_nv);
  object["test_nv_found"] =
      device.found.has_value() ? TestNvJson(*device.found) : Json::Value(Json::nullValue);
  // The two lists are added to the object HistoryJson made, so they sit beside its own keys.
  Json::Value history = HistoryJson(device.history);
  history["retested"] = Items(device.retested);
  history["disagreeing"] = Items(device.disagreeing);
  object["history"] = std::move(history);
  object["fdata"] = FdataJson(device.fdata);
  object["mps_code"] = JsonText(device.mps_code);
  object["messages"] = MessagesToJson(device.messages);
  return object;
}

Json::Value TotalsJson(const Totals& totals) {
  Json::Value object(Json::objectValue);
  // The casts name one of Json::Value's integer constructors outright, so the choice does not hang
  // on how the platform defines size_t.
  object["roots"] = static_cast<Json::UInt64>(totals.roots);
  object["read"] = static_cast<Json::UInt64>(totals.read);
  object["unusable"] = static_cast<Json::UInt64>(totals.unusable);
  Json::Value flagged(Json::arrayValue);
  for (const std::string& root : totals.flagged)
    flagged.append(JsonText(root));
  object["flagged"] = std::move(flagged);
  Json::Value items(Json::objectValue);
  // The keys are item numbers counted from 1, written as strings, while totals.items counts from
  // 0.
  for (int item = 1; item <= kTestItems; ++item) {
    const std::array<size_t, kTallies>& count = totals.items[item - 1];
    Json::Value entry(Json::objectValue);
    entry["P"] = static_cast<Json::UInt64>(count[kPassed]);
    entry["F"] = static_cast<Json::UInt64>(count[kFailed]);
    entry["N"] = static_cast<Json::UInt64>(count[kNoResult]);
    entry["other"] = static_cast<Json::UInt64>(count[kOther]);
    entry["none"] = static_cast<Json::UInt64>(count[kNone]);
    items[std::to_string(item)] = std::move(entry);
  }
  object["items"] = std::move(items);
  return object;
}

// Writes one JSON document piece by piece: the constructor opens the devices array, each Add
// appends an element, and Finish closes the array and adds the totals. Until Finish has run the
// output is not valid JSON.
class JsonOut : public ReportSink {
 public:
  explicit JsonOut(FILE* out) : out_(out) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";  // one device a line
    // newStreamWriter hands over a bare pointer that the caller owns, so writer_ takes it at once.
    writer_.reset(builder.newStreamWriter());
    Put("{\"devices\":[");
  }

  void Add(const Device& device) override {
    // The comma goes before every element but the first, so no trailing comma is left for Finish
    // to undo. With no device at all the array closes as [ and ], which is still valid.
    Put(std::string(first_ ? "\n" : ",\n") + Written(DeviceJson(device)));
    first_ = false;
  }

  void Finish(const Totals& totals) override {
    Put("\n],\n\"totals\":" + Written(TotalsJson(totals)) + "\n}\n");
    FinishOut(out_, "standard output", false);
  }

 private:
  std::string Written(const Json::Value& value) {
    std::ostringstream text;
    writer_->write(value, &text);
    return text.str();
  }
  void Put(const std::string& text) { WriteOut(out_, text, "standard output"); }

  FILE* out_;
  std::unique_ptr<Json::StreamWriter> writer_;
  bool first_ = true;
};

// One line per device, then a summary. A usable device with two findings reads "root: P 40, F 2, N
// 0, other 1; flagged: path: text; path: text".
class TextOut : public ReportSink {
 public:
  explicit TextOut(FILE* out) : out_(out) {}

  void Add(const Device& device) override {
    std::string line = Printable(device.root) + ": ";
    if (device.unusable.has_value()) {
      line += "unusable: " + *device.unusable;
    } else {
      line += "P " + std::to_string(device.counts[kPassed]) + ", F " +
              std::to_string(device.counts[kFailed]) + ", N " +
              std::to_string(device.counts[kNoResult]) + ", other " +
              std::to_string(device.counts[kOther]);
      for (size_t i = 0; i < device.findings.size(); ++i) {
        line += (i == 0 ? "; flagged: " : "; ") + Printable(device.findings[i].path) + ": " +
                device.findings[i].text;
      }
    }
    WriteOut(out_, line + "\n", "standard output");
  }

  void Finish(const Totals& totals) override {
    std::string text = std::to_string(totals.roots) + " roots: " + std::to_string(totals.read) +
                       " read, " + std::to_string(totals.unusable) + " unusable, " +
                       std::to_string(totals.flagged.size()) + " flagged\n";
    std::vector<std::pair<size_t, int>> failed;  // count, item
    for (int item = 1; item <= kTestItems; ++item) {
      if (totals.items[item - 1][kFailed] > 0)
        failed.emplace_back(totals.items[item - 1][kFailed], item);
    }
    // Highest count first. The list was filled in item order and the sort is stable, so ties keep
    // the lower item first: counts of 5, 9 and 5 for items 3, 7 and 9 come out as 7, 3, 9.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (failed.empty())
      text += "No item failed.\n";
    for (size_t i = 0; i < failed.size() && i < kFailedMost; ++i) {
      // Gives, for example, "Failed most: item 7 on 9 devices, item 3 on 1 device".
      text += (i == 0 ? "Failed most: item " : ", item ") + std::to_string(failed[i].second) +
              " on " + std::to_string(failed[i].first) +
              (failed[i].first == 1 ? " device" : " devices");
    }
    if (!failed.empty())
      text += "\n";
    WriteOut(out_, text, "standard output");
    FinishOut(out_, "standard output", false);
  }

 private:
  FILE* out_;
};

// A spreadsheet takes a cell that begins with one of these for a formula (a
// root named "=HYPERLINK(...)", an Fdata of "=1+1"); a leading ' keeps it text.
bool LooksLikeFormula(std::string_view text) {
  // The test for empty guards text[0]. Tab and carriage return are in the set along with the
  // signs.
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// Makes one CSV field. The formula test looks at the raw bytes, and the quote mark it adds comes
// inside any CSV quoting: =1+1 becomes '=1+1, and =A(1,2) becomes "'=A(1,2)".
std::string CsvField(std::string_view bytes) {
  const std::string text = (LooksLikeFormula(bytes) ? "'" : "") + JsonText(bytes);
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  // Inside a quoted field a double quote is written twice, so a"b,c becomes "a""b,c".
  std::string quoted = "\"";
  for (const char c : text)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Each row must have as many fields as the header the constructor writes: root, two about the Test
// NV, four counts, the items, fdata and mps_code. A new column has to go into the header and both
// branches of Add.
class CsvOut : public ReportSink {
 public:
  CsvOut(FILE* out, const std::string& name) : out_(out), name_(name) {
    std::string header = "root,length_found,rebuilt,p,f,n,other";
    for (int item = 1; item <= kTestItems; ++item) {
      char column[16];
      snprintf(column, sizeof(column), ",item%02d", item);
      header += column;
    }
    WriteOut(out_, header + ",fdata,mps_code\n", name_);
  }

  void Add(const Device& device) override {
    std::string row = CsvField(device.root);
    if (device.unusable.has_value()) {
      // Eight columns besides the root and the items (length_found, rebuilt, four counts, fdata,
      // mps_code), each an empty field after its comma. The reason is not written.
      row += std::string(kTestItems + 8, ',');
    } else {
      // The length stays empty when no Test NV was found, which keeps that apart from a length of
      // 0.
      row += "," + (device.found.has_value() ? std::to_string(device.found->size()) : "") + "," +
             (device.rebuilt ? "yes" : "no");
      for (const Tally tally : {kPassed, kFailed, kNoResult, kOther})
        row += "," + std::to_string(device.counts[tally]);
      // Writes one field per entry, so results must hold kTestItems entries for the columns to
      // line up.
      for (const std::string& result : device.results)
        row += "," + CsvField(result);
      row += "," + CsvField(device.fdata) + "," + CsvField(device.mps_code);
    }
    WriteOut(out_, row + "\n", name_);
  }

  void Finish(const Totals&) override { FinishOut(out_, name_, false); }

 private:
  FILE* out_;
  std::string name_;
};

}  // namespace

// TMPDIR wins when set and not empty, and is taken unchecked, so a bad value only shows when a
// file is made there. Next comes /dev/shm, then /tmp.
std::string ScratchDirectory() {
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0')
    return tmp;
  struct stat info;
  // Making a file in a directory needs both write and search permission, hence W_OK | X_OK.
  if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

// Success may only mean that the bytes reached the stream's buffer. A full disk can show up as
// late as FinishOut or Commit, so one of them must follow.
void WriteOut(FILE* out, std::string_view bytes, const std::string& name) {
  if (fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    throw ReportError{"cannot write " + name + ": " + strerror(errno)};
}

// Flushes, and closes if asked to; the close is tried even after a failed flush. The first errno
// is saved because fclose may overwrite it, and it is replaced only when the close alone failed.
void FinishOut(FILE* out, const std::string& name, bool close) {
  const bool flushed = fflush(out) == 0 && ferror(out) == 0;
  int error = errno;
  const bool closed = !close || fclose(out) == 0;
  if (flushed && !closed)
    error = errno;
  if (!flushed || !closed)
    throw ReportError{"cannot write " + name + ": " + strerror(error)};
}

// Checks the path and works out where the file will land, but creates nothing; Open does that. A
// bad option is therefore reported before any output exists.
OutputFile::OutputFile(const std::string& option, const std::string& path) : option_(option) {
  const std::string named = "--" + option + " " + path;
  if (path.empty())
    throw UsageError{"--" + option + " needs a file name"};
  if (path == "-") {
    file_ = stdout;
    name_ = "standard output";
    return;
  }
  if (path.size() >= PATH_MAX)
    throw UsageError{named + ": " + strerror(ENAMETOOLONG)};
  name_ = path;
  // stat follows links, so exists and the file type are those of the link's target.
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode))
    throw UsageError{named + ": Is a directory"};
  // The directory that will hold the file, links resolved, and its name there.
  const size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // target_ is the resolved path, so the rename in Commit replaces the file a link points to and
  // leaves the link itself alone.
  if (exists) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
      throw UsageError{named + ": " + strerror(errno)};
    target_ = resolved;
    free(resolved);
    directory = target_.substr(0, target_.rfind('/') + 1);
    base = target_.substr(target_.rfind('/') + 1);
  } else {
    // realpath fails on a file that does not exist, so only the directory is resolved and the name
    // is put back after it.
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr)
      throw UsageError{named + ": " + strerror(errno)};
    directory = std::string(resolved) + "/";
    free(resolved);
    // Only the root directory resolves to a path that already ends in a slash.
    if (directory == "//")
      directory = "/";
    target_ = directory + base;
  }
  // Catches a path that ends in a slash and names nothing yet, such as new/, whose base is empty.
  if (base.empty() || base == "." || base == "..")
    throw UsageError{named + ": Is a directory"};
  // Records the device and inode of the directory and of each one above it, for Under to compare.
  // From /a/b/ the steps are /a/ and then /, where the loop ends; up keeps its trailing slash
  // throughout.
  for (std::string up = directory;;) {
    struct stat above;
    if (stat(up.c_str(), &above) == 0)
      directories_.emplace_back(above.st_dev, above.st_ino);
    if (up == "/")
      break;
    up.pop_back();
    up.resize(up.rfind('/') + 1);
  }

  // An existing pipe or device is written in place, since a rename would replace it with a regular
  // file.
  stream_ = exists && !S_ISREG(info.st_mode);
}

// Gets file_ ready for writing; for standard output, or when already open, it does nothing. A
// regular file is written under a temporary name, so the old content stays until Commit.
void OutputFile::Open() {
  const std::string named = "--" + option_ + " " + name_;
  if (file_ != nullptr)
    return;
  if (stream_) {
    file_ = fopen(name_.c_str(), "we");
    if (file_ == nullptr)
      throw UsageError{named + ": " + strerror(errno)};
    return;
  }
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems. For /a/out.csv the pattern is /a/.out.csv.trellane-XXXXXX.
  const size_t slash = target_.rfind('/');
  std::string pattern =
      target_.substr(0, slash + 1) + "." + target_.substr(slash + 1) + ".trellane-XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    throw UsageError{named + ": cannot make a file beside it: " + strerror(errno)};
  temporary_ = pattern;
  slot_ = NameForRemoval(temporary_, false);
  // umask can only be read by setting it, hence the second call to put it back. mkostemp makes the
  // file with mode 0600; this gives it the mode a plain fopen would, 0644 under a mask of 022.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
    throw UsageError{named + ": " + strerror(errno)};
  }
}

// Without a successful Commit, temporary_ is still set and the unfinished file is removed here.
// The unlink comes before ForgetRemoval, so the name stays registered until the file is gone.
OutputFile::~OutputFile() {
  if (file_ != nullptr && file_ != stdout)
    fclose(file_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    ForgetRemoval(slot_);
  }
}

// True if the given directory is the output's own or one above it. Comparing device and inode
// finds it whatever path or link led there.
bool OutputFile::Under(const struct stat& directory) const {
  for (const auto& [device, inode] : directories_) {
    if (device == directory.st_dev && inode == directory.st_ino)
      return true;
  }
  return false;
}

// Puts the finished output in place. Unless the output is standard output, Open must have
// succeeded first, and a second call is not allowed because file_ is given up here.
void OutputFile::Commit() {
  if (file_ == stdout)
    return FinishOut(file_, name_, false);
  FILE* file = file_;
  // Cleared before the stream is closed, so the destructor does not close it again if something
  // below throws.
  file_ = nullptr;
  if (temporary_.empty())
    return FinishOut(file, name_, true);
  // The data is synced before the rename, so that a crash does not leave the final name on a file
  // whose content never reached the disk.
  const bool synced = fflush(file) == 0 && ferror(file) == 0 && fsync(fileno(file)) == 0;
  const int error = errno;
  // fclose stands first so that it runs even when the sync failed. In that case the saved error is
  // reported, since fclose may have changed errno.
  if (fclose(file) != 0 || !synced)
    throw ReportError{"cannot write " + name_ + ": " + strerror(synced ? errno : error)};
  if (rename(temporary_.c_str(), target_.c_str()) != 0)
    throw ReportError{"cannot put " + name_ + " in place: " + strerror(errno)};
  // Only after the rename is the temporary name given up. If anything above threw, temporary_ is
  // still set and the destructor removes the file.
  ForgetRemoval(slot_);
  temporary_.clear();
}

// Takes no name, as JsonSink does not either: both report write errors as "standard output".
std::unique_ptr<ReportSink> TextSink(FILE* out) {
  return std::make_unique<TextOut>(out);
}

std::unique_ptr<ReportSink> JsonSink(FILE* out) {
  return std::make_unique<JsonOut>(out);
}

std::unique_ptr<ReportSink> CsvSink(FILE* out, const std::string& name) {
  return std::make_unique<CsvOut>(out, name);
}

}  // namespace trellane_tool
