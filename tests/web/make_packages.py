#!/usr/bin/env python3
"""Writes tool packages for the all-or-nothing unpack tests: make_packages.py FOLDER NAME...,
each NAME one of
  collide.zip       20 files "bin/tool-01" ... "bin/tool-20" (a folder where the old tool has a file "bin")
  collide-bad.zip   the same, the 11th damaged (its stored bytes changed: the archiver reports a CRC error)
  deepN.zip         a chain of N folders "d" with "tool.bin" at its end, and "top.txt"
  deepN-bad.zip     the same, then a damaged entry
A damaged entry is stored, not compressed, so that every other entry unpacks."""
import os
import re
import sys
import zipfile

out, names = sys.argv[1], sys.argv[2:]


def write(name, entries, damaged=None):
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for entry, data in entries:
            z.writestr(entry, data)
    if damaged is not None:
        with zipfile.ZipFile(path) as z:
            info = z.getinfo(damaged)
        with open(path, "r+b") as f:
            f.seek(info.header_offset + 26)
            lengths = f.read(4)
            skip = int.from_bytes(lengths[:2], "little") + int.from_bytes(lengths[2:], "little")
            f.seek(info.header_offset + 30 + skip)
            first = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([first[0] ^ 0xFF]))


collide = [("bin/tool-%02d" % i, b"new tool part %d\n" % i * 64) for i in range(1, 21)]


def deep(levels):
    return [("d/" * levels + "tool.bin", b"deep tool\n"), ("top.txt", b"top\n")]


if "collide.zip" in names:
    write("collide.zip", collide)
if "collide-bad.zip" in names:
    write("collide-bad.zip", collide, damaged="bin/tool-11")
for name in names:
    nesting = re.fullmatch(r"deep(\d+)(-bad)?\.zip", name)
    if nesting and nesting.group(2):
        write(name, deep(int(nesting.group(1))) + [("last.bin", b"damaged at its first byte\n")], damaged="last.bin")
    elif nesting:
        write(name, deep(int(nesting.group(1))))
