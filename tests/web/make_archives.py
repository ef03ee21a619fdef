#!/usr/bin/env python3
"""Writes archives that must not be unpacked into the folder given as argument:
parent.zip ("../" entry), absolute.zip (absolute path), symlink.zip (symbolic link),
and corrupt.7z (no archive at all)."""
import os
import stat
import sys
import zipfile

out = sys.argv[1]
with zipfile.ZipFile(os.path.join(out, "parent.zip"), "w") as z:
    z.writestr("fine.txt", "fine")
    z.writestr("../escaped.txt", "escaped")
with zipfile.ZipFile(os.path.join(out, "absolute.zip"), "w") as z:
    info = zipfile.ZipInfo("x")
    info.filename = os.path.join(out, "absolute-target.txt")
    z.writestr(info, "absolute")
with zipfile.ZipFile(os.path.join(out, "symlink.zip"), "w") as z:
    z.writestr("fine.txt", "fine")
    info = zipfile.ZipInfo("link")
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, "/etc/passwd")
with open(os.path.join(out, "corrupt.7z"), "wb") as f:
    f.write(b"7z\xbc\xaf\x27\x1c" + b"\x00garbage" * 16)
