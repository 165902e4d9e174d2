#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks a trellane report page as a browser rendered it, against the CSV of
the same run:

    check-page.py PAGE DOM SCREENSHOT CSV

PAGE is the file the report wrote; DOM what chromium --dump-dom gave for the
page with probe.js's script added, rendered 1400 pixels wide, which leaves
its measurements in <pre id="probe"> and every device's row, as the page
makes it when asked, in #probe-rows; SCREENSHOT its --screenshot PNG at the
same width. Prints what it counted; exits 1 on a fault.
"""
import csv
import html.parser
import json
import re
import sys

from PIL import Image

ITEMS = 90
WIDTH = 1400
RANKED_ITEMS = 10
NAMES_SHOWN = 10
FORMULA = ("=", "+", "-", "@", "\t", "\r")
# A cell's first class, and what it stands for; P cells have none.
CELL_CLASSES = {"": "P", "p": "P", "f": "F", "n": "N", "o": None, "m": ""}
NOT_CELLS = {"t", "l", "r"}
# The page's colours for P and F cells, which a rendered heatmap must show.
GREEN = (0x1A, 0x7F, 0x37)
RED = (0xCF, 0x22, 0x2E)
# What the canvas holds at a cell's corner, by the cell's class; an outlined
# cell's corner is its outline's.
DRAWN = {"": "1a7f37", "p": "1a7f37", "f": "cf222e", "n": "e6eaef", "o": "8a5c00", "m": "ffffff"}
OUTLINE = "1f2328"

faults = []


def fault(text):
    faults.append(text)
    if len(faults) <= 20:
        print("FAULT: " + text)


class Page(html.parser.HTMLParser):
    """The heatmap's rows, the bar row, the ranked items and the probe."""

    def __init__(self):
        super().__init__()
        self.rows = []  # (class, root title, [(cell class, letter)])
        self.bars = []  # (data-failed, shown text)
        self.ranked = []  # (item, count, [names], text)
        self.probe = ""
        self.marks = []  # each row's flag: s2, s1, su or ""
        self._row_head = False
        self._in_head = False
        self._cell = None
        self._bar = None
        self._rank = False
        self._rank_cells = None
        self._in_probe = False
        self._in_link = False
        self._text = ""

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "tr" and classes and classes[0] in ("d", "u"):
            self.rows.append((attrs["class"], None, []))
            self.marks.append("")
            self._row_head = True
        elif tag == "th" and self._row_head:
            row = self.rows[-1]
            self.rows[-1] = (row[0], (attrs.get("title") or "").split("\n")[0], row[2])
            self._row_head = False
            self._in_head = True
        elif tag == "span" and self._in_head and "mark" in classes:
            self.marks[-1] = classes[-1]
        elif tag == "td" and "b" in classes:
            self._bar = attrs.get("data-failed")
            self._text = ""
        elif tag == "td" and self.rows and not self._rank and not (set(classes) & NOT_CELLS):
            self._cell = " ".join(classes)
            self._text = ""
        elif tag == "table" and attrs.get("id") == "rank":
            self._rank = True
        elif self._rank and tag == "tr":
            self._rank_cells = []
        elif self._rank and tag == "td" and self._rank_cells is not None:
            self._rank_cells.append(([], ""))
        elif self._rank and tag == "a" and self._rank_cells:
            self._in_link = True
            self._text = ""
        elif tag == "pre" and attrs.get("id") == "probe":
            self._in_probe = True

    def handle_data(self, data):
        if self._cell is not None or self._bar is not None or self._in_link:
            self._text += data
        if self._rank and self._rank_cells and not self._in_link:
            names, text = self._rank_cells[-1]
            self._rank_cells[-1] = (names, text + data)
        if self._in_probe:
            self.probe += data

    def handle_endtag(self, tag):
        if tag == "th":
            self._in_head = False
        if tag == "td" and self._cell is not None:
            self.rows[-1][2].append((self._cell, self._text))
            self._cell = None
        elif tag == "td" and self._bar is not None:
            self.bars.append((self._bar, self._text))
            self._bar = None
        elif tag == "a" and self._in_link:
            self._rank_cells[-1][0].append(self._text)
            self._in_link = False
        elif tag == "tr" and self._rank and self._rank_cells:
            cells = self._rank_cells
            self.ranked.append((cells[0][1].strip(), cells[1][1].strip(), cells[2][0], cells[2][1]))
            self._rank_cells = None
        elif tag == "table" and self._rank:
            self._rank = False
        elif tag == "pre" and self._in_probe:
            self._in_probe = False


def expected_letter(result):
    if result == "":
        return "-"
    return result if 0x20 <= ord(result) < 0x7F else "?"


def raw(cell):
    """A CSV cell as the device holds it, without the ' that keeps a formula text."""
    return cell[1:] if cell.startswith("'") and cell[1:].lstrip(" ").startswith(FORMULA) else cell


def printable(text):
    """A CSV cell as the page shows it: the CSV gives each byte above 0x7f as the
    character of that code; the page printable ASCII, a backslash doubled, other
    bytes as \\xNN."""
    shown = ""
    for byte in text.encode("latin-1"):
        if byte == 0x5C:
            shown += "\\\\"
        elif 0x20 <= byte < 0x7F:
            shown += chr(byte)
        else:
            shown += "\\x%02x" % byte
    return shown


def check_drawn(drawn, rows):
    """The canvas's first screen shows the first rows as the page's own rows say."""
    if not drawn:
        fault("the canvas shows no row on the first screen")
    for number, (corners, (classes, root, cells)) in enumerate(zip(drawn, rows), 1):
        if "u" in classes.split():
            continue
        for item, (corner, (cell_class, _)) in enumerate(zip(corners, cells), 1):
            names = cell_class.split()
            expected = OUTLINE if "x" in names else DRAWN.get(names[0] if names else "")
            if corner != expected:
                fault("row %d item %d is drawn %s, its class %r is %s" % (number, item, corner, cell_class, expected))


def check_layout(probe, bars):
    """The grid fits the window, the counts do not run together, the ranking comes first."""
    if probe["scrollWidth"] > WIDTH:
        fault("the page is %d pixels wide in a %d-pixel window" % (probe["scrollWidth"], WIDTH))
    if probe["heatRight"] > probe["clientWidth"]:
        fault("the grid ends at %.0f, beyond the window's %d" % (probe["heatRight"], probe["clientWidth"]))
    previous = None
    for item, (th_left, th_right, left, right, width, height) in enumerate(probe["labels"], 1):
        if width == 0:
            continue
        if left < th_left - 0.5 or right > th_right + 0.5:
            fault("item %d's count spills out of its column: %.1f-%.1f in %.1f-%.1f" % (item, left, right, th_left, th_right))
        if previous is not None and left < previous - 0.5:
            fault("item %d's count overlaps the one before it" % item)
        previous = right
    if probe["rankTop"] is not None and probe["rankTop"] > probe["gridTop"]:
        fault("the ranked items come after the grid")
    if probe["rankTop"] is not None and probe["rankTop"] > probe["clientHeight"]:
        fault("the ranked items are not on the first screen")


def check_ranking(ranked, devices, first_item, failed):
    shared = shared_directory([device[0] for device in devices])
    order = sorted((item for item in range(ITEMS) if failed[item] > 0), key=lambda item: (-failed[item], item))
    expected = order[:RANKED_ITEMS]
    if [int(item) for item, _, _, _ in ranked] != [item + 1 for item in expected]:
        fault("ranked items %s, the CSV ranks %s" % ([r[0] for r in ranked], [item + 1 for item in expected]))
        return
    for (item, count, names, text), at in zip(ranked, expected):
        if int(count) != failed[at]:
            fault("item %s ranked with %s devices, the CSV has %d" % (item, count, failed[at]))
        which = [device[0][len(shared):] for device in devices if device[2] != "" and device[first_item + at] == "F"]
        if names != which[:NAMES_SHOWN]:
            fault("item %s names %s, the CSV's first are %s" % (item, names, which[:NAMES_SHOWN]))
        more = len(which) - len(names)
        if more > 0 and ("and %d more" % more) not in text:
            fault("item %s does not say how many more: %r" % (item, text))


class Markup(html.parser.HTMLParser):
    """The page's tags, its style and its executed script, apart from its text."""

    def __init__(self):
        super().__init__()
        self.tags = []  # (tag, attrs)
        self.style = ""
        self.script = ""
        self._in = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append((tag, attrs))
        if tag == "style" or tag == "script" and "type" not in attrs:
            self._in = tag

    def handle_endtag(self, tag):
        self._in = None

    def handle_data(self, data):
        if self._in == "style":
            self.style += data
        elif self._in == "script":
            self.script += data


def check_self_contained(page):
    """Nothing on the page is fetched: no tag that loads, no link off it, no call that fetches."""
    markup = Markup()
    markup.feed(page)
    for tag, attrs in markup.tags:
        if tag in ("link", "img", "iframe", "object", "embed", "base", "audio", "video", "source"):
            fault("the page is not self-contained: it has <%s>" % tag)
        for name in ("src", "srcset", "action", "formaction", "poster", "data"):
            if name in attrs:
                fault("the page is not self-contained: <%s %s=%r>" % (tag, name, attrs[name]))
        if "href" in attrs and not attrs["href"].startswith("#"):
            fault("the page links off itself: <%s href=%r>" % (tag, attrs["href"]))
    for pattern in (r"url\(", r"@import"):
        if re.search(pattern, markup.style):
            fault("the page's style is not self-contained: it has " + pattern)
    for pattern in (r"\bfetch\(", r"XMLHttpRequest", r"WebSocket", r"EventSource", r"\bimport\(", r"sendBeacon",
                    r"\beval\(", r"\bFunction\("):
        if re.search(pattern, markup.script):
            fault("the page's script is not self-contained: it has " + pattern)
    policies = [attrs.get("content", "") for tag, attrs in markup.tags
                if tag == "meta" and attrs.get("http-equiv", "").lower() == "content-security-policy"]
    if not any(policy.startswith("default-src 'none';") for policy in policies):
        fault("the page does not forbid itself the network: no Content-Security-Policy of default-src 'none'")


def check_devices_to_look_at(page, devices, header):
    """Those that cannot be read come first, in order, then by their findings' weight."""
    table = re.search(r"<table class=devs id=devs>(.*?)</table>", page, re.S)
    listed = re.findall(r'<tr><td>(?:<span class="mark (s2|s1|su)"[^>]*>[^<]*</span>)?<a href="#r(\d+)">',
                        table.group(1) if table else "")
    unusable = [number for number, device in enumerate(devices, 1) if device[2] == ""]
    first = [int(number) for mark, number in listed[: len(unusable)]]
    if first != unusable[: len(listed)]:
        fault("the devices to look at begin with %s, those that cannot be read are %s" % (first[:5], unusable[:5]))
    weights = [{"su": 3, "s2": 2, "s1": 1}.get(mark, 0) for mark, _ in listed]
    if weights != sorted(weights, reverse=True):
        fault("the devices to look at are not by weight: %s" % weights)
    return len(listed)


def check_marks(marks, devices, header):
    """Each row's flag: unusable for a root that cannot be read, else its severity
    where the CSV has a column for it."""
    at = header.index("severity") if "severity" in header else None
    for mark, device in zip(marks, devices):
        if device[2] == "":
            expected = "su"
        elif at is None:
            expected = mark if mark != "su" else "s2 or s1 or none"
        else:
            expected = {"serious": "s2", "notice": "s1"}.get(device[at], "")
        if mark != expected:
            fault("%s is flagged %r, where %r is due" % (device[0], mark, expected))


def shared_directory(roots):
    shared = roots[0]
    for root in roots:
        while not root.startswith(shared):
            shared = shared[:-1]
    shared = shared[: shared.rfind("/") + 1]
    return "" if any(len(root) == len(shared) for root in roots) else shared


def main():
    page_path, dom_path, shot_path, csv_path = sys.argv[1:5]
    with open(page_path, encoding="utf-8") as page_file:
        page = page_file.read()
    check_self_contained(page)

    with open(csv_path, encoding="utf-8", errors="surrogateescape", newline="") as csv_file:
        table = [[raw(cell) for cell in row] for row in csv.reader(csv_file)]
    for row in table[1:]:
        row[0] = printable(row[0])
    header, devices = table[0], table[1:]
    first_item = header.index("item01")

    parsed = Page()
    with open(dom_path, encoding="utf-8") as dom_file:
        parsed.feed(dom_file.read())
    if len(parsed.rows) != len(devices):
        fault("%d rows on the page, %d in the CSV" % (len(parsed.rows), len(devices)))
    cells = 0
    flagged = 0
    for (classes, root, row_cells), device in zip(parsed.rows, devices):
        if root != device[0]:
            fault("row %r where the CSV has %r" % (root, device[0]))
        usable = device[2] != ""
        if ("d" in classes.split()) != usable:
            fault("%s: row class %r, usable in the CSV: %s" % (device[0], classes, usable))
        if not usable:
            continue
        cells += len(row_cells)
        if len(row_cells) != ITEMS:
            fault("%s: %d cells" % (device[0], len(row_cells)))
        for item, (cell_class, letter) in enumerate(row_cells[:ITEMS]):
            result = device[first_item + item]
            if letter != expected_letter(result):
                fault("%s item %d: letter %r, the CSV has %r" % (device[0], item + 1, letter, result))
            kind = CELL_CLASSES.get((cell_class.split() or [""])[0], "?")
            if kind is not None and kind != result or kind is None and result in ("P", "F", "N", ""):
                fault("%s item %d: class %r for %r" % (device[0], item + 1, cell_class, result))

    if len(parsed.bars) != ITEMS:
        fault("%d bars" % len(parsed.bars))
    failed = [sum(device[first_item + item] == "F" for device in devices if device[2] != "") for item in range(ITEMS)]
    for item, (data, shown) in enumerate(parsed.bars):
        if data != str(failed[item]):
            fault("bar %d says %s failed, the CSV %d" % (item + 1, data, failed[item]))
        if shown != ("" if failed[item] == 0 else str(failed[item])):
            fault("bar %d shows %r for %d" % (item + 1, shown, failed[item]))
    check_ranking(parsed.ranked, devices, first_item, failed)
    looked_at = check_devices_to_look_at(page, devices, header)
    check_marks(parsed.marks, devices, header)
    try:
        probe = json.loads(parsed.probe)
    except ValueError:
        fault("no measurements from the browser: %r" % parsed.probe[:200])
        probe = None
    if probe is not None:
        check_layout(probe, parsed.bars)
        check_drawn(probe["drawn"], parsed.rows)

    image = Image.open(shot_path).convert("RGB")
    width, height = image.size
    colours = image.getcolors(maxcolors=1 << 20) or []
    present = {colour for _, colour in colours}
    if len(colours) < 8:
        fault("the screenshot is blank: %d colours" % len(colours))
    for name, colour in (("green P", GREEN), ("red F", RED)):
        if colour not in present:
            fault("the screenshot shows no %s cell" % name)

    print(
        "page: %d rows (%d devices, %d unusable), %d cells, %d bars, %d failures in all, most %d on item %d; %d items ranked"
        % (
            len(parsed.rows),
            sum(device[2] != "" for device in devices),
            sum(device[2] == "" for device in devices),
            cells,
            len(parsed.bars),
            sum(failed),
            max(failed),
            failed.index(max(failed)) + 1,
            len(parsed.ranked),
        )
    )
    print("devices to look at: %d listed; flags: %d serious, %d notice, %d unusable"
          % (looked_at, parsed.marks.count("s2"), parsed.marks.count("s1"), parsed.marks.count("su")))
    if probe is not None:
        print("layout at %d px: page %d px wide, grid ends at %.0f px, counts up to %.0f px tall; %d rows drawn on the first screen"
              % (WIDTH, probe["scrollWidth"], probe["heatRight"], max(label[5] for label in probe["labels"]), len(probe["drawn"])))
    print("screenshot: %dx%d, %d colours" % (width, height, len(colours)))
    if faults:
        print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
