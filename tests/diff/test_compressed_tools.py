"""Differential test of compressed input against the system's own
decompressors (the gzip, bzip2 and xz commands).

Small DIMACS files are compressed in every way a producer may write them
(gzip members with the optional header fields, built here byte by byte;
several members or streams; xz stream padding; every level and block
size), then damaged: a byte changed, cut short, bytes appended. Each file
is decompressed by the system's command and read by parvel:
- when parvel takes the whole stream, the command must too (exit 0), and
  parvel must answer exactly as it does on the text the command gives,
  written plain (same standard output and error, file names aside, same
  status);
- when parvel refuses the compressed data, the command must not have
  taken it without complaint: it exits non-zero, or it only warns of bytes
  after the last stream (gzip ignores trailing zero bytes silently, which
  parvel, like trailing garbage, refuses).
Fixed seed, bounded count.
"""

import bz2
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

import pvtest  # noqa: E402

SEED = 20261226
ROUNDS = 8
DAMAGE = 12

TOOLS = {".gz": ["gzip", "-dc"], ".bz2": ["bzip2", "-dc"], ".xz": ["xz", "-dc"]}


def gzip_member(rng, data):
    """One gzip member around a raw deflate stream, its header with a random
    choice of the optional fields (extra, name, comment, header CRC)."""
    flags = 0
    fields = b""
    if rng.random() < 0.5:
        flags |= 4
        extra = b"pv" + struct.pack("<H", 3) + b"abc"
        fields += struct.pack("<H", len(extra)) + extra
    if rng.random() < 0.5:
        flags |= 8
        fields += b"x.cnf\0"
    if rng.random() < 0.5:
        flags |= 16
        fields += b"a comment\0"
    hcrc = rng.random() < 0.4
    if hcrc:
        flags |= 2
    head = bytes([0x1F, 0x8B, 8, flags]) + struct.pack("<I", rng.getrandbits(32))
    head += bytes([rng.choice((0, 2, 4)), rng.choice((0, 3, 255))]) + fields
    if hcrc:
        head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    c = zlib.compressobj(rng.randint(0, 9), zlib.DEFLATED, -15)
    body = c.compress(data) + c.flush()
    return head + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def xz_stream(rng, data):
    check = rng.choice((lzma.CHECK_NONE, lzma.CHECK_CRC32, lzma.CHECK_CRC64, lzma.CHECK_SHA256))
    return lzma.compress(data, format=lzma.FORMAT_XZ, check=check, preset=rng.randint(0, 3))


def packed(rng, ext, data):
    """`data` compressed in one to three streams, as a producer may write it."""
    nb = rng.choice((1, 1, 2, 3))
    cuts = sorted(rng.randint(0, len(data)) for _ in range(nb - 1))
    parts = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
    out = b""
    for i, part in enumerate(parts):
        if ext == ".gz":
            out += gzip_member(rng, part)
        elif ext == ".bz2":
            out += bz2.compress(part, rng.randint(1, 9))
        else:
            out += xz_stream(rng, part)
            if i + 1 < len(parts) and rng.random() < 0.5:
                out += b"\0" * (4 * rng.randint(1, 3))  # stream padding
    return out


def damaged(rng, data):
    """`data` with one kind of damage, or as it is."""
    kind = rng.randrange(5)
    if kind == 0 or not data:
        return "intact", data
    if kind == 1:
        at = rng.randrange(len(data))
        return "byte %d changed" % at, data[:at] + bytes([data[at] ^ rng.randint(1, 255)]) + data[at + 1:]
    if kind == 2:
        at = rng.randrange(len(data))
        return "cut at %d" % at, data[:at]
    if kind == 3:
        return "zeros appended", data + b"\0" * rng.choice((1, 3, 4, 8))
    return "garbage appended", data + bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 6)))


def decompression_error(err, ext):
    name = {".gz": "gzip", ".bz2": "bzip2", ".xz": "xz"}[ext]
    return ("corrupt %s data" % name) in err or ("truncated %s data" % name) in err


def check_one(parvel, tally, tmp, ext, data, what):
    name = "x.cnf" + ext
    with open(os.path.join(tmp, name), "wb") as f:
        f.write(data)
    tool = subprocess.run(TOOLS[ext] + [name], cwd=tmp, capture_output=True, timeout=60)
    got = pvtest.run(parvel, [name], cwd=tmp, timeout=60)
    if decompression_error(got[1], ext):
        warned = tool.returncode != 0 or tool.stderr != b"" or (ext == ".gz" and what == "zeros appended")
        tally.check(got[2] == 1 and warned,
                    "%s %s: parvel refuses it (%r) but %s takes it" % (ext, what, got, TOOLS[ext][0]))
        return
    if tool.returncode != 0:
        tally.check(False, "%s %s: parvel reads it (%r) but %s fails: %r" % (ext, what, got, TOOLS[ext][0], tool.stderr))
        return
    with open(os.path.join(tmp, "x.cnf"), "wb") as f:
        f.write(tool.stdout)
    plain = pvtest.run(parvel, ["x.cnf"], cwd=tmp, timeout=60)
    want = tuple(s.replace("x.cnf", name) if isinstance(s, str) else s for s in plain)
    tally.check(got == want, "%s %s: parvel answers %r, on the decompressed text %r" % (ext, what, got, plain))


def texts(rng):
    for _ in range(ROUNDS):
        nbvars = rng.randint(2, 12)
        clauses = pvtest.random_cnf(rng, nbvars, rng.randint(1, 4 * nbvars), k=(1, 2, 3))
        yield pvtest.dimacs_text(nbvars, clauses).encode()


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    missing = [t[0] for t in TOOLS.values() if shutil.which(t[0]) is None]
    if not tally.need_peer(not missing, "compressed input against the system's decompressors", missing):
        tally.finish()
        return
    rng = random.Random(SEED)
    with tempfile.TemporaryDirectory() as tmp:
        for text in texts(rng):
            for ext in TOOLS:
                base = packed(rng, ext, text)
                for _ in range(DAMAGE):
                    what, data = damaged(rng, base)
                    check_one(parvel, tally, tmp, ext, data, what)
    tally.finish()


if __name__ == "__main__":
    main()
