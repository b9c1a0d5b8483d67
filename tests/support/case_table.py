"""Reading the end-to-end case tables (tests/e2e/cases/*.toml).

The runner of the tables and the fuzz seed writer both need a case's
fixture as bytes and the table's ${name} texts filled in; this module does
both, so the two read a table the same way.
"""

import bz2
import gzip
import lzma
import os
import re

# Fixtures too large or too binary to write into a table, named by `copy`.
FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e", "fixtures")

# The keys of a case in which ${name} is replaced by the table's define.
SUBSTITUTED = ("stdout", "stderr", "input")


def apply_defines(defines, cases):
    """Replaces ${name} in the substituted keys; returns unknown names as errors."""
    errors = []
    for case in cases:
        for key in SUBSTITUTED:
            if key not in case:
                continue
            def lookup(m):
                if m.group(1) not in defines:
                    errors.append(f"{case.get('name')!r}: ${{{m.group(1)}}} is not defined")
                    return m.group(0)
                return defines[m.group(1)]
            case[key] = re.sub(r"\$\{(\w+)\}", lookup, case[key])
    return errors


def _source_bytes(case):
    if "input" in case:
        return case["input"].encode("utf-8")
    if "input_hex" in case:
        return bytes.fromhex(case["input_hex"])
    if "input_parts" in case:
        return b"".join(text.encode("utf-8") * count for text, count in case["input_parts"])
    if "copy" in case:
        with open(os.path.join(FIXTURES, case["copy"]), "rb") as f:
            return f.read()
    return None


# Compressors for the `compress` key, deterministic (no time stamp).
COMPRESSORS = {
    "gzip": lambda data: gzip.compress(data, mtime=0),
    "xz": lambda data: lzma.compress(data, format=lzma.FORMAT_XZ),
    "bzip2": lambda data: bz2.compress(data),
}


def fixture_bytes(case):
    """The bytes of the case's fixture file, or None when it has none:
    the source, compressed when `compress` names a format, then damaged as
    `flip_byte` (the byte at that offset inverted; negative counts from the
    end) and `cut_bytes` (that many bytes dropped from the end) say."""
    data = _source_bytes(case)
    if data is None:
        return None
    if "compress" in case:
        data = COMPRESSORS[case["compress"]](data)
    if "flip_byte" in case:
        i = case["flip_byte"] % len(data)
        data = data[:i] + bytes([data[i] ^ 0xFF]) + data[i + 1:]
    if "cut_bytes" in case:
        data = data[:len(data) - case["cut_bytes"]]
    return data
