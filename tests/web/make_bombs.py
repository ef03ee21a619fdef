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
import zlib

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
    # The entries are alike: one deflated stream of zeros serves all three,
    # written with the zip headers by hand (zipfile would deflate it thrice).
    packer = zlib.compressobj(1, zlib.DEFLATED, -15)
    data = b"".join(packer.compress(block) for _ in range(mib)) + packer.flush()
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(block, crc)
    size = mib << 20
    central = b""
    with open(os.path.join(out, "three.zip"), "wb") as f:
        for name in (b"a.bin", b"b.bin", b"c.bin"):
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(name), 0))
            f.write(name + data)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                                   len(name), 0, 0, 0, 0, 0, offset) + name
        start = f.tell()
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(central), start, 0))
