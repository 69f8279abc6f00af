#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-buttons.py: the plain web and mail addresses,
decoded from the stored bytes of text/codage.cpp (the key repeated,
subtracted byte by byte), for e2e-buttons.sh to compare with what the shell
was handed.

usage: e2e-buttons.py CODAGE.CPP (prints SITE MAIL)
"""
import re, sys
src = open(sys.argv[1], encoding="utf-8").read()
key = re.search(r'TextKey = "([a-z]+)"', src).group(1).encode()
def stored(name):
    body = re.search(name + r"\[\d+\] = \{([^}]*)\}", src).group(1)
    return bytes(int(x, 16) for x in re.findall(r"0x[0-9A-Fa-f]{2}", body))
def decode(text):
    out = bytes((b - key[i % len(key)]) % 256 for i, b in enumerate(text))
    return out.split(b"\0")[0].decode("latin-1")
print(decode(stored("kSite")), decode(stored("kMail")))
