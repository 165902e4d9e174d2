#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads what scripts/report/axe.js left in a page's DOM as chromium dumped it:

    check-axe.py DOM [PAGE]

Prints each violation, at any impact, with its first nodes; exits 1 when
there is one, or when axe did not finish. With PAGE, writes there the DOM
without axe's scripts, for the Nu Html Checker: the page as the browser
made it, a device's panel open.
"""
import html
import json
import re
import sys


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as dom:
        text = dom.read()
    # The last: the script's own comment names the element too.
    found = re.findall(r'<pre id="axe">(\{[^<]*)</pre>', text)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as page:
            page.write(re.sub(r"<script>\s*(/\*! axe|// Added after axe-core).*?</script>", "", text, flags=re.S))
    if not found:
        print("FAULT: axe-core left no results: it did not finish in the browser's time")
        return 1
    results = json.loads(html.unescape(found[-1]))
    if "error" in results:
        print("FAULT: axe-core failed: " + results["error"])
        return 1
    for rule in results["violations"]:
        print("FAULT: axe-core %s (%s): %s, on %d nodes such as %s"
              % (rule["id"], rule["impact"], rule["help"], rule["nodes"], "; ".join(rule["first"])))
    return 1 if results["violations"] else 0


if __name__ == "__main__":
    sys.exit(main())
