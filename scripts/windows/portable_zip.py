#!/usr/bin/env python3
"""The portable zip of the Windows build.

  portable_zip.py make <folder> <zip>   packs the folder (its name the zip's top folder)
  portable_zip.py check <zip>           reads the names back from the zip's own headers

Names are marked as UTF-8 (general purpose flag bit 11): without the mark, Explorer of a
Chinese Windows reads 使用说明.txt in code page 936 and shows 浣跨敤璇存槑.txt. Python's zipfile
sets the mark on every name that is not ASCII; Info-ZIP's zip does not. The check reads the
headers byte by byte rather than through zipfile, which would accept what Explorer misreads.
"""
import os
import struct
import sys

# What a user needs in the folder, and what is for the tests only.
WANTED = ("使用说明.txt", "varnel.exe", "varnel-batch.exe", "platforms/qwindows.dll",
          "styles/qwindowsvistastyle.dll", "translations/qtbase_zh_CN.qm")


def make(folder, out):
    import zipfile
    folder = os.path.abspath(folder)
    root = os.path.dirname(folder)
    with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for current, subfolders, files in os.walk(folder):
            subfolders.sort()
            inside = os.path.relpath(current, root)
            archive.write(current, inside)
            for file in sorted(files):
                archive.write(os.path.join(current, file), os.path.join(inside, file))
    os.replace(out + ".tmp", out)


def problems(path):
    """Each name in the central directory and in its local header: UTF-8, the same bytes in
    both, the UTF-8 mark on every name that is not plain ASCII; the files a user needs there
    and none for the tests. Returns the problems and the names."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    if end < 0:
        return ["no end of central directory"], []
    count, _, offset = struct.unpack("<HII", data[end + 10:end + 20])
    names, found = [], []
    for _ in range(count):
        (signature, flags, name_length, extra_length, comment_length,
         local) = struct.unpack("<4s4xH18xHHH8xI", data[offset:offset + 46])
        raw = data[offset + 46:offset + 46 + name_length]
        offset += 46 + name_length + extra_length + comment_length
        local_flags, = struct.unpack("<H", data[local + 6:local + 8])
        local_length, = struct.unpack("<H", data[local + 26:local + 28])
        if signature != b"PK\x01\x02" or data[local:local + 4] != b"PK\x03\x04":
            return ["damaged zip headers"], names
        try:
            name = raw.decode("utf-8")
        except UnicodeDecodeError:
            found.append("not UTF-8: %r" % raw)
            continue
        if data[local + 30:local + 30 + local_length] != raw:
            found.append("local header's name differs: " + name)
        if not name.isascii() and not (flags & local_flags & 0x800):
            found.append("no UTF-8 mark: " + name)
        names.append(name)
    if not names:
        return found + ["no names"], names
    top = names[0].split("/")[0]
    for wanted in WANTED:
        if top + "/" + wanted not in names:
            found.append("missing: " + wanted)
    for name in names:
        if "testing" in name or "qoffscreen" in name or name.endswith(".kvr"):
            found.append("not for users: " + name)
    return found, names


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "check":
        found, names = problems(argv[2])
        print("\n".join(found) or "%d names, UTF-8 marked" % len(names))
        return 1 if found else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
