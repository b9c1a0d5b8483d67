#!/usr/bin/env python3
"""Writes the fixtures of the end-to-end case tables into a seed corpus.

    seed_from_cases.py OUTDIR EXT [EXT ...]

Every fixture whose file name ends in one of the extensions (".cnf", say)
becomes one file of OUTDIR, named after its table and case, so a fuzzer
starts from inputs that already reach every message of its reader.
"""

import glob
import hashlib
import os
import sys
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from case_table import apply_defines, fixture_bytes  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, exts = sys.argv[1], tuple(sys.argv[2:])
    os.makedirs(out, exist_ok=True)
    n = 0
    for table in sorted(glob.glob(os.path.join(ROOT, "tests", "e2e", "cases", "*.toml"))):
        with open(table, "rb") as f:
            data = tomllib.load(f)
        cases = data.get("case", [])
        apply_defines(data.get("define", {}), cases)
        for case in cases:
            if not case.get("file", "").endswith(exts):
                continue
            content = fixture_bytes(case)
            if content is None or len(content) > 1 << 20:
                continue
            name = hashlib.sha1(content).hexdigest()[:16]
            with open(os.path.join(out, name), "wb") as f:
                f.write(content)
            n += 1
    print(f"{n} seeds written to {out}")


if __name__ == "__main__":
    main()
