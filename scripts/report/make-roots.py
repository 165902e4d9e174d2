#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Makes a lot of device roots as a factory line pulls them, for trying
trellane report: each root a directory with efs/FactoryApp/{test_nv,hist_nv,
fdata}, efs/imei/mps_code.dat and system/csc/sales_code.dat.

    make-roots.py DIR COUNT [--seed N] [--kinds KIND,...] [--hostile-names]

Roots are DIR/dev0001 and on (with --hostile-names, every third of them
with a tail of markup, quotes, a line end or bytes that are not UTF-8); the
kinds take turns:
  sound     a whole Test NV whose results the History NV's last entries agree with
  retested  items that failed and passed on a retest
  short     a Test NV cut short, rebuilt from its History NV when read
  missing   no Test NV and no Fdata: restored when read
  odd       lower-case and non-ASCII result characters
  link      a Test NV that is a symbolic link to a file outside the root
  no-mps    no MPS code: restored from the sales code when read, a notice
  unusable  an efs that is a regular file: the root cannot be read
  no-efs    a device folder without efs, as a failed pull leaves it
  fifo      a History NV that is a FIFO
  hardlink  a Test NV that is a second name for a file outside the root
  long      a Test NV far longer than the library reads
Prints the roots made, one a line.
"""
import argparse
import os
import random
import sys

ITEMS = 90
HISTORY_ENTRIES = 60
KINDS = ["sound", "retested", "short", "missing", "odd", "link", "no-mps", "unusable", "no-efs"]
EXTRA_KINDS = ["fifo", "hardlink", "long"]
# Tails for --hostile-names: what a page, a spreadsheet or a terminal could take for its own.
HOSTILE = [' <img src=x onerror="alert(1)">', " &amp; 'q' \"dq\"", " <!--<script>", "\n=HYPERLINK(\"x\")",
           " \udcff\udcfe\t<b>", " =1+1"]


def record(results):
    return "".join("%02d%s" % (item, results[item]) for item in range(1, ITEMS + 1)).encode("latin-1")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def make_root(root, kind, rng, outside):
    results = {item: rng.choices("PFN", weights=(85, 4, 11))[0] for item in range(1, ITEMS + 1)}
    history = []
    for item in rng.sample(range(1, ITEMS + 1), 20):
        if kind == "retested" and results[item] == "P" and rng.random() < 0.5:
            history.append("%02dF" % item)
        history.append("%02d%s" % (item, results[item]))
    history = history[-HISTORY_ENTRIES:]
    test_nv = record(results)
    if kind == "odd":
        raw = bytearray(test_nv)
        for item, char in zip(rng.sample(range(1, ITEMS + 1), 4), [b"p", b"f", b"\xe9", b"\xff"]):
            raw[3 * item - 1] = char[0]
        test_nv = bytes(raw)
    if kind == "short":
        test_nv = test_nv[: rng.randrange(30, 270)]
    factory = os.path.join(root, "efs", "FactoryApp")
    if kind == "no-efs":
        os.makedirs(root, exist_ok=True)
        return
    if kind == "unusable":
        write(os.path.join(root, "efs"), b"not a directory\n")
        return
    write(os.path.join(factory, "hist_nv"), "".join(history).encode())
    if kind == "no-mps":
        os.makedirs(os.path.join(root, "efs", "imei"), exist_ok=True)
    else:
        write(os.path.join(root, "efs", "imei", "mps_code.dat"), b"XAA")
    write(os.path.join(root, "system", "csc", "sales_code.dat"), b"XAA\n")
    if kind != "missing":
        write(os.path.join(factory, "fdata"), rng.choice([b"N0NN", b"Y1NN", b"Y1YN"]))
    if kind == "fifo":
        os.unlink(os.path.join(factory, "hist_nv"))
        os.mkfifo(os.path.join(factory, "hist_nv"))
    if kind == "hardlink":
        os.link(outside, os.path.join(factory, "test_nv"))
    elif kind == "long":
        write(os.path.join(factory, "test_nv"), test_nv + b"P" * 4096)
    elif kind == "link":
        os.symlink(outside, os.path.join(factory, "test_nv"))
    elif kind != "missing":
        write(os.path.join(factory, "test_nv"), test_nv)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir")
    parser.add_argument("count", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--kinds", default=",".join(KINDS), help="of " + ",".join(KINDS + EXTRA_KINDS))
    parser.add_argument("--hostile-names", action="store_true")
    args = parser.parse_args()
    kinds = args.kinds.split(",")
    unknown = [kind for kind in kinds if kind not in KINDS + EXTRA_KINDS]
    if unknown:
        parser.error("unknown kinds: " + ", ".join(unknown))
    rng = random.Random(args.seed)
    os.makedirs(args.dir, exist_ok=True)
    # The link's target lies beside the lot, outside every root.
    outside = os.path.abspath(os.path.join(args.dir, os.pardir, os.path.basename(args.dir) + "-outside"))
    write(outside, record({item: "F" for item in range(1, ITEMS + 1)}))
    for n in range(args.count):
        name = "dev%04d" % (n + 1)
        if args.hostile_names and n % 3 == 2:
            name += HOSTILE[(n // 3) % len(HOSTILE)]
        root = os.path.join(args.dir, name)
        make_root(root, kinds[n % len(kinds)], rng, outside)
        print(root.encode("utf-8", "surrogateescape").decode("utf-8", "replace").replace("\n", "\\n"))


if __name__ == "__main__":
    sys.exit(main())
