#!/usr/bin/env python3
"""skip-reasons.py PRESET JUNIT: one line per test that CTest counted as
skipped, with the reason the test gave (the ORV-SKIPPED lines that every
suite's main prints), for ./test's closing list."""
import sys
import xml.etree.ElementTree as ET

preset, junit = sys.argv[1], sys.argv[2]
try:
    cases = ET.parse(junit).getroot().iter("testcase")
except (OSError, ET.ParseError) as e:
    print(f"{preset}: no JUnit report to read the reasons from ({e})")
    sys.exit(0)
for case in cases:
    if case.find("skipped") is None:
        continue
    out = case.findtext("system-out") or ""
    reasons = [line[len("ORV-SKIPPED "):] for line in out.splitlines()
               if line.startswith("ORV-SKIPPED ")]
    name = case.get("name")
    if not reasons:
        print(f"{preset} {name}: (no reason printed)")
    elif len(reasons) == 1 and reasons[0].startswith(name + ":"):
        print(f"{preset} {reasons[0]}")
    else:
        for reason in reasons:
            print(f"{preset} {name}: {reason}")
