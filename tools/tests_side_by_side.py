#!/usr/bin/env python3
"""Prints how many tests ran on each architecture, side by side, from ctest's JUnit files, and
names each test that ran on one and not on the other, with the reason it gave for skipping.

    python3 tools/tests_side_by_side.py x86-64=build-release/ctest.xml arm64=build-arm64/ctest.xml

Exits 1 when a test ran on one architecture and is missing altogether from the other's suite.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree


def outcomes(path):
    """Each test's name and what became of it: passed, failed or skipped (with its reason)."""
    result = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        output = case.findtext("system-out") or ""
        if status == "run":
            result[case.get("name")] = ("passed", "")
        elif status == "fail":
            result[case.get("name")] = ("failed", "")
        else:
            result[case.get("name")] = ("skipped", skip_reason(output))
    return result


def skip_reason(output):
    """The reason a test gave: GoogleTest's line after 'Skipped', or a script's last line."""
    found = re.search(r": Skipped\n(.+)", output)
    if found:
        return found.group(1).strip()
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "no reason given"


def main():
    runs = []
    for argument in sys.argv[1:]:
        name, _, path = argument.partition("=")
        runs.append((name, outcomes(path)))
    if len(runs) != 2:
        sys.exit("usage: tests_side_by_side.py NAME=JUNIT.xml NAME=JUNIT.xml")
    (first, a), (second, b) = runs
    print("%-10s %10s %10s" % ("tests", first, second))
    for state in ("passed", "failed", "skipped"):
        print("%-10s %10d %10d" % (state, sum(s == state for s, _ in a.values()),
                                   sum(s == state for s, _ in b.values())))
    print("%-10s %10d %10d" % ("in all", len(a), len(b)))
    missing = False
    for name in sorted(set(a) | set(b)):
        here, there = a.get(name), b.get(name)
        if here is None or there is None:
            missing = True
            print("only on %s: %s" % (first if there is None else second, name))
        elif (here[0] == "skipped") != (there[0] == "skipped"):
            skipped_on, reason = (first, here[1]) if here[0] == "skipped" else (second, there[1])
            print("skipped on %s only: %s: %s" % (skipped_on, name, reason))
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
