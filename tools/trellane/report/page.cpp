// SPDX-License-Identifier: Apache-2.0
// The report's page: one self-contained HTML file, its style and script
// inline, that nothing on it fetches (its Content-Security-Policy says so).
// On top, plain HTML that needs no script: the summary, the items that
// failed most and the devices to look at, unusable ones first. Below, a
// heatmap of devices by items, drawn by the page's script onto a canvas the
// size of the window from compact data: a line per device, one character per
// cell. A device's row and panel (its findings, History NV and messages) are
// made into HTML only when asked for, from that line and from its panel's
// text, kept as prepared HTML in a data block the browser does not parse as
// markup. So the browser's work grows with what is on screen, not with the
// number of cells: a lot of a hundred thousand devices opens in seconds.
// The tables on top and the bar row need every device, so the lines go to
// unlinked temporary files as they come and follow the top once it is known.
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

#include "capture.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/output_file.h"
#include "report/sinks.h"
#include "scratch/copy_sysroot.h"
#include "version.h"

namespace trellane_tool {
namespace {

// Column widths in pixels, the same for the header table and the canvas:
// with the page's margins they fit a screen 1400 pixels wide.
constexpr int kRootWidth = 150;
// The script gets this width as WI and places the cell of item k at W0 + k * WI, while the header
// table takes it from its col.ci rule. Both come from this constant, so the canvas columns stay
// under the header's.
constexpr int kItemWidth = 11;
constexpr int kTotalWidth = 26;
// The script does not get this width: drawRow ends the message count 34 pixels into the column,
// two short of its edge, with the 34 written out. A change here needs a matching change there.
constexpr int kLogWidth = 36;
// The height given to the item with the largest failure count; BarCell scales the others to it.
// The bar row is 62 pixels high in kStyle, and the rest is room for the count set vertically above
// the bar.
constexpr int kBarHeight = 24;
// Passed, failed, no result and other. The script has this number written out too, as 4 * WT in
// drawRow and within the N + 5 columns of rowHtml (these four and the message count), so it cannot
// change here alone.
constexpr int kTotals = 4;
// The script gets this as R. It fills R - 1 pixels of a row for a cell, sizes the map as lines
// times R, and finds the clicked device by dividing the position by R.
constexpr int kRowHeight = 14;  // a cell's 13 pixels and the line under it
// What the tables on top show: the items that failed most, each with the
// first of its devices, and the devices that most need looking at.
constexpr size_t kRankedItems = 10;
// Add stops collecting an item's names at this number, so it bounds the memory held per item as
// well as the table's last column.
constexpr size_t kNamesShown = 10;
constexpr size_t kRankedDevices = 20;

// The colours here are repeated in the script's colour, ink and marks tables, since drawing on a
// canvas does not go by these classes; change both together. A plain heatmap cell has the passed
// colour, which is why rowHtml gives a P no class. The heatmap's column widths are not set here:
// Head appends them from the constants above.
constexpr char kStyle[] = R"(
:root{--p:#1a7f37;--f:#cf222e;--n:#e6eaef;--o:#8a5c00;--w:#8a5c00;--line:#8c959f}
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
table.heat{table-layout:fixed;border-collapse:separate;border-spacing:0;margin:0}
.heat th,.heat td{padding:0;height:13px;overflow:hidden;white-space:nowrap;text-align:center;
 font:9px/13px ui-monospace,monospace;border-bottom:1px solid #fff}
.heat td{background:var(--p);color:#fff}
.heat thead th,.heat thead td{background:#fff;color:#1f2328;font-weight:normal}
.heat tr.bars td{height:62px;vertical-align:bottom}
.heat tr.bars i{display:block;margin:0 auto 1px;font-style:normal;writing-mode:vertical-rl;
 transform:rotate(180deg);font:9px/11px ui-monospace,monospace}
.heat tr.bars b{display:block;margin:0 2px;background:var(--f)}
.heat tr.items th{border-bottom:1px solid var(--line);font-size:8px}
.heat tbody th,.heat thead .r{position:sticky;left:0;z-index:1;background:#fff;text-align:left;
 padding:0 4px;text-overflow:ellipsis;border-right:1px solid var(--line);font:11px/13px system-ui,sans-serif}
.heat td.f{background:var(--f)}.heat td.n{background:var(--n);color:#57606a}
.heat td.o{background:var(--o)}.heat td.m{background:#fff;color:#6e7781}
.heat td.x{outline:2px solid #1f2328;outline-offset:-2px}
.heat td.t{background:#fff;color:#1f2328;text-align:right;padding-right:3px}
.mark{display:inline-block;width:11px;margin-right:3px;border-radius:2px;color:#fff;
 text-align:center;font:bold 10px/13px system-ui,sans-serif}
.s2{background:var(--f)}.s1{background:var(--w)}.su{background:#57606a}
.heat td.r{background:#fff;text-align:left;padding-left:6px;color:#b3141f;font:11px/13px system-ui,sans-serif}
#map{position:relative}
#heat{position:sticky;display:block;cursor:pointer}
#heat:focus{outline:2px solid #0969da}
#find{margin:4px 0}
#device{position:fixed;left:8px;right:8px;bottom:0;z-index:6;max-height:55vh;overflow:auto;
 padding:6px 10px;background:#fff;border:1px solid var(--line);box-shadow:0 -4px 12px #0003}
#device h3{display:inline;margin:0 12px 0 0;font-size:14px}
#device h4{margin:6px 0 2px;font-size:12px}
#device p{margin:2px 0}
#device ul,#device ol{margin:0;padding-left:20px}
#device table.heat{margin:6px 0}
)";

// Text for the page, in markup or in its data blocks: a data line ends at a
// line end and a field at a tab, so those are character references too.
std::string Escaped(std::string_view text) {
  // The script's escape() writes the same references for the ampersand, the angle brackets and the
  // double quote, and its search compares the result with names escaped here. The two must agree,
  // or a name holding one of these characters is not found.
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        // Without this, text holding a closing script tag would end the data block it stands in,
        // and what follows would be parsed as markup.
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        // Needed where text goes into a double-quoted attribute: the title in BarCell, data-under,
        // and the titles that rowHtml builds from a line's fields.
        escaped += "&quot;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Device bytes for the page: printable ASCII, anything else as \xNN.
std::string Shown(std::string_view bytes) {
  // The order matters. Escaped first, a line end in the bytes would become a character reference
  // and be shown as a break instead of in its \xNN form.
  return Escaped(Printable(bytes));
}

// Zero takes the plural: 0 devices, 1 device, 2 devices.
std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cell for the page's script, one character: the letter it shows (a
// result outside printable ASCII as ?), U+00B7 for no result read and
// U+00BC for <, which must not reach a data block; U+0100 more where the
// History NV last says otherwise. Most cells are P, F or N: one byte.
std::string CellCode(const std::string& result, bool disagrees) {
  // The script shows this code as a dash in its own class, and counts() leaves it out of the four
  // totals it returns.
  unsigned code = 0xb7;
  if (!result.empty()) {
    const unsigned char c = static_cast<unsigned char>(result[0]);
    // Bytes outside 0x20 to 0x7e become a question mark, so a tab or a line end in a result cannot
    // split the line this cell goes into. The script counts such a cell as "other", like a real
    // question mark.
    code = c == '<' ? 0xbc : c >= 0x20 && c < 0x7f ? c : '?';
  }
  // Adding 0x100 leaves the low byte as it was, so the script gets the letter back with code &
  // 0xff and the outline with code >= 0x100.
  if (disagrees)
    code += 0x100;
  if (code < 0x80)
    return std::string(1, static_cast<char>(code));
  // Two bytes of UTF-8 reach up to 0x7ff, and the largest code here is 0x1bc. An outlined F is
  // 0x46 + 0x100 = 0x146: shifted right by 6 it is 5, its low six bits are 6, and the bytes are
  // 0xc5 0x86. JavaScript reads them as one character, so the cell of item k + 1 stays at index k.
  return {static_cast<char>(0xc0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3f))};
}

// The flag at a device's name, by how much its worst finding weighs; the
// script draws the same from the first field of its line.
std::string Mark(bool unusable, Severity severity) {
  // Tested before the severity, because Add gives an unreadable device kNoFinding, which on its
  // own would leave it without a mark.
  if (unusable)
    return "<span class=\"mark su\" title=\"cannot be read\">&times;</span>";
  switch (severity) {
    case kSerious:
      return "<span class=\"mark s2\" title=\"serious finding\">!</span>";
    case kNotice:
      return "<span class=\"mark s1\" title=\"notice\">i</span>";
    default:
      return "";
  }
}

const char* MarkCode(const Device& device) {
  if (device.unusable.has_value())
    return "x";
  // Indexed by the Severity itself, so the order must follow its values: no finding, notice,
  // serious. The codes are keys in the script's marks and markHtml; the empty one is in neither,
  // so no flag is drawn for it.
  static constexpr const char* kCodes[] = {"", "i", "!"};
  return kCodes[WorstSeverity(device)];
}

// Makes the panel as a single line. Add ends it with a line end and the script finds the panel of
// device i by counting line ends, so no raw line end may be written into the markup here; device
// text goes through Shown or Escaped for the same reason.
std::string Panel(const Device& device) {
  // An unreadable device gets its reason alone. The script's open() leaves out the table of cells
  // for it too, so this paragraph is what stands under the name.
  if (device.unusable.has_value())
    return "<p>cannot be read: " + Escaped(*device.unusable) + "</p>";
  std::string panel = "<h4>Test NV</h4><p>";
  // An empty file still has a value in found and is reported as 0 characters long; having no value
  // is the separate case of no regular file.
  if (!device.found.has_value()) {
    panel += "no regular file found";
  } else if (device.rebuilt) {
    panel += "found " + Plural(device.found->size(), "character", "characters") + " long, <code>" +
             Shown(*device.found) + "</code>; rebuilt from the History NV";
  } else {
    panel += "found " + Plural(device.found->size(), "character", "characters") + " long";
  }
  panel += "</p>";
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
    // Items are numbered from 1 and the arrays from 0, hence item - 1 here and wherever an item
    // picks an element.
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
      // The buffer's name is compared with a std::string, so the characters are compared and not
      // two pointers.
      panel += "<li><code>" + std::string(message.priority == 6 ? "E " : "D ") +
               Shown(message.tag) +
               (BufferName(message.buffer_id) == std::string("radio") ? " (radio)" : "") + ": " +
               Shown(message.text) + "</code></li>";
    }
    panel += "</ol>";
  }
  return panel;
}

// A device's line for the script: its mark, its name, and then either its
// cells, its messages' count and what the History NV last says of each
// outlined cell, or why it cannot be read. Every text is escaped.
std::string Line(const Device& device, const std::string& name) {
  // The script splits the line at tabs and reads the fields by number: 0 is the mark, 1 the name,
  // 2 the cells or the reason, 3 the message count, and 4 onwards the last words. A field added
  // before the last words would shift them and needs a change in rowHtml.
  std::string line = std::string(MarkCode(device)) + "\t" + Shown(name) + "\t";
  // The reason takes the place of the cells in field 2. The script looks for x in field 0 before
  // it reads cells or a count, so the line can end here.
  if (device.unusable.has_value())
    return line + Escaped(*device.unusable) + "\n";
  std::string says;
  for (int item = 1; item <= kTestItems; ++item) {
    // The binary search needs disagreeing in ascending order; in another order, some cells could
    // lose their outline and their title.
    const bool disagrees =
        std::binary_search(device.disagreeing.begin(), device.disagreeing.end(), item);
    line += CellCode(device.results[item - 1], disagrees);
    // Collected in item order, because rowHtml hands these fields out from left to right. With
    // items 3 and 40 outlined, field 4 belongs to item 3 and field 5 to item 40.
    if (disagrees)
      says += "\t" + Shown(LastWord(device.item_history[item - 1]));
  }
  return line + "\t" + std::to_string(device.messages.size()) + says + "\n";
}

std::string BarCell(int item, const std::array<size_t, kTallies>& count, size_t most) {
  const size_t failed = count[kFailed];
  // Adding half of most before the division rounds to the nearest pixel, and the minimum of 1
  // keeps a rare failure visible. With most at 100, 50 failures give (1200 + 50) / 100 = 12
  // pixels, and 1 failure gives 74 / 100 = 0, raised to 1. most must be at least failed, so that
  // no bar is higher than kBarHeight.
  const int height =
      failed == 0 ? 0 : std::max(1, static_cast<int>((failed * kBarHeight + most / 2) / most));
  const std::string title =
      "item " + std::to_string(item) + ": F " + std::to_string(failed) + ", P " +
      std::to_string(count[kPassed]) + ", N " + std::to_string(count[kNoResult]) + ", other " +
      std::to_string(count[kOther]) + ", none " + std::to_string(count[kNone]);
  // An item without failures shows no number and a bar of height 0, while data-failed still says
  // 0.
  return "<td class=b data-failed=" + std::to_string(failed) + " title=\"" + Escaped(title) +
         "\"><i>" + (failed == 0 ? std::string() : std::to_string(failed)) +
         "</i><b style=\"height:" + std::to_string(height) + "px\"></b></td>";
}

// The id counts from 1, as Add gives it out. The row for it need not be in the page yet: the
// script's follow() reads the number from the address, so #r5 opens the device at index 4 of the
// lines.
std::string Link(size_t id, const std::string& name) {
  return "<a href=\"#r" + std::to_string(id) + "\">" + Shown(name) + "</a>";
}

std::string Date() {
  // A reproducible build of the page sets the date it shows.
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  // The variable is read as seconds since the start of 1970 in UTC, so 0 gives 1970-01-01 00:00
  // UTC. An empty variable counts as unset, and the clock is used.
  const time_t now = epoch != nullptr && epoch[0] != '\0'
                         ? static_cast<time_t>(strtoll(epoch, nullptr, 10))
                         : time(nullptr);
  struct tm utc;
  char text[32] = "";
  // gmtime_r fails when the year does not fit in a struct tm. The text then stays empty and the
  // page is made without a date.
  if (gmtime_r(&now, &utc) != nullptr)
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// A device that needs looking at: one that cannot be read first, then its
// findings' weight, then its failures.
struct Ranked {
  bool unusable;
  Severity severity;
  int failed;
  size_t id;
  std::string name;
  std::string items;     // the failed items, "12 40"
  std::string findings;  // "rebuilt efs/FactoryApp/test_nv; ...", or why it cannot be read
  // Smaller means nearer the top of the table. Unreadable devices carry kNoFinding and 0 failures,
  // so among themselves they are ordered by id, which is the order they came in. Ids are unique,
  // so no two devices tie, and the same input in the same order gives the same table.
  bool operator<(const Ranked& other) const {
    if (unusable != other.unusable)
      return unusable;
    // This test and the next are turned round, so that the heavier device sorts first. A device
    // with a serious finding and no failure goes before one with a notice and 30 failures.
    if (severity != other.severity)
      return severity > other.severity;
    if (failed != other.failed)
      return failed > other.failed;
    return id < other.id;
  }
};

// The page's script: it draws the rows in view onto the canvas from the
// lines in #rows, and makes a device's row and panel (from #panels) when it
// is clicked, chosen with the keys, found by name or linked to from the top.
constexpr char kScript[] = R"(
(function () {
  "use strict";
  const R = @ROW@, W0 = @ROOTW@, WI = @ITEMW@, WT = @TOTALW@, N = @ITEMS@;
  const lines = document.getElementById("rows").textContent.split("\n");
  lines.pop();
  const under = document.body.dataset.under;
  const map = document.getElementById("map");
  const canvas = document.getElementById("heat");
  const grid = document.querySelector(".grid");
  const panel = document.getElementById("device");
  const context = canvas.getContext("2d");
  const colour = {p: "#1a7f37", f: "#cf222e", n: "#e6eaef", o: "#8a5c00", m: "#fff"};
  const ink = {p: "#fff", f: "#fff", n: "#57606a", o: "#fff", m: "#6e7781"};
  const marks = {"!": ["#cf222e", "!"], i: ["#8a5c00", "i"], x: ["#57606a", "\u00d7"]};
  const decoder = document.createElement("textarea");
  let panels = null, starts = null, chosen = -1, pending = false;

  function text(html) {
    decoder.innerHTML = html;
    return decoder.value;
  }
  function fields(i) {
    return lines[i].split("\t");
  }
  // A cell's class and letter from its character.
  function cell(code) {
    const b = code & 0xff;
    const letter = b === 0xb7 ? "-" : b === 0xbc ? "<" : String.fromCharCode(b);
    const kind = b === 0xb7 ? "m" : letter === "P" ? "p" : letter === "F" ? "f" : letter === "N" ? "n" : "o";
    return [kind, letter, code >= 0x100];
  }
  function counts(cells) {
    const c = {p: 0, f: 0, n: 0, o: 0, m: 0};
    for (let k = 0; k < cells.length; k++) c[cell(cells.charCodeAt(k))[0]]++;
    return [c.p, c.f, c.n, c.o];
  }
  function escape(s) {
    return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
  }
  const markHtml = {"!": '<span class="mark s2" title="serious finding">!</span>',
    i: '<span class="mark s1" title="notice">i</span>',
    x: '<span class="mark su" title="cannot be read">&times;</span>'};

  // The device's row as HTML, its cells as the canvas draws them.
  function rowHtml(i) {
    const f = fields(i);
    let row = "<tr class=" + (f[0] === "x" ? "u" : "d") + " id=r" + (i + 1) + '><th scope=row title="' +
      escape(under) + f[1] + '">' + (markHtml[f[0]] || "") + f[1];
    if (f[0] === "x") return row + "<td class=r colspan=" + (N + 5) + ">cannot be read: " + f[2] + "</tr>";
    let says = 4;
    for (let k = 0; k < N; k++) {
      const [kind, letter, outlined] = cell(f[2].charCodeAt(k));
      row += outlined ? '<td class="' + kind + ' x" title="the History NV last says ' + f[says++] + '">'
                      : kind === "p" ? "<td>" : "<td class=" + kind + ">";
      row += escape(letter) + "</td>";
    }
    for (const count of counts(f[2])) row += "<td class=t>" + count + "</td>";
    return row + "<td class=t>" + f[3] + "</td></tr>";
  }
  function panelHtml(i) {
    if (panels === null) {
      panels = document.getElementById("panels").textContent;
      starts = [0];
      for (let at = panels.indexOf("\n"); at >= 0; at = panels.indexOf("\n", at + 1)) starts.push(at + 1);
    }
    return panels.slice(starts[i], starts[i + 1] - 1);
  }
  function open(i) {
    const f = fields(i);
    // A device that cannot be read has no cells: its panel says why.
    panel.innerHTML = "<h3>" + f[1] + "</h3><button type=button id=close>Close</button>" +
      (f[0] === "x" ? "" : "<table class=heat>" + document.getElementById("cols").innerHTML + "<tbody>" +
       rowHtml(i) + "</tbody></table>") + panelHtml(i);
    panel.hidden = false;
    document.getElementById("close").onclick = () => { panel.hidden = true; canvas.focus(); };
  }
  function choose(i, scroll) {
    chosen = Math.max(0, Math.min(lines.length - 1, i));
    if (scroll) {
      const top = map.getBoundingClientRect().top + window.scrollY + chosen * R - grid.offsetHeight - 3 * R;
      window.scrollTo(0, Math.max(0, top));
    }
    open(chosen);
    redraw();
  }

  function drawRow(i, y) {
    const f = fields(i);
    context.fillStyle = "#fff";
    context.fillRect(0, y, canvas.width, R);
    let x = 4;
    if (marks[f[0]]) {
      context.fillStyle = marks[f[0]][0];
      context.fillRect(x, y + 1, 11, 12);
      context.fillStyle = "#fff";
      context.font = "bold 10px system-ui,sans-serif";
      context.textAlign = "center";
      context.fillText(marks[f[0]][1], x + 5.5, y + 11);
      x += 14;
    }
    context.fillStyle = "#1f2328";
    context.font = "11px system-ui,sans-serif";
    context.textAlign = "left";
    let name = text(f[1]);
    while (name.length > 1 && context.measureText(name).width > W0 - x - 4) name = name.slice(0, -2) + "\u2026";
    context.fillText(name, x, y + 11);
    context.fillStyle = "#8c959f";
    context.fillRect(W0 - 1, y, 1, R);
    if (f[0] === "x") {
      context.fillStyle = "#b3141f";
      context.fillText("cannot be read: " + text(f[2]), W0 + 6, y + 11);
      return;
    }
    context.font = "9px ui-monospace,monospace";
    context.textAlign = "center";
    for (let k = 0; k < N; k++) {
      const [kind, letter, outlined] = cell(f[2].charCodeAt(k));
      const left = W0 + k * WI;
      context.fillStyle = colour[kind];
      context.fillRect(left, y, WI, R - 1);
      if (outlined) {
        context.strokeStyle = "#1f2328";
        context.lineWidth = 2;
        context.strokeRect(left + 1, y + 1, WI - 2, R - 3);
      }
      context.fillStyle = ink[kind];
      context.fillText(letter, left + WI / 2, y + 10);
    }
    context.fillStyle = "#1f2328";
    context.textAlign = "right";
    const right = W0 + N * WI;
    counts(f[2]).forEach((count, k) => context.fillText(count, right + (k + 1) * WT - 3, y + 10));
    context.fillStyle = "#0969da";
    context.fillText(f[3] === "1" ? "1 msg" : f[3] + " msg", right + 4 * WT + 34, y + 10);
  }
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(draw);
  }
  function draw() {
    pending = false;
    const scale = window.devicePixelRatio || 1;
    const height = Math.max(R, Math.min(lines.length * R, window.innerHeight - grid.offsetHeight));
    if (canvas.height !== Math.round(height * scale)) {
      canvas.width = Math.round(canvas.clientWidth * scale);
      canvas.height = Math.round(height * scale);
      canvas.style.height = height + "px";
    }
    canvas.style.top = grid.offsetHeight + "px";
    context.setTransform(scale, 0, 0, scale, 0, 0);
    const offset = canvas.getBoundingClientRect().top - map.getBoundingClientRect().top;
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, height);
    for (let i = Math.floor(offset / R); i < lines.length && i * R < offset + height; i++) {
      drawRow(i, i * R - offset);
      if (i === chosen) {
        context.strokeStyle = "#0969da";
        context.lineWidth = 2;
        context.strokeRect(1, i * R - offset + 1, canvas.clientWidth - 2, R - 2);
      }
    }
  }

  map.style.height = lines.length * R + "px";
  canvas.addEventListener("click", (event) => {
    choose(Math.floor((event.clientY - map.getBoundingClientRect().top) / R), false);
  });
  canvas.addEventListener("keydown", (event) => {
    const page = Math.max(1, Math.floor(canvas.clientHeight / R) - 1);
    const step = {ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page}[event.key];
    if (step !== undefined) choose(chosen < 0 ? 0 : chosen + step, true);
    else if (event.key === "Home") choose(0, true);
    else if (event.key === "End") choose(lines.length - 1, true);
    else if (event.key === "Escape") panel.hidden = true;
    else return;
    event.preventDefault();
  });
  const find = document.getElementById("find");
  find.hidden = false;
  find.addEventListener("submit", (event) => {
    event.preventDefault();
    const wanted = escape(document.getElementById("q").value);
    const at = lines.findIndex((line) => line.split("\t", 2)[1].includes(wanted));
    document.getElementById("found").textContent = at < 0 ? "no device by that name" : "";
    if (at >= 0) choose(at, true);
  });
  function follow() {
    const link = /^#r([0-9]+)$/.exec(location.hash);
    if (link && +link[1] >= 1 && +link[1] <= lines.length) choose(+link[1] - 1, true);
  }
  window.addEventListener("hashchange", follow);
  // A link to the device already chosen changes no hash: open it again all the same.
  document.addEventListener("click", (event) => {
    const link = event.target.closest && event.target.closest('a[href^="#r"]');
    if (link && link.getAttribute("href") === location.hash) follow();
  });
  window.addEventListener("scroll", redraw, {passive: true});
  window.addEventListener("resize", redraw);
  // The page's check in a browser has every row made by the same function.
  window.trellaneRow = rowHtml;
  draw();
  follow();
})();
)";

// Fills the layout constants into kScript, so that the canvas is drawn with the widths Head gives
// the header table. The result goes inside a script element, so kScript must not hold a closing
// script tag, not even within a string.
std::string Script() {
  std::string script = kScript;
  for (const auto& [name, value] : {std::pair<const char*, int>{"ROW", kRowHeight},
                                    {"ROOTW", kRootWidth},
                                    {"ITEMW", kItemWidth},
                                    {"TOTALW", kTotalWidth},
                                    {"ITEMS", kTestItems}}) {
    // Both @ signs belong to the token, and each token stands in kScript once, as just the first
    // one found is replaced. A token that is missing from kScript makes find return npos and
    // replace throw std::out_of_range.
    const std::string token = std::string("@") + name + "@";
    script.replace(script.find(token), token.size(), std::to_string(value));
  }
  return script;
}

// An unlinked temporary file that a part of the page goes to as it comes:
// nullptr with *why when it cannot be made.
FILE* TemporaryFile(const char* what, std::string* why) {
  // mkostemp writes the name it chose over the six X characters, so they must come last and the
  // string must be writable.
  std::string pattern = ScratchDirectory() + "/trellane-report-" + what + "-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot make a file like " + pattern + ": " + strerror(errno);
    return nullptr;
  }
  // With its name gone the file is reached through fd alone, and the system frees its space once
  // that is closed, even if the process is killed. So it needs no entry for removal on a signal,
  // unlike the temporary file in OutputFile.
  unlink(pattern.c_str());
  // Opened for reading too, because Append reads back through the same stream what Add wrote. From
  // here on fclose closes the descriptor as well.
  FILE* file = fdopen(fd, "w+");
  // A failed fdopen has not taken the descriptor over, so it has to be closed separately. The null
  // pointer is then returned below, with *why set.
  if (file == nullptr) {
    close(fd);
    *why = "cannot open a temporary file: " + std::string(strerror(errno));
  }
  return file;
}

// Gathers in Add and writes the page in Finish. Add puts one line per device into each of two
// temporary files and keeps counts and short, bounded lists in memory. A device's line number,
// counted from 1, is the same in both files and is its id in links and rows, so the files must
// stay in step. Finish comes once, after the last Add.
class HtmlOut : public ReportSink {
 public:
  HtmlOut(FILE* out, const std::string& name, const std::string& under, const std::string& made_by,
          std::string* why)
      : out_(out), name_(name), under_(under), made_by_(made_by) {
    // If the rows file cannot be made the panels file is not tried, so *why keeps the first
    // reason. A constructor returns nothing, so HtmlSink tells a failure by *why; an object that
    // failed here must not be given devices.
    rows_ = TemporaryFile("rows", why);
    if (rows_ != nullptr)
      panels_ = TemporaryFile("panels", why);
  }

  // Both pointers start as nullptr, so this also holds for an object whose constructor made one
  // file or none. The stream for the page itself is left open for its owner.
  ~HtmlOut() override {
    if (rows_ != nullptr)
      fclose(rows_);
    if (panels_ != nullptr)
      fclose(panels_);
  }

  std::string Add(const Device& device) override {
    const size_t id = ++rows_written_;
    // Cuts off the part that the roots share: with under_ as "lot/", the root "lot/a1" is shown as
    // "a1". The root must begin with under_, as only its length is used here. The script joins the
    // two again for the title of a row.
    const std::string name = device.root.substr(under_.size());
    const bool unusable = device.unusable.has_value();
    // An unreadable device is left out of severities_ and failed_on_, so the serious and notice
    // counts in the summary cover devices that were read.
    const Severity severity = unusable ? kNoFinding : WorstSeverity(device);
    std::string items;
    if (!unusable) {
      ++severities_[severity];
      for (int item = 1; item <= kTestItems; ++item) {
        if (TallyOf(device.results[item - 1]) != kFailed)
          continue;
        // The list doubles as the test for a failure below: it stays empty when no item failed.
        items += (items.empty() ? "" : " ") + std::to_string(item);
        std::vector<std::pair<size_t, std::string>>& which = failed_on_[item - 1];
        // The names kept are the first to arrive, not the worst; RankedItems gets the number of
        // the others from the totals.
        if (which.size() < kNamesShown)
          which.emplace_back(id, name);
      }
    }
    if (unusable || severity != kNoFinding || !items.empty()) {
      ++needing_look_;
      // The reason, paths and names are stored as they are and escaped when RankedDevices writes
      // them. Escaping them here too would show the references themselves on the page.
      std::string findings = unusable ? "cannot be read: " + *device.unusable : "";
      for (const Finding& finding : device.findings)
        findings += (findings.empty() ? "" : "; ") + finding.kind + " " + finding.path;
      ranked_.push_back(
          {unusable, severity, unusable ? 0 : device.counts[kFailed], id, name, items, findings});
      // Sorting after every addition keeps ranked_ at kRankedDevices or fewer, so no sort handles
      // more than 21 entries, however many devices come. A dropped device has 20 ahead of it and
      // later ones cannot bring it forward, so the result is the same as sorting them all at the
      // end.
      std::sort(ranked_.begin(), ranked_.end());
      if (ranked_.size() > kRankedDevices)
        ranked_.pop_back();
    }
    // When one of the two writes fails, the files no longer match line for line, and the reason is
    // returned to the caller. A failed row also means its panel is not tried.
    const std::string failed = WriteOut(rows_, Line(device, name), "the page's rows");
    // The line end closes the panel: the script cuts from one start to just before the line end
    // that precedes the next start. The last panel needs it as much as the others.
    return failed.empty() ? WriteOut(panels_, Panel(device) + "\n", "the page's panels") : failed;
  }

  // Nothing goes to out_ before this call, because the tables in Head need the whole run. Each
  // step is taken only if those before it succeeded, so the reason returned is that of the first
  // failure.
  std::string Finish(const Totals& totals) override {
    std::string failed = WriteOut(out_, Head(totals), name_);
    if (failed.empty())
      failed = WriteOut(out_, "<script type=\"text/plain\" id=rows>", name_);
    if (failed.empty())
      failed = Append(rows_, "the page's rows");
    if (failed.empty())
      failed = WriteOut(out_, "</script>\n<script type=\"text/plain\" id=panels>", name_);
    if (failed.empty())
      failed = Append(panels_, "the page's panels");
    // The script runs as soon as it is parsed and at once looks up the rows, the canvas and the
    // header grid. Placed before them it would find nothing, so it comes last.
    if (failed.empty())
      failed =
          WriteOut(out_, "</script>\n<script>" + Script() + "</script>\n</body>\n</html>\n", name_);
    // Flushed but not closed: the owner of the stream still has to finish with it, as
    // OutputFile::Commit does before it renames the file.
    return failed.empty() ? FinishOut(out_, name_, false) : failed;
  }

 private:
  // A temporary file's lines, as they were written: why they could not be, or "".
  std::string Append(FILE* part, const char* what) {
    // Flushing brings out the failure of a write that was still buffered, such as on a full disk.
    // It must come before the rewind, which clears the stream's error flag and would hide an
    // earlier failure.
    std::string failed = FinishOut(part, what, false);
    if (!failed.empty())
      return failed;
    // Goes back to the first line. C also requires a flush or a repositioning between writing to a
    // stream and reading from it.
    rewind(part);
    // The part is copied in pieces of 64 KiB, so the memory used does not grow with the number of
    // devices.
    std::vector<char> chunk(64 * 1024);
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), part)) > 0) {
      failed = WriteOut(out_, std::string_view(chunk.data(), got), name_);
      if (!failed.empty())
        return failed;
    }
    // fread returns 0 at the end of the file and on an error alike; this test tells them apart, so
    // a page cut short is not taken for a complete one.
    if (ferror(part))
      return std::string("cannot read back ") + what + ": " + strerror(errno);
    return "";
  }

  std::string RankedItems(const Totals& totals) const {
    const std::vector<std::pair<size_t, int>> failed = MostFailed(totals);
    std::string html =
        "<section aria-labelledby=h-rank><h2 id=h-rank>Items that failed most</h2>\n";
    if (failed.empty())
      return html + "<p>No item failed.</p></section>\n";
    // HTML allows the end tags of rows and cells to be left out: the next row or cell closes the
    // one before it.
    html +=
        "<table class=rank id=rank><thead><tr><th scope=col>item<th scope=col>devices<th "
        "scope=col>which</thead><tbody>\n";
    for (size_t i = 0; i < failed.size() && i < kRankedItems; ++i) {
      const auto& [count, item] = failed[i];
      html += "<tr><td class=c>" + std::to_string(item) + "<td class=c>" + std::to_string(count) +
              "<td>";
      for (const auto& [id, name] : failed_on_[item - 1])
        html += Link(id, name) + " ";
      // count covers the devices that failed the item, while the names stop at kNamesShown: 37
      // failures give ten links and "and 27 more". The test also keeps the unsigned subtraction
      // from wrapping round.
      if (count > failed_on_[item - 1].size())
        html += "and " + std::to_string(count - failed_on_[item - 1].size()) + " more";
      html += "\n";
    }
    return html + "</tbody></table></section>\n";
  }

  std::string RankedDevices() const {
    std::string html = "<section aria-labelledby=h-devs><h2 id=h-devs>Devices to look at</h2>\n";
    // ranked_ is empty just when needing_look_ is 0, since Add raises the count and pushes an
    // entry together and drops one only above the limit.
    if (ranked_.empty())
      return html + "<p>None: every device was read, with no F and no finding.</p></section>\n";
    // With 35 such devices the sentence gives 35 as the count and then says "the first 20"; with
    // 20 or fewer that part is left out.
    html +=
        "<p>" + Plural(needing_look_, "device", "devices") +
        " that cannot be read or have an F or a finding" +
        (needing_look_ > ranked_.size() ? "; the first " + std::to_string(ranked_.size()) : "") +
        ", those that cannot be read first, then by the weight of their findings, then by "
        "failures:</p>\n<table class=devs id=devs><thead><tr><th scope=col>device<th "
        "scope=col>F<th scope=col>failed items<th scope=col>findings</thead><tbody>\n";
    for (const Ranked& device : ranked_) {
      // The failure column stays blank for an unreadable device, because its 0 means that no
      // results were read, not that no item failed.
      html += "<tr><td>" + Mark(device.unusable, device.severity) + Link(device.id, device.name) +
              "<td class=c>" + (device.unusable ? std::string() : std::to_string(device.failed)) +
              "<td>" + device.items + "<td>" +
              (device.unusable ? Escaped(device.findings) : Shown(device.findings)) + "\n";
    }
    return html + "</tbody></table></section>\n";
  }

  // To be called after the last Add, as it uses the lists and severity counts gathered there
  // beside the totals passed in. It ends with the body still open, and Finish adds the data
  // blocks, the script and the closing tags.
  std::string Head(const Totals& totals) const {
    // The fixed part is 150 + 4 * 26 + 36 = 290 pixels, and each item adds 11. With the body's
    // margins of 8 pixels on both sides, a screen 1400 pixels wide has room for 99 items: 290 +
    // 1089 + 16 = 1395.
    const int width = kRootWidth + kTestItems * kItemWidth + kTotals * kTotalWidth + kLogWidth;
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
        "<meta name=\"generator\" content=\"trellane " TRELLANE_VERSION
        "\">\n"
        "<title>Factory test report: " +
        Plural(totals.roots, "root", "roots") + "</title>\n<style>" + kStyle +
        "table.heat,#heat{width:" + std::to_string(width) +
        "px}col.cr{width:" + std::to_string(kRootWidth) +
        "px}col.ci{width:" + std::to_string(kItemWidth) +
        "px}col.ct{width:" + std::to_string(kTotalWidth) +
        "px}col.cl{width:" + std::to_string(kLogWidth) +
        "px}\n</style>\n</head>\n<body data-under=\"" + Shown(under_) +
        "\">\n<header>\n<h1>Factory test report</h1>\n" + "<p class=made>Made " + Date() +
        " by <code>" + Escaped(made_by_) + "</code></p>\n" + "<p class=sum>" +
        Plural(totals.roots, "root", "roots") +
        (under_.empty() ? std::string() : " under <code>" + Shown(under_) + "</code>") + ": " +
        std::to_string(totals.read) + " read, " + std::to_string(totals.unusable) + " unusable, " +
        std::to_string(totals.flagged.size()) + " flagged (" +
        std::to_string(severities_[kSerious]) + " serious, " +
        Plural(severities_[kNotice], "notice", "notices") + ").</p>\n</header>\n<main>\n" +
        "<div class=top>\n" + RankedItems(totals) + RankedDevices() + "</div>\n" +
        "<h2>Every device</h2>\n<p class=legend><span class=\"k\" "
        "style=\"background:var(--p);color:#fff\">P</span> passed <span class=\"k\" "
        "style=\"background:var(--f);color:#fff\">F</span> failed <span class=\"k\" "
        "style=\"background:var(--n);color:#57606a\">N</span> no result <span class=\"k\" "
        "style=\"background:var(--o);color:#fff\">?</span> other character <span "
        "class=\"k\">-</span> not read &middot; outlined: the History NV last says otherwise "
        "&middot; <span class=\"mark s2\">!</span> serious: evidence lost, altered or not to "
        "be trusted (a rebuilt Test NV, a link, a file too long) &middot; <span class=\"mark "
        "s1\">i</span> notice: a file the device restores by itself &middot; <span "
        "class=\"mark su\">&times;</span> the root cannot be read &middot; hover a bar for its "
        "counts; click a device, or choose one with the arrow keys, for its row, findings, "
        "History NV and messages</p>\n"
        "<noscript><p>The heatmap below is drawn by the page's script, which is off: the "
        "tables above and the CSV hold what it shows.</p></noscript>\n"
        "<form id=find role=search hidden><label for=q>Find a device by name</label> <input "
        "id=q type=search> <button>Show</button> <span id=found role=status></span></form>\n"
        "<div class=grid><table class=heat>\n" +
        ColumnGroup() + "<thead>\n" + "<tr class=bars><th scope=row class=r>devices failed</th>";
    // Starting at 1 keeps the divisor in BarCell above 0 even when no item has failed.
    size_t most = 1;
    for (const std::array<size_t, kTallies>& count : totals.items)
      most = std::max(most, count[kFailed]);
    for (int item = 1; item <= kTestItems; ++item)
      head += BarCell(item, totals.items[item - 1], most);
    // One empty cell spans the totals and the message column, so the bar row has as many columns
    // as the row of item numbers under it.
    head += "<td colspan=" + std::to_string(kTotals + 1) +
            "></td></tr>\n<tr class=items><th scope=col class=r>device</th>";
    for (int item = 1; item <= kTestItems; ++item)
      head += "<th scope=col>" + std::to_string(item) + "</th>";
    head +=
        "<th scope=col>P</th><th scope=col>F</th><th scope=col>N</th><th scope=col>oth</th><th "
        "scope=col>log</th></tr>\n</thead></table></div>\n"
        "<div id=map><canvas id=heat tabindex=0 role=img aria-label=\"The heatmap of " +
        Plural(totals.roots, "device", "devices") +
        " by item; the arrow keys choose a device and open its row and panel\"></canvas></div>\n"
        "<template id=cols>" +
        ColumnGroup() +
        "</template>\n<section id=device aria-label=\"The chosen device\" hidden></section>\n"
        "</main>\n";
    return head;
  }

  // The heatmap tables have a fixed layout, so these columns set the widths whatever the cells
  // hold. One copy is in the header table; the other waits in a template, from which the script's
  // open() takes it for the row in the panel, so that row has the same columns as the canvas.
  static std::string ColumnGroup() {
    return "<colgroup><col class=cr><col span=" + std::to_string(kTestItems) +
           " class=ci><col span=" + std::to_string(kTotals) +
           " class=ct><col class=cl></colgroup>\n";
  }

  FILE* out_;
  // Used in error messages alone; nothing is opened by this name.
  std::string name_;
  // Kept as given and escaped where Head writes it. It may be empty, and the summary then leaves
  // out the "under" part.
  std::string under_;
  std::string made_by_;
  FILE* rows_ = nullptr;
  FILE* panels_ = nullptr;
  // The id given out last. It goes up before the writes, so it equals the number of lines in both
  // files as long as none has failed.
  size_t rows_written_ = 0;
  // Indexed by Severity, which makes kSerious the largest value that fits. Devices read without a
  // finding are counted as well, at kNoFinding, though Head prints the other two counts.
  std::array<size_t, kSerious + 1> severities_{};
  // Indexed by item - 1; each entry holds the ids and unescaped names of the first devices that
  // failed the item, in order of arrival.
  std::array<std::vector<std::pair<size_t, std::string>>, kTestItems> failed_on_;
  std::vector<Ranked> ranked_;  // the first kRankedDevices, in order
  // Also counts the devices that ranked_ has dropped, so it is at least ranked_.size().
  size_t needing_look_ = 0;
};

}  // namespace

// The sink writes to out without taking it over, so out must stay open until Finish has returned.
// *why must be empty on entry, because text in it is what marks a failure.
std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name,
                                     const std::string& roots_under, const std::string& made_by,
                                     std::string* why) {
  std::unique_ptr<ReportSink> sink =
      std::make_unique<HtmlOut>(out, name, roots_under, made_by, why);
  // Returning here destroys the sink, which closes the rows file if just the panels file could not
  // be made.
  if (!why->empty())
    return nullptr;
  return sink;
}

}  // namespace trellane_tool
