#!/usr/bin/python3
"""Checks a trellane report page as a browser rendered it, against the CSV of
the same run:

    check-page.py PAGE DOM SCREENSHOT CSV

PAGE is the file the report wrote, DOM what chromium --dump-dom gave for it,
SCREENSHOT its --screenshot PNG. Prints what it counted; exits 1 on a fault.
"""
import csv
import html.parser
import re
import sys

from PIL import Image

ITEMS = 90
CELL_CLASSES = {"p": "P", "f": "F", "n": "N", "o": None, "m": ""}
# The page's colours for P and F cells, which a rendered heatmap must show.
GREEN = (0x1A, 0x7F, 0x37)
RED = (0xCF, 0x22, 0x2E)

faults = []


def fault(text):
    faults.append(text)
    if len(faults) <= 20:
        print("FAULT: " + text)


class Page(html.parser.HTMLParser):
    """The heatmap's rows and the bar row, as the DOM holds them."""

    def __init__(self):
        super().__init__()
        self.rows = []  # (class, root title, [(cell class, letter)])
        self.bars = []  # (data-failed, shown text)
        self.flagged_summary = None
        self._cell = None
        self._bar = None
        self._summary = False
        self._text = ""

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "tr" and classes and classes[0] in ("d", "u"):
            self.rows.append((attrs["class"], None, []))
        elif tag == "th" and "root" in classes and self.rows and self.rows[-1][1] is None:
            row = self.rows[-1]
            self.rows[-1] = (row[0], (attrs.get("title") or "").split("\n")[0], row[2])
        elif tag == "td" and self.rows and classes and classes[0] in CELL_CLASSES:
            self._cell = classes[0]
            self._text = ""
        elif tag == "th" and "bar" in classes:
            self._bar = attrs.get("data-failed")
            self._text = ""
        elif tag == "summary" and self.flagged_summary is None:
            self._summary = True
            self._text = ""

    def handle_data(self, data):
        if self._cell is not None or self._bar is not None or self._summary:
            self._text += data

    def handle_endtag(self, tag):
        if tag == "td" and self._cell is not None:
            self.rows[-1][2].append((self._cell, self._text))
            self._cell = None
        elif tag == "th" and self._bar is not None:
            self.bars.append((self._bar, self._text))
            self._bar = None
        elif tag == "summary" and self._summary:
            self.flagged_summary = self._text
            self._summary = False


def expected_letter(result):
    if result == "":
        return "-"
    return result if 0x20 <= ord(result) < 0x7F else "?"


def main():
    page_path, dom_path, shot_path, csv_path = sys.argv[1:5]
    with open(page_path, encoding="utf-8") as page_file:
        page = page_file.read()
    for pattern in (r"<script", r"<link", r"\ssrc=", r"url\(", r"@import", r"href=\"(?!#)"):
        if re.search(pattern, page):
            fault("the page is not self-contained: it has " + pattern)

    with open(csv_path, encoding="utf-8", newline="") as csv_file:
        table = list(csv.reader(csv_file))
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
        flagged += "flagged" in classes.split()
        if not usable:
            continue
        cells += len(row_cells)
        if len(row_cells) != ITEMS:
            fault("%s: %d cells" % (device[0], len(row_cells)))
        for item, (cell_class, letter) in enumerate(row_cells):
            result = device[first_item + item]
            if letter != expected_letter(result):
                fault("%s item %d: letter %r, the CSV has %r" % (device[0], item + 1, letter, result))
            kind = CELL_CLASSES[cell_class]
            if kind is not None and kind != result or kind is None and result in ("P", "F", "N", ""):
                fault("%s item %d: class %r for %r" % (device[0], item + 1, cell_class, result))

    if len(parsed.bars) != ITEMS:
        fault("%d bars" % len(parsed.bars))
    failed = [sum(device[first_item + item] == "F" for device in devices if device[2] != "") for item in range(ITEMS)]
    for item, (data, shown) in enumerate(parsed.bars):
        if data != str(failed[item]):
            fault("bar %d says %s failed, the CSV %d" % (item + 1, data, failed[item]))
        count = failed[item]
        if shown != ("" if count == 0 else str(count) if count < 1000 else "%dk" % (count // 1000)):
            fault("bar %d shows %r for %d" % (item + 1, shown, failed[item]))
    if flagged and parsed.flagged_summary != "%d flagged" % flagged:
        fault("the page sums up %r, %d rows are flagged" % (parsed.flagged_summary, flagged))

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
        "page: %d rows (%d devices, %d unusable, %d flagged), %d cells, %d bars, %d failures in all, most %d on item %d"
        % (
            len(parsed.rows),
            sum(device[2] != "" for device in devices),
            sum(device[2] == "" for device in devices),
            flagged,
            cells,
            len(parsed.bars),
            sum(failed),
            max(failed),
            failed.index(max(failed)) + 1,
        )
    )
    print("screenshot: %dx%d, %d colours" % (width, height, len(colours)))
    if faults:
        print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
