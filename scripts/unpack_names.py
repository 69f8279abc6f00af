"""unpack_names.py: the name under which unpack creates an entry's file,
for the scripts that look for it: UTF-8 names (bit 11) as they are, any
other name from its DOS code page (437 unless unpack was given -O), and
every byte that does not decode written as %HH."""


def disk_name(raw, flags, codepage=437):
    """raw: the stored name (bytes); returns the name as a str."""
    if flags & 0x800:
        text = raw.decode("utf-8", "surrogateescape")
        return "".join("%%%02X" % (ord(c) - 0xDC00)
                       if 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)
    out = []
    for b in raw:
        try:
            out.append(bytes([b]).decode(f"cp{codepage}"))
        except UnicodeDecodeError:
            out.append("%%%02X" % b)
    return "".join(out)
