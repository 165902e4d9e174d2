#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The report benchmark's floor: the script a user would write in place of
trellane report, with the standard library alone. It reads the same five
files of every root where they lie (no library, no copy, no repair) and
writes one CSV row a root: its name, the Test NV's length, the count of P,
F, N and other results, each item's result, the Fdata and the MPS code.

    floor.py CSV LOT

LOT is a directory of roots, read in name order, as the report reads it.
"""
import csv
import os
import sys

ITEMS = 90
FILES = ["efs/FactoryApp/test_nv", "efs/FactoryApp/hist_nv", "efs/FactoryApp/fdata",
         "efs/imei/mps_code.dat", "system/csc/sales_code.dat"]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read(271)
    except OSError:
        return None


def main():
    with open(sys.argv[1], "w", newline="") as out:
        rows = csv.writer(out)
        rows.writerow(["root", "length", "p", "f", "n", "other"] +
                      ["item%02d" % item for item in range(1, ITEMS + 1)] + ["fdata", "mps_code"])
        for name in sorted(os.listdir(sys.argv[2])):
            root = os.path.join(sys.argv[2], name)
            test_nv, _history, fdata, mps_code, _sales = (read(root + "/" + name) for name in FILES)
            record = (test_nv or b"").decode("latin-1")
            results = [record[3 * item + 2:3 * item + 3] for item in range(ITEMS)]
            counts = [results.count(result) for result in "PFN"]
            rows.writerow([root, "" if test_nv is None else len(test_nv)] + counts +
                          [ITEMS - sum(counts)] + results +
                          [(fdata or b"").decode("latin-1"), (mps_code or b"").decode("latin-1")])


if __name__ == "__main__":
    sys.exit(main())
