#!/usr/bin/env python3
"""Stands in for 7za where a test must see or steer what the archiver does; the environment says what:
  KG_FAKE_SIZE    the size the listing ("l") gives its one entry "a.bin"
  KG_FAKE_REPORT  the unpack ("x") writes there the file-size limit it runs under (-1: none)
  KG_FAKE_SWAP    the unpack moves this folder aside (to the same name with ".aside") and puts
  KG_FAKE_LINK    a link to this folder in its place
The unpack writes "a.bin" of one byte into its "-o" folder and tells success the way 7za does."""
import os
import resource
import sys

command = sys.argv[1]
if command == "l":
    print("Listing archive: fake\n\n----------\nPath = a.bin\nSize = %s\n" % os.environ.get("KG_FAKE_SIZE", "1"))
    sys.exit(0)
if command != "x":
    sys.exit(7)
folder = next(a[2:] for a in sys.argv if a.startswith("-o"))
if "KG_FAKE_REPORT" in os.environ:
    soft = resource.getrlimit(resource.RLIMIT_FSIZE)[0]
    with open(os.environ["KG_FAKE_REPORT"], "w") as report:
        report.write(str(-1 if soft == resource.RLIM_INFINITY else soft))
if "KG_FAKE_SWAP" in os.environ:
    os.rename(os.environ["KG_FAKE_SWAP"], os.environ["KG_FAKE_SWAP"] + ".aside")
    os.symlink(os.environ["KG_FAKE_LINK"], os.environ["KG_FAKE_SWAP"])
with open(os.path.join(folder, "a.bin"), "wb") as f:
    f.write(b"a")
print("Everything is Ok")
