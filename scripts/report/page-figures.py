#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""How long headless chromium takes to show a report page and how much
memory its renderer holds, for the report benchmark (it prints, it does not
judge):

    page-figures.py PAGE...

For each PAGE: its size; the wall time of a chromium run that loads it and
takes its screenshot at 1400x900, beside the same for an empty page (the
browser's own start and stop); the time from the start of navigation to the
end of the page's script, which has drawn the first screen by then, as the
page itself measured it; and the peak resident memory of the renderer that
showed it (VmHWM, read from /proc while the run lasts).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# After the page's own script: the time it took to get there.
CLOCK = '<script>document.body.dataset.drawn = performance.now().toFixed(0);</script>\n</html>\n'


def descendants(root):
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(pid))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


def renderer_peak(pid):
    """The largest VmHWM, in KiB, of a renderer process."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            if b"--type=renderer" not in cmdline.read():
                return 0
        with open("/proc/%d/status" % pid) as status:
            found = re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.M)
        return int(found.group(1)) if found else 0
    except OSError:
        return 0


def chromium(args):
    """Runs report_chromium ARGS; returns (seconds, the renderer's peak KiB, stdout)."""
    # The output goes to a file: a pipe left unread while the run is watched
    # would stop a --dump-dom of a large page.
    with tempfile.TemporaryFile() as out:
        began = time.monotonic()
        run = subprocess.Popen(
            ["bash", "-c", 'source "$0"; report_chromium "$@"', os.path.join(HERE, "chromium.sh")] + args,
            stdout=out,
        )
        peak = 0
        while run.poll() is None:
            for pid in descendants(run.pid):
                peak = max(peak, renderer_peak(pid))
            time.sleep(0.02)
        seconds = time.monotonic() - began
        out.seek(0)
        out = out.read()
    if run.returncode != 0:
        sys.exit("chromium %s exited %d" % (" ".join(args), run.returncode))
    return seconds, peak, out


def main():
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.html")
        with open(empty, "w") as page:
            page.write("<!DOCTYPE html>\n<title>empty</title>\n")
        shot = os.path.join(work, "shot.png")
        empty_seconds, _, _ = chromium(["--window-size=1400,900", "--screenshot=" + shot, "file://" + empty])
        for path in sys.argv[1:]:
            seconds, peak, _ = chromium(["--window-size=1400,900", "--screenshot=" + shot, "file://" + path])
            clocked = os.path.join(work, "clocked.html")
            with open(path, "rb") as page, open(clocked, "wb") as copy:
                data = page.read()
                copy.write(data[: data.rstrip().rfind(b"</html>")] + CLOCK.encode())
            _, _, dom = chromium(["--window-size=1400,900", "--dump-dom", "file://" + clocked])
            drawn = re.search(rb'data-drawn="(\d+)"', dom)
            print("page %s: %.1f MiB; chromium headless shows it in %.2f s (an empty page: %.2f s), "
                  "drawn %s ms after navigation began; the renderer's peak memory %.0f MiB"
                  % (os.path.basename(path), os.path.getsize(path) / 1048576, seconds, empty_seconds,
                     drawn.group(1).decode() if drawn else "?", peak / 1024))


if __name__ == "__main__":
    main()
