#!/usr/bin/env python3
"""Writes archives that unpack to far more than they weigh: make_bombs.py FOLDER
MIB NAME..., each NAME one of
  bomb.7z   one entry "Flashsmith.bin" of MIB MiB of zeros, its size listed truly
  liar.gz   the same entry, whose listed size (the gzip trailer) says 10 bytes
  three.zip three entries of MIB MiB of zeros each, listed truly"""
import gzip
import os
import struct
import subprocess
import sys
import zipfile

out, mib, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
block = bytes(1 << 20)


def zeros(stream):
    for _ in range(mib):
        stream.write(block)


if "bomb.7z" in names:
    archiver = subprocess.Popen(["7za", "a", "-t7z", "-mx1", "-siFlashsmith.bin", os.path.join(out, "bomb.7z")],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    zeros(archiver.stdin)
    archiver.stdin.close()
    if archiver.wait() != 0:
        sys.exit("7za failed")
if "liar.gz" in names:
    liar = os.path.join(out, "liar.gz")
    with open(liar, "wb") as f:
        with gzip.GzipFile(filename="Flashsmith.bin", mode="wb", fileobj=f, compresslevel=1, mtime=0) as g:
            zeros(g)
    with open(liar, "r+b") as f:
        f.seek(-4, os.SEEK_END)
        f.write(struct.pack("<I", 10))
if "three.zip" in names:
    with zipfile.ZipFile(os.path.join(out, "three.zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name in ("a.bin", "b.bin", "c.bin"):
            with z.open(name, "w", force_zip64=True) as entry:
                zeros(entry)
