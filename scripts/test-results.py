#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""test-results.py: one line per test of a run, for ./test's counts and lists.

    test-results.py ctest LABEL JUNIT REPORTS
        A CTest run. An entry that left a GoogleTest XML report in the
        folder REPORTS (a whole suite run as one entry, as under Wine) counts
        each of its tests; any other entry counts as one test, with the skip
        reasons its output gave (the ORV-SKIPPED lines of every suite's main).
    test-results.py gtest LABEL XML LOG PLAN HUNG
        One run of a GoogleTest program. Without its XML report (it hung or
        died), the tests are read from its output LOG and the list of those
        it was to run (PLAN, written by its main at start-up): the ones that
        ended count as they ended, the one it was in is HUNG's verdict
        ("skip: WHY" or "fail: WHY"), and the ones it never reached are
        skipped.

Each line is "pass NAME", "fail NAME[: WHY]" or "skip NAME: WHY", so that
the counts and the lists come from the same lines.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    """The reason GoogleTest stored for a skipped test, or ''."""
    node = case.find("skipped")
    text = (node.get("message") or node.text or "") if node is not None else ""
    # "file:line\nreason": the reason alone.
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    if len(lines) > 1 and re.match(r".*:\d+$", lines[0]):
        lines = lines[1:]
    return lines[0] if lines else ""


def gtest_report(label, path):
    """Lines for every test of a GoogleTest XML report, or None."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    out = []
    for case in root.iter("testcase"):
        if case.get("status", "run") != "run":
            continue  # disabled
        name = "%s %s.%s" % (label, case.get("classname"), case.get("name"))
        if case.find("failure") is not None or case.find("error") is not None:
            out.append("fail " + name)
        elif case.find("skipped") is not None or \
                case.get("result") == "skipped":
            out.append("skip %s: %s" % (name, skip_reason(case) or
                                        "(no reason given)"))
        else:
            out.append("pass " + name)
    return out


def ctest(label, junit, reports):
    try:
        cases = list(ET.parse(junit).getroot().iter("testcase"))
    except (OSError, ET.ParseError) as e:
        print("fail %s: no JUnit report from CTest (%s)" % (label, e))
        return
    for case in cases:
        name = case.get("name")
        failed = case.get("status") == "fail" or \
            case.find("failure") is not None
        skipped = case.find("skipped") is not None
        report = gtest_report(label, os.path.join(reports, name + ".xml"))
        if report is not None:
            for line in report:
                print(line)
            if failed and not any(l.startswith("fail ") for l in report):
                print("fail %s %s: the program failed with every test "
                      "passed (crash at exit?)" % (label, name))
            continue
        if failed:
            print("fail %s %s" % (label, name))
        elif skipped:
            out = case.findtext("system-out") or ""
            reasons = [l[len("ORV-SKIPPED "):] for l in out.splitlines()
                       if l.startswith("ORV-SKIPPED ")]
            if not reasons:
                # Not run at all (no program, as when its build failed):
                # CTest counts it among the failures, and so does this.
                why = case.find("skipped").get("message") or "not run"
                print("fail %s %s: %s" % (label, name, why))
            elif len(reasons) == 1 and reasons[0].startswith(name + ":"):
                print("skip %s %s" % (label, reasons[0]))
            else:
                print("skip %s %s: %s" % (label, name, "; ".join(reasons)))
        else:
            print("pass %s %s" % (label, name))


def gtest(label, xml, log, plan, hung):
    report = gtest_report(label, xml)
    if report is not None:
        print("\n".join(report))
        return
    try:
        planned = [l.strip() for l in open(plan, encoding="utf-8",
                                           errors="replace") if l.strip()]
    except OSError:
        planned = []
    ended, current = {}, None
    try:
        text = open(log, encoding="utf-8", errors="replace").read()
    except OSError:
        text = ""
    for line in text.splitlines():
        m = re.match(r"\[ RUN      \] (\S+)", line)
        if m:
            current = m.group(1)
            continue
        m = re.match(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+\.\S+) \(", line)
        if m:
            ended[m.group(2)] = m.group(1)
            if m.group(2) == current:
                current = None
    verdict, _, why = hung.partition(": ")
    for test in dict.fromkeys(planned + list(ended) +
                              ([current] if current else [])):
        name = "%s %s" % (label, test)
        state = ended.get(test)
        if state == "OK":
            print("pass " + name)
        elif state == "FAILED":
            print("fail " + name)
        elif state == "SKIPPED":
            print("skip %s: skipped (no report: reason not known)" % name)
        elif test == current:
            print("%s %s: %s" % (verdict, name, why))
        else:
            print("skip %s: not run, the program %s in %s" %
                  (name, "hung" if verdict == "skip" else "stopped",
                   current or "no test"))
    if current is None:
        # Not inside a test: before the first or after the last.
        print("%s %s: %s, outside any test" % (verdict, label, why))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "ctest":
        ctest(*sys.argv[2:5])
    elif mode == "gtest":
        gtest(*sys.argv[2:7])
    else:
        sys.exit("usage: see the top of " + sys.argv[0])
