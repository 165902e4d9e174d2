// The report's page: one HTML file with its style inline, and no script. On
// top, the items that failed most and the devices that most need looking at;
// below, a heatmap of devices by items: a sticky header table, then the rows
// in tables of kChunkRows, all of fixed layout with the same column group
// (column widths come from it, so the tables line up and a row costs the
// same however many there are). A lot of ten thousand devices is close to a
// million cells: each cell is its letter and a class (none for P, the usual
// result), without end tags or a title (an item's history is in the
// device's panel), and a browser lays out only the row tables in view
// (content-visibility), so the page opens in seconds. The tables on top and
// the bar row need every device, so the rows go to an unlinked temporary
// file as they come and follow the header once it is known.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/error.h"
#include "report/output_file.h"
#include "report/scratch.h"
#include "report/sinks.h"
#include "version.h"


namespace trellane_tool {
namespace {

// Column widths in pixels: the table's width is their sum, which is what lets
// the browser lay it out without measuring any row; with the page's margins
// it fits a screen 1400 pixels wide.
constexpr int kRootWidth = 150;
constexpr int kItemWidth = 11;
constexpr int kTotalWidth = 26;
constexpr int kLogWidth = 36;
constexpr int kBarHeight = 24;
constexpr int kTotals = 4;
constexpr int kRowHeight = 14;  // a cell's 13 pixels and its border
constexpr size_t kChunkRows = 250;
// What the tables on top show: the items that failed most, each with the
// first of its devices, and the devices that most need looking at.
constexpr size_t kRankedItems = 10;
constexpr size_t kNamesShown = 10;
constexpr size_t kRankedDevices = 20;

constexpr char kStyle[] = R"(
:root{--p:#1a7f37;--f:#cf222e;--n:#e6eaef;--o:#9a6700;--w:#bf8700;--line:#8c959f}
body{margin:0 8px;color:#1f2328;background:#fff;font:13px/1.4 system-ui,sans-serif}
header{padding:8px 0 4px;max-width:1380px}
h1{font-size:18px;margin:0 0 2px}
h2{font-size:14px;margin:6px 0 2px}
header p{margin:2px 0}
code{font:12px ui-monospace,monospace;word-break:break-all}
.top{display:flex;flex-wrap:wrap;gap:0 24px}
.top section{flex:1 1 560px;min-width:0}
table.rank,table.devs{border-collapse:collapse;font-size:12px}
.rank td,.rank th,.devs td,.devs th{padding:1px 6px;border-bottom:1px solid #d0d7de;
 text-align:left;vertical-align:top}
.rank td.c,.devs td.c{text-align:right;white-space:nowrap}
a{color:#0969da;text-decoration:none}
.k{display:inline-block;width:13px;text-align:center;font:10px/14px ui-monospace,monospace}
.grid{position:sticky;top:0;z-index:5;background:#fff}
.chunk{content-visibility:auto}
table.heat{table-layout:fixed;border-collapse:separate;border-spacing:0;margin:0}
.heat th,.heat td{padding:0;height:13px;overflow:hidden;white-space:nowrap;text-align:center;
 font:9px/13px ui-monospace,monospace;border-bottom:1px solid #fff}
.heat td{background:var(--p);color:#fff}
.heat thead th{background:#fff;font-weight:normal}
.heat tr.bars th{height:62px;vertical-align:bottom}
.heat tr.bars i{display:block;margin:0 auto 1px;font-style:normal;writing-mode:vertical-rl;
 transform:rotate(180deg);font:9px/11px ui-monospace,monospace}
.heat tr.bars b{display:block;margin:0 2px;background:var(--f)}
.heat tr.items th{border-bottom:1px solid var(--line);font-size:8px}
.heat tbody th,.heat thead th.r{position:sticky;left:0;z-index:1;background:#fff;text-align:left;
 padding:0 4px;text-overflow:ellipsis;border-right:1px solid var(--line);font:11px/13px system-ui,sans-serif}
.heat td.f{background:var(--f)}.heat td.n{background:var(--n);color:#57606a}
.heat td.o{background:var(--o)}.heat td.m{background:#fff;color:#8c959f}
.heat td.x{outline:2px solid #1f2328;outline-offset:-2px}
.heat td.t{background:#fff;color:#1f2328;text-align:right;padding-right:3px}
.mark{display:inline-block;width:11px;margin-right:3px;border-radius:2px;color:#fff;
 text-align:center;font:bold 10px/13px system-ui,sans-serif}
.s2{background:var(--f)}.s1{background:var(--w)}.su{background:#57606a}
.heat td.r{background:#fff;text-align:left;padding-left:6px;color:var(--f);font:11px/13px system-ui,sans-serif}
.heat td.l{background:#fff;overflow:visible;position:relative}
.l summary{cursor:pointer;list-style:none;font:10px/13px system-ui,sans-serif;color:#0969da}
.l summary::-webkit-details-marker{display:none}
.l div{position:absolute;right:0;top:14px;z-index:4;width:640px;max-height:420px;overflow:auto;
 padding:6px 10px;background:#fff;color:#1f2328;border:1px solid var(--line);
 box-shadow:0 4px 12px #0003;text-align:left;white-space:normal;font:12px/1.4 system-ui,sans-serif}
.l h4{margin:6px 0 2px;font-size:12px}
.l p{margin:2px 0}
.l ul,.l ol{margin:0;padding-left:20px}
)";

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
  return Escaped(Printable(bytes));
}

// A cell's class attribute; P, most cells, has none.
const char* CellClass(Tally tally) {
  static constexpr const char* kClasses[kTallies] = {"", " class=f", " class=n", " class=o",
                                                     " class=m"};
  return kClasses[tally];
}

// The letter a cell shows, so the map reads without colour too.
std::string Letter(const std::string& result) {
  if (result.empty())
    return "-";
  const unsigned char c = static_cast<unsigned char>(result[0]);
  return c >= 0x20 && c < 0x7f ? Escaped(result) : "?";
}

// The flag at a device's name: how much its worst finding weighs.
std::string Mark(const Device& device) {
  if (device.unusable.has_value())
    return "<span class=\"mark su\" title=\"cannot be read\">&times;</span>";
  switch (WorstSeverity(device)) {
    case kSerious:
      return "<span class=\"mark s2\" title=\"serious finding\">!</span>";
    case kNotice:
      return "<span class=\"mark s1\" title=\"notice\">i</span>";
    default:
      return "";
  }
}

std::string Panel(const Device& device) {
  std::string panel = "<h4>Test NV</h4><p>" +
                      (device.found.has_value()
                           ? "found " + std::to_string(device.found->size()) + " characters long" +
                                 (device.rebuilt ? ", rebuilt from the History NV" : "")
                           : std::string("no regular file found")) +
                      "</p>";
  if (!device.findings.empty()) {
    panel += "<h4>Findings</h4><ul>";
    for (const Finding& finding : device.findings)
      panel += "<li>" + std::string(SeverityName(SeverityOf(finding))) + ": <code>" +
               Shown(finding.path) + "</code>: " + Escaped(finding.text) + "</li>";
    panel += "</ul>";
  }
  panel += "<h4>History NV</h4><p><code>";
  for (const std::string& entry : HistoryEntries(device.history))
    panel += Shown(entry) + " ";
  panel += "</code>" + std::string(device.history.empty() ? "empty" : "") + "</p>";
  if (!device.retested.empty() || !device.disagreeing.empty()) {
    panel += "<p>";
    for (const int item : device.retested)
      panel += "item " + std::to_string(item) + " failed, then passed. ";
    for (const int item : device.disagreeing)
      panel += "item " + std::to_string(item) + ": the History NV last says " +
               Shown(LastWord(device.item_history[item - 1])) + ". ";
    panel += "</p>";
  }
  panel += "<p>Fdata <code>" + Shown(device.fdata) + "</code> &middot; MPS code <code>" +
           Shown(device.mps_code) + "</code></p>";
  if (!device.messages.empty()) {
    panel += "<h4>Messages</h4><ol>";
    for (const Message& message : device.messages) {
      panel += "<li><code>" + std::string(message.priority == 6 ? "E " : "D ") +
               Shown(message.tag) +
               (BufferName(message.buffer_id) == std::string("radio") ? " (radio)" : "") + ": " +
               Shown(message.text) + "</code></li>";
    }
    panel += "</ol>";
  }
  return panel;
}

std::string Row(const Device& device, size_t id, const std::string& name) {
  std::string head_title = Printable(device.root);
  for (const Finding& finding : device.findings)
    head_title += "\n" + std::string(SeverityName(SeverityOf(finding))) + ": " +
                  Printable(finding.path) + ": " + finding.text;
  std::string row = std::string("<tr class=") + (device.unusable ? "u" : "d") + " id=r" +
                    std::to_string(id) + "><th title=\"" + Escaped(head_title) + "\">" +
                    Mark(device) + Shown(name);
  if (device.unusable.has_value()) {
    return row + "<td class=r colspan=" + std::to_string(kTestItems + kTotals + 1) +
           ">cannot be read: " + Escaped(*device.unusable) + "\n";
  }
  for (int item = 1; item <= kTestItems; ++item) {
    const std::string& result = device.results[item - 1];
    const Tally tally = TallyOf(result);
    if (std::binary_search(device.disagreeing.begin(), device.disagreeing.end(), item)) {
      row += std::string("<td class=\"") + (CellClass(tally)[0] ? CellClass(tally) + 7 : "p") +
             " x\" title=\"the History NV last says " +
             Shown(LastWord(device.item_history[item - 1])) + "\">" + Letter(result);
    } else {
      row += std::string("<td") + CellClass(tally) + ">" + Letter(result);
    }
  }
  for (const Tally tally : {kPassed, kFailed, kNoResult, kOther})
    row += "<td class=t>" + std::to_string(device.counts[tally]);
  return row + "<td class=l><details><summary>" + std::to_string(device.messages.size()) +
         " msg</summary><div>" + Panel(device) + "</div></details>\n";
}

std::string BarCell(int item, const std::array<size_t, kTallies>& count, size_t most) {
  const size_t failed = count[kFailed];
  const int height =
      failed == 0 ? 0 : std::max(1, static_cast<int>((failed * kBarHeight + most / 2) / most));
  const std::string title =
      "item " + std::to_string(item) + ": F " + std::to_string(failed) + ", P " +
      std::to_string(count[kPassed]) + ", N " + std::to_string(count[kNoResult]) + ", other " +
      std::to_string(count[kOther]) + ", none " + std::to_string(count[kNone]);
  return "<th class=b data-failed=" + std::to_string(failed) + " title=\"" + Escaped(title) +
         "\"><i>" + (failed == 0 ? std::string() : std::to_string(failed)) +
         "</i><b style=\"height:" + std::to_string(height) + "px\"></b></th>";
}

std::string Link(size_t id, const std::string& name) {
  return "<a href=\"#r" + std::to_string(id) + "\">" + Shown(name) + "</a>";
}

std::string Date() {
  // A reproducible build of the page sets the date it shows.
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  const time_t now = epoch != nullptr && epoch[0] != '\0'
                         ? static_cast<time_t>(strtoll(epoch, nullptr, 10))
                         : time(nullptr);
  struct tm utc;
  char text[32] = "";
  if (gmtime_r(&now, &utc) != nullptr)
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// A device that needs looking at: its findings' weight, then its failures.
struct Ranked {
  Severity severity;
  int failed;
  size_t id;
  std::string name;
  std::string items;     // the failed items, "12 40"
  std::string findings;  // "rebuilt efs/FactoryApp/test_nv; ..."
  bool operator<(const Ranked& other) const {
    if (severity != other.severity)
      return severity > other.severity;
    if (failed != other.failed)
      return failed > other.failed;
    return id < other.id;
  }
};

class HtmlOut : public ReportSink {
 public:
  HtmlOut(FILE* out, const std::string& name, const std::string& under, const std::string& made_by)
      : out_(out), name_(name), under_(under), made_by_(made_by) {
    std::string pattern = ScratchDirectory() + "/trellane-report-rows-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      throw ReportError{"cannot make a file like " + pattern + ": " + strerror(errno)};
    unlink(pattern.c_str());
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
    const size_t id = ++rows_written_;
    const std::string name = device.root.substr(under_.size());
    if (!device.unusable.has_value()) {
      const Severity severity = WorstSeverity(device);
      ++severities_[severity];
      std::string items;
      for (int item = 1; item <= kTestItems; ++item) {
        if (TallyOf(device.results[item - 1]) != kFailed)
          continue;
        items += (items.empty() ? "" : " ") + std::to_string(item);
        std::vector<std::pair<size_t, std::string>>& which = failed_on_[item - 1];
        if (which.size() < kNamesShown)
          which.emplace_back(id, name);
      }
      if (severity != kNoFinding || !items.empty()) {
        ++needing_look_;
        std::string findings;
        for (const Finding& finding : device.findings)
          findings += (findings.empty() ? "" : "; ") + finding.kind + " " + finding.path;
        ranked_.push_back({severity, device.counts[kFailed], id, name, items, findings});
        std::sort(ranked_.begin(), ranked_.end());
        if (ranked_.size() > kRankedDevices)
          ranked_.pop_back();
      }
    }
    if (id % kChunkRows == 1)
      WriteOut(rows_, ChunkStart(), "the page's rows");
    WriteOut(rows_, Row(device, id, name), "the page's rows");
    if (id % kChunkRows == 0)
      WriteOut(rows_, "</tbody></table></div>\n", "the page's rows");
  }

  void Finish(const Totals& totals) override {
    WriteOut(out_, Head(totals), name_);
    FinishOut(rows_, "the page's rows", false);
    rewind(rows_);
    std::vector<char> chunk(64 * 1024);
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), rows_)) > 0)
      WriteOut(out_, std::string_view(chunk.data(), got), name_);
    if (ferror(rows_))
      throw ReportError{"cannot read back the page's rows: " + std::string(strerror(errno))};
    WriteOut(out_,
             std::string(rows_written_ % kChunkRows != 0 ? "</tbody></table></div>\n" : "") +
                 "</body>\n</html>\n",
             name_);
    FinishOut(out_, name_, false);
  }

 private:
  std::string RankedItems(const Totals& totals) const {
    const std::vector<std::pair<size_t, int>> failed = MostFailed(totals);
    std::string html = "<section><h2>Items that failed most</h2>\n";
    if (failed.empty())
      return html + "<p>No item failed.</p></section>\n";
    html += "<table class=rank id=rank><thead><tr><th>item<th>devices<th>which</thead><tbody>\n";
    for (size_t i = 0; i < failed.size() && i < kRankedItems; ++i) {
      const auto& [count, item] = failed[i];
      html += "<tr><td class=c>" + std::to_string(item) + "<td class=c>" + std::to_string(count) +
              "<td>";
      for (const auto& [id, name] : failed_on_[item - 1])
        html += Link(id, name) + " ";
      if (count > failed_on_[item - 1].size())
        html += "and " + std::to_string(count - failed_on_[item - 1].size()) + " more";
      html += "\n";
    }
    return html + "</tbody></table></section>\n";
  }

  std::string RankedDevices() const {
    std::string html = "<section><h2>Devices with an F or a finding</h2>\n";
    if (ranked_.empty())
      return html + "<p>None.</p></section>\n";
    html +=
        "<p>" + std::to_string(needing_look_) + (needing_look_ == 1 ? " device" : " devices") +
        (needing_look_ > ranked_.size() ? "; the first " + std::to_string(ranked_.size()) +
                                              " by the weight of their findings, then by failures"
                                        : ", by the weight of their findings, then by failures") +
        ":</p>\n<table class=devs id=devs><thead><tr><th>device<th>F<th>failed "
        "items<th>findings</thead><tbody>\n";
    for (const Ranked& device : ranked_) {
      static constexpr const char* kMarks[] = {"", "<span class=\"mark s1\">i</span>",
                                               "<span class=\"mark s2\">!</span>"};
      html += "<tr><td>" + std::string(kMarks[device.severity]) + Link(device.id, device.name) +
              "<td class=c>" + std::to_string(device.failed) + "<td>" + device.items + "<td>" +
              Shown(device.findings) + "\n";
    }
    return html + "</tbody></table></section>\n";
  }

  std::string Head(const Totals& totals) const {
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
        "px}\n</style>\n</head>\n<body>\n<header>\n<h1>Factory test report</h1>\n" +
        "<p class=made>Made " + Date() + " by <code>" + Escaped(made_by_) + "</code></p>\n" +
        "<p class=sum>" + std::to_string(totals.roots) + " roots" +
        (under_.empty() ? std::string() : " under <code>" + Shown(under_) + "</code>") + ": " +
        std::to_string(totals.read) + " read, " + std::to_string(totals.unusable) + " unusable, " +
        std::to_string(totals.flagged.size()) + " flagged (" +
        std::to_string(severities_[kSerious]) + " serious, " +
        std::to_string(severities_[kNotice]) + " notice).</p>\n<div class=top>\n" +
        RankedItems(totals) + RankedDevices() + "</div>\n" +
        "<p class=legend><span class=\"k\" style=\"background:var(--p);color:#fff\">P</span> "
        "passed <span class=\"k\" style=\"background:var(--f);color:#fff\">F</span> failed "
        "<span class=\"k\" style=\"background:var(--n)\">N</span> no result <span class=\"k\" "
        "style=\"background:var(--o);color:#fff\">?</span> other character <span "
        "class=\"k\">-</span> not read &middot; outlined: the History NV last says otherwise "
        "&middot; <span class=\"mark s2\">!</span> serious: evidence lost, altered or not to "
        "be trusted (a rebuilt Test NV, a link, a file too long) &middot; <span class=\"mark "
        "s1\">i</span> notice: a file the device restores by itself &middot; <span "
        "class=\"mark su\">&times;</span> the root cannot be read &middot; hover a name for "
        "its findings, a bar for its counts; msg opens a device's history and messages</p>\n"
        "</header>\n<div class=grid><table class=heat>\n" +
        ColumnGroup() + "<thead>\n" + "<tr class=bars><th class=r>devices failed</th>";
    size_t most = 1;
    for (const std::array<size_t, kTallies>& count : totals.items)
      most = std::max(most, count[kFailed]);
    for (int item = 1; item <= kTestItems; ++item)
      head += BarCell(item, totals.items[item - 1], most);
    head += "<th colspan=" + std::to_string(kTotals + 1) +
            "></th></tr>\n<tr class=items><th class=r>device</th>";
    for (int item = 1; item <= kTestItems; ++item)
      head += "<th>" + std::to_string(item) + "</th>";
    head += "<th>P</th><th>F</th><th>N</th><th>oth</th><th>log</th></tr>\n</thead></table></div>\n";
    return head;
  }

  static std::string ColumnGroup() {
    return "<colgroup><col class=cr><col span=" + std::to_string(kTestItems) +
           " class=ci><col span=" + std::to_string(kTotals) +
           " class=ct><col class=cl></colgroup>\n";
  }

  // A table of rows; until it is in view, the browser takes it for as tall as
  // its rows will be.
  std::string ChunkStart() const {
    return "<div class=chunk style=\"contain-intrinsic-size:auto " +
           std::to_string(kChunkRows * kRowHeight) + "px\"><table class=heat>" + ColumnGroup() +
           "<tbody>\n";
  }

  FILE* out_;
  std::string name_;
  std::string under_;
  std::string made_by_;
  FILE* rows_ = nullptr;
  size_t rows_written_ = 0;
  std::array<size_t, kSerious + 1> severities_{};
  std::array<std::vector<std::pair<size_t, std::string>>, kTestItems> failed_on_;
  std::vector<Ranked> ranked_;  // the first kRankedDevices, in order
  size_t needing_look_ = 0;
};

}  // namespace

std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name,
                                     const std::string& roots_under, const std::string& made_by) {
  return std::make_unique<HtmlOut>(out, name, roots_under, made_by);
}

}  // namespace trellane_tool
