# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack_names.py: what unpack makes of an entry, for the scripts that
look for it. The name under which it creates the file: UTF-8 names (bit 11) as they are, and so
a Unix maker's name that is valid UTF-8 beyond ASCII; any other name from
its DOS code page (437 unless unpack was given -O); every byte that does
not decode written as %HH, and where that can happen (UTF-8 names, code
pages with undefined bytes) a '%' followed by two hex digits as %25."""
import re

HEX2 = re.compile(rb"%[0-9A-Fa-f]{2}")


def _has_holes(codepage):
    for b in range(0x80, 0x100):
        try:
            bytes([b]).decode(f"cp{codepage}")
        except UnicodeDecodeError:
            return True
    return False


def _percents(raw):
    """Offsets of the '%' that would read as an escape."""
    return {m.start() for m in HEX2.finditer(raw)}


def disk_name(raw, flags, codepage=437, unix=False):
    """raw: the stored name (bytes); unix: made on Unix (version made by's
    high byte 3). Returns the name as a str."""
    utf8 = bool(flags & 0x800)
    if not utf8 and unix and not raw.isascii():
        try:
            raw.decode("utf-8")
            utf8 = True
        except UnicodeDecodeError:
            pass
    if utf8:
        escaped = _percents(raw)
        out, i = [], 0
        while i < len(raw):
            if i in escaped:
                out.append("%25")
                i += 1
                continue
            for length in (1, 2, 3, 4):
                try:
                    out.append(raw[i:i + length].decode("utf-8"))
                    i += length
                    break
                except UnicodeDecodeError:
                    continue
            else:
                out.append("%%%02X" % raw[i])
                i += 1
        return "".join(out)
    escaped = _percents(raw) if _has_holes(codepage) else set()
    out = []
    for i, b in enumerate(raw):
        if i in escaped:
            out.append("%25")
            continue
        try:
            out.append(bytes([b]).decode(f"cp{codepage}"))
        except UnicodeDecodeError:
            out.append("%%%02X" % b)
    return "".join(out)


def has_finer_time(extra):
    """True when an extra field carries a time that unzip restores instead
    of the DOS time (extended timestamp 0x5455, NTFS 0x000a, Unix 0x5855 and
    0x000d)."""
    i = 0
    while i + 4 <= len(extra):
        tag = int.from_bytes(extra[i:i + 2], "little")
        size = int.from_bytes(extra[i + 2:i + 4], "little")
        if tag in (0x5455, 0x000A, 0x5855, 0x000D):
            return True
        i += 4 + size
    return False
