#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""art.py: the logo's loop count (0, for ever) and
the transparency flag of every frame, read from the GIF's own blocks; run
by art.sh in res/.
"""
data = open("logo.gif", "rb").read()
assert data[:6] == b"GIF89a", "logo: not GIF89a"
at = data.find(b"NETSCAPE2.0\x03\x01")
loops = int.from_bytes(data[at + 13:at + 15], "little") if at > 0 else None
flags = []
i = data.find(b"\x21\xf9\x04")
while i >= 0:
    flags.append(data[i + 3] & 1)
    i = data.find(b"\x21\xf9\x04", i + 1)
print("loop count", loops, "| frames with a transparent colour",
      sum(flags), "of", len(flags))
if loops != 0 or len(flags) != 31 or not all(flags):
    raise SystemExit("FAIL: logo does not loop for ever with transparency")
