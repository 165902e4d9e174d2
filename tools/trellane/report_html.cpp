// The report's page: one HTML file with its style and bars inline, and no
// script. A heatmap of devices by items in a table of fixed layout (column
// widths come from the column group, so rows cost the same however many
// there are), its two header rows sticky. The bar row on top needs every
// device's count, so the rows go to an unlinked temporary file as they come
// and follow the header once it is known.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report.h"

#ifndef TRELLANE_VERSION
#error "the build defines TRELLANE_VERSION"
#endif

namespace trellane_tool {
namespace {

// Column widths in pixels: the table's width is their sum, which is what lets
// the browser lay it out without measuring any row.
constexpr int kRootWidth = 200;
// Head puts these widths into the col rules and BarCell sizes its svg from kItemWidth, so a change
// here reaches both.
constexpr int kItemWidth = 16;
constexpr int kTotalWidth = 34;
constexpr int kLogWidth = 48;
constexpr int kBarHeight = 28;
// The count columns P, F, N and other. The tally list in Row and the headings at the end of Head
// must have this many entries, or the colspans no longer fit.
constexpr int kTotals = 4;

// The one-letter classes p, f, n, o and m are those CellClass returns. The items row sticks at
// 45px because the bars row above it is 44px high with a 1px border; change one and the other must
// follow. Column widths are not here: Head appends them from the constants.
constexpr char kStyle[] = R"(
:root{--p:#1a7f37;--f:#cf222e;--n:#e6eaef;--o:#9a6700;--line:#8c959f}
body{margin:0;color:#1f2328;background:#fff;font:13px/1.4 system-ui,sans-serif}
header{padding:10px 12px 6px}
h1{font-size:18px;margin:0 0 4px}
header p{margin:2px 0}
.k{display:inline-block;width:16px;text-align:center;font:11px/16px ui-monospace,monospace}
.flaglist ul{columns:16em;margin:4px 0;padding-left:18px}
table.heat{table-layout:fixed;border-collapse:separate;border-spacing:0;margin:0 0 24px}
.heat th,.heat td{padding:0;height:16px;overflow:hidden;white-space:nowrap;text-align:center;
 font:11px/16px ui-monospace,monospace;border-bottom:1px solid #fff}
.heat thead th{position:sticky;z-index:2;background:#fff;font-weight:normal}
.heat tr.bars th{top:0;height:44px;vertical-align:bottom;font-size:9px;line-height:12px}
.heat tr.bars th i{display:block;font-style:normal}
.heat tr.bars rect{fill:var(--f)}
.heat tr.items th{top:45px;border-bottom:1px solid var(--line);font-size:9px}
.heat .root{position:sticky;left:0;z-index:1;background:#fff;text-align:left;padding:0 4px;
 text-overflow:ellipsis;border-right:1px solid var(--line)}
.heat thead .root{z-index:3}
.p{background:var(--p);color:#fff}.f{background:var(--f);color:#fff}
.n{background:var(--n);color:#57606a}.o{background:var(--o);color:#fff}
.m{background:#fff;color:#8c959f}
td.x{outline:2px solid #1f2328;outline-offset:-2px}
td.t{text-align:right;padding-right:4px}
tr.flagged th.root{box-shadow:inset 4px 0 var(--f)}
.mark{display:inline-block;width:12px;margin-right:3px;border-radius:2px;background:var(--f);
 color:#fff;text-align:center;font-weight:bold}
td.reason{text-align:left;padding-left:6px;color:var(--f)}
.heat td.log{overflow:visible;position:relative}
.log summary{cursor:pointer;list-style:none;font-size:10px;color:#0969da}
.log summary::-webkit-details-marker{display:none}
.panel{position:absolute;right:0;top:17px;z-index:4;width:640px;max-height:420px;overflow:auto;
 padding:6px 10px;background:#fff;border:1px solid var(--line);box-shadow:0 4px 12px #0003;
 text-align:left;white-space:normal;font:12px/1.4 system-ui,sans-serif}
.panel h4{margin:6px 0 2px;font-size:12px}
.panel p{margin:2px 0}
.panel ul,.panel ol{margin:0;padding-left:20px}
.panel code{font:11px ui-monospace,monospace;word-break:break-all}
)";

// Makes text fit for element content and for attributes in double quotes, which is the only
// quoting this page uses, so a single quote passes unchanged. A newline becomes a character
// reference, which keeps the lines of a title attribute apart.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Device bytes for the page: printable ASCII, anything else as \xNN.
std::string Shown(std::string_view bytes) {
  // Printable has to run first: it sees the raw bytes, and Escaped then handles whatever markup
  // characters are left in its result.
  return Escaped(Printable(bytes));
}

// The array is indexed by the value of Tally, so its entries must stand in the enum's order. A new
// tally needs an entry here and a rule in kStyle.
const char* CellClass(Tally tally) {
  static constexpr const char* kClasses[kTallies] = {"p", "f", "n", "o", "m"};
  return kClasses[tally];
}

// The letter a cell shows, so the map reads without colour too.
std::string Letter(const std::string& result) {
  // An empty result means that none was read, and CellTitle words it that way. The early return
  // also keeps result[0] below from looking at an empty string.
  if (result.empty())
    return "-";
  // The cast makes bytes from 0x80 up compare as large numbers. With a signed char they would be
  // negative.
  const unsigned char c = static_cast<unsigned char>(result[0]);
  return c >= 0x20 && c < 0x7f ? Escaped(result) : "?";
}

// Builds the hover text of one cell as plain text with newlines and escapes it once at the end, so
// nothing added on the way may be escaped already. Items count from 1 and the vectors from 0,
// hence item - 1.
std::string CellTitle(const Device& device, int item, bool disagrees) {
  const std::string& result = device.results[item - 1];
  std::string title = "item " + std::to_string(item) + ": " +
                      (result.empty() ? std::string("no result read") : Printable(result));
  const std::vector<std::string>& history = device.item_history[item - 1];
  title += "\nhistory:";
  for (const std::string& event : history)
    title += " " + Printable(event);
  if (history.empty())
    title += " none in the History NV";
  // The binary search needs device.retested in ascending order.
  if (std::binary_search(device.retested.begin(), device.retested.end(), item))
    title += "\nretested: failed, then passed";
  if (disagrees)
    title += "\nthe History NV last says " + Printable(LastWord(history));
  return Escaped(title);
}

// Builds a whole table row, log panel included, as one string. For a usable device it needs
// kTestItems entries in both results and item_history. The id becomes the anchor "r" + id, which
// the flagged list in Head links to.
std::string Row(const Device& device, size_t id) {
  const bool flagged = !device.findings.empty();
  // The root's tooltip gathers the root and each finding on a line of its own, and is escaped as a
  // whole when it goes into the row.
  std::string head_title = Printable(device.root);
  for (const Finding& finding : device.findings)
    head_title += "\n" + Printable(finding.path) + ": " + finding.text;
  std::string row =
      std::string("<tr class=\"") + (device.unusable ? "u" : "d") + (flagged ? " flagged" : "") +
      "\" id=\"r" + std::to_string(id) + "\"><th class=\"root\" title=\"" + Escaped(head_title) +
      "\">" + (flagged ? "<span class=\"mark\">!</span>" : "") +
      (device.unusable ? "<span class=\"mark\">&times;</span>" : "") + Shown(device.root) + "</th>";
  // One cell spans everything right of the root: the items, the four counts and the log column.
  // Returning here means the results and counts of an unusable device are not looked at.
  if (device.unusable.has_value()) {
    return row + "<td class=\"reason\" colspan=\"" + std::to_string(kTestItems + kTotals + 1) +
           "\">cannot be read: " + Escaped(*device.unusable) + "</td></tr>\n";
  }
  for (int item = 1; item <= kTestItems; ++item) {
    const std::string& result = device.results[item - 1];
    // Needs device.disagreeing in ascending order. The same answer drives both the outline class x
    // and the extra line in the tooltip.
    const bool disagrees =
        std::binary_search(device.disagreeing.begin(), device.disagreeing.end(), item);
    row += std::string("<td class=\"") + CellClass(TallyOf(result)) + (disagrees ? " x" : "") +
           "\" title=\"" + CellTitle(device, item, disagrees) + "\">" + Letter(result) + "</td>";
  }
  // kNone has no column here, so the four numbers can add up to less than kTestItems. The dashes
  // in the row show those items.
  for (const Tally tally : {kPassed, kFailed, kNoResult, kOther})
    row += "<td class=\"t\">" + std::to_string(device.counts[tally]) + "</td>";

  std::string panel;
  // The length is that of the bytes found, not of device.test_nv; a rebuilt one is marked as such.
  panel += "<h4>Test NV</h4><p>" +
           (device.found.has_value()
                ? "found " + std::to_string(device.found->size()) + " characters long" +
                      (device.rebuilt ? ", rebuilt from the History NV" : "")
                : std::string("no regular file found")) +
           "</p>";
  if (!device.findings.empty()) {
    panel += "<h4>Findings</h4><ul>";
    for (const Finding& finding : device.findings)
      panel += "<li><code>" + Shown(finding.path) + "</code>: " + Escaped(finding.text) + "</li>";
    panel += "</ul>";
  }
  panel += "<h4>History NV</h4><p><code>";
  for (const std::string& entry : HistoryEntries(device.history))
    panel += Shown(entry) + " ";
  panel += "</code>" + std::string(device.history.empty() ? "empty" : "") + "</p>";
  panel += "<p>Fdata <code>" + Shown(device.fdata) + "</code> &middot; MPS code <code>" +
           Shown(device.mps_code) + "</code></p>";
  panel += "<h4>Messages</h4><ol>";
  for (const Message& message : device.messages) {
    // Priority 6 is shown as E and every other priority as D. Only the radio buffer is named.
    panel += "<li><code>" + std::string(message.priority == 6 ? "E " : "D ") + Shown(message.tag) +
             (BufferName(message.buffer_id) == std::string("radio") ? " (radio)" : "") + ": " +
             Shown(message.text) + "</code></li>";
  }
  panel += "</ol>";
  return row + "<td class=\"log\"><details><summary>" + std::to_string(device.messages.size()) +
         " msg</summary><div class=\"panel\">" + panel + "</div></details></td></tr>\n";
}

// One cell of the bar row: a bar scaled against the item with the most failures, the count below
// it and the full tally in the tooltip. The caller must pass most as at least 1, since it is the
// divisor.
std::string BarCell(int item, const std::array<size_t, kTallies>& count, size_t most) {
  const size_t failed = count[kFailed];
  // Adding most / 2 rounds to the nearest pixel. With most = 100, 50 failures give (1400 + 50) /
  // 100 = 14 pixels. With most = 1000, one failure gives 528 / 1000 = 0, which the max lifts to 1,
  // so an item that failed at all keeps a visible bar.
  const int height =
      failed == 0 ? 0 : std::max(1, static_cast<int>((failed * kBarHeight + most / 2) / most));
  const std::string title =
      "item " + std::to_string(item) + ": F " + std::to_string(failed) + ", P " +
      std::to_string(count[kPassed]) + ", N " + std::to_string(count[kNoResult]) + ", other " +
      std::to_string(count[kOther]) + ", none " + std::to_string(count[kNone]);
  // The column is only 16 pixels wide, so thousands are cut down: 999 stays 999 and 1500 becomes
  // 1k. The exact count remains in data-failed and in the title.
  const std::string shown = failed == 0     ? std::string()
                            : failed < 1000 ? std::to_string(failed)
                                            : std::to_string(failed / 1000) + "k";
  // SVG measures y downwards, so the bar starts at kBarHeight - height to stand on the bottom
  // edge: a height of 14 starts at 14, a height of 28 at 0.
  return "<th class=\"bar\" data-failed=\"" + std::to_string(failed) + "\" title=\"" +
         Escaped(title) + "\"><svg width=\"" + std::to_string(kItemWidth) + "\" height=\"" +
         std::to_string(kBarHeight) + "\" aria-hidden=\"true\"><rect x=\"2\" y=\"" +
         std::to_string(kBarHeight - height) + "\" width=\"" + std::to_string(kItemWidth - 4) +
         "\" height=\"" + std::to_string(height) + "\"/></svg><i>" + shown + "</i></th>";
}

// Add may run any number of times, then Finish once. Add keeps only the id and root of flagged
// devices in memory, for the links Head writes above the table.
class HtmlOut : public ReportSink {
 public:
  HtmlOut(FILE* out, const std::string& name) : out_(out), name_(name) {
    std::string pattern = ScratchDirectory() + "/trellane-report-rows-XXXXXX";
    // mkostemp replaces the X's in place, so it needs the string's own writable buffer.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      throw ReportError{"cannot make a file like " + pattern + ": " + strerror(errno)};
    // With the name gone the kernel frees the space once the descriptor closes, even if the
    // process is killed.
    unlink(pattern.c_str());
    // The stream must read as well as write, because Finish reads the same file back.
    rows_ = fdopen(fd, "w+");
    if (rows_ == nullptr) {
      close(fd);
      throw ReportError{"cannot open a temporary file: " + std::string(strerror(errno))};
    }
  }

  ~HtmlOut() override {
    if (rows_ != nullptr)
      fclose(rows_);
  }

  void Add(const Device& device) override {
    // Ids start at 1 and rise by one per row, unusable devices included, so they match the rows'
    // order.
    const size_t id = ++rows_written_;
    if (!device.findings.empty())
      flagged_.emplace_back(id, device.root);
    WriteOut(rows_, Row(device, id), "the page's rows");
  }

  void Finish(const Totals& totals) override {
    // Head reads flagged_ and the totals, so it can only be built after the last Add.
    WriteOut(out_, Head(totals), name_);
    // This check must come before rewind, which clears the stream's error flag and would hide a
    // failed write. The stream stays open because it is read next.
    FinishOut(rows_, "the page's rows", false);
    rewind(rows_);
    // Copying in pieces of 64 KiB keeps memory flat however many rows there are.
    std::vector<char> chunk(64 * 1024);
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), rows_)) > 0)
      WriteOut(out_, std::string_view(chunk.data(), got), name_);
    // fread returns 0 both at the end and on an error; only ferror tells a complete copy from a
    // cut one.
    if (ferror(rows_))
      throw ReportError{"cannot read back the page's rows: " + std::string(strerror(errno))};
    WriteOut(out_, "</tbody></table>\n</body>\n</html>\n", name_);
    FinishOut(out_, name_, true);
  }

 private:
  std::string Head(const Totals& totals) const {
    // The fixed columns take 200 + 4 * 34 + 48 = 384 pixels, and each item adds 16.
    const int width = kRootWidth + kTestItems * kItemWidth + kTotals * kTotalWidth + kLogWidth;
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"generator\" content=\"trellane " TRELLANE_VERSION
        "\">\n"
        "<title>Factory test report: " +
        std::to_string(totals.roots) + " roots</title>\n<style>" + kStyle +
        "table.heat{width:" + std::to_string(width) +
        "px}col.cr{width:" + std::to_string(kRootWidth) +
        "px}col.ci{width:" + std::to_string(kItemWidth) +
        "px}col.ct{width:" + std::to_string(kTotalWidth) +
        "px}col.cl{width:" + std::to_string(kLogWidth) +
        "px}\n</style>\n</head>\n<body>\n<header>\n" +
        "<h1>Factory test report</h1>\n<p class=\"sum\">" + std::to_string(totals.roots) +
        " roots: " + std::to_string(totals.read) + " read, " + std::to_string(totals.unusable) +
        " unusable, " + std::to_string(totals.flagged.size()) + " flagged.</p>\n" +
        "<p class=\"legend\"><span class=\"k p\">P</span> passed <span class=\"k f\">F</span> "
        "failed <span class=\"k n\">N</span> no result <span class=\"k o\">?</span> other "
        "character <span class=\"k m\">-</span> not read &middot; outlined: the History NV last "
        "says otherwise &middot; <span class=\"mark\">!</span> flagged: a file missing, damaged "
        "or not copied &middot; <span class=\"mark\">&times;</span> the root cannot be read "
        "&middot; hover a cell for its history</p>\n";
    // The list is left out when nothing is flagged. Its links rely on the ids that Add gave to
    // both flagged_ and the rows.
    if (!flagged_.empty()) {
      head += "<details class=\"flaglist\"><summary>" + std::to_string(flagged_.size()) +
              " flagged</summary><ul>";
      for (const auto& [id, root] : flagged_)
        head += "<li><a href=\"#r" + std::to_string(id) + "\">" + Shown(root) + "</a></li>";
      head += "</ul></details>\n";
    }
    head += "</header>\n<table class=\"heat\">\n<colgroup><col class=\"cr\"><col span=\"" +
            std::to_string(kTestItems) + "\" class=\"ci\"><col span=\"" + std::to_string(kTotals) +
            "\" class=\"ct\"><col class=\"cl\"></colgroup>\n<thead>\n" +
            "<tr class=\"bars\"><th class=\"root\">devices failed</th>";
    // Starting at 1 rather than 0 keeps BarCell from dividing by zero when no item failed.
    size_t most = 1;
    for (const std::array<size_t, kTallies>& count : totals.items)
      most = std::max(most, count[kFailed]);
    for (int item = 1; item <= kTestItems; ++item)
      head += BarCell(item, totals.items[item - 1], most);
    // An empty cell over the four counts and the log column, so that both header rows cover the
    // same columns.
    head += "<th colspan=\"" + std::to_string(kTotals + 1) +
            "\"></th></tr>\n<tr class=\"items\"><th class=\"root\">device</th>";
    for (int item = 1; item <= kTestItems; ++item)
      head += "<th>" + std::to_string(item) + "</th>";
    head += "<th>P</th><th>F</th><th>N</th><th>other</th><th>log</th></tr>\n</thead>\n<tbody>\n";
    return head;
  }

  FILE* out_;
  std::string name_;
  FILE* rows_ = nullptr;
  size_t rows_written_ = 0;
  std::vector<std::pair<size_t, std::string>> flagged_;  // row id and root
};

}  // namespace

std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name) {
  return std::make_unique<HtmlOut>(out, name);
}

}  // namespace trellane_tool
