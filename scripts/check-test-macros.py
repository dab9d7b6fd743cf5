#!/usr/bin/env python3
"""Fails when a Qt Test check macro appears under tests/, bench/ or fuzz/.

The test programs run on GoogleTest. Qt Test's checks (QVERIFY, QCOMPARE, QTRY_VERIFY, QFAIL,
QSKIP and the rest) report only to QTest::qExec, which none of them runs: outside it a failed
check records a failure nothing reads and returns, so the test passes. The GoogleTest checks
(EXPECT_*, ASSERT_*) stand in for them, and a wait for a condition is runUntil from
tests/Support/RunUntil.h inside ASSERT_TRUE or EXPECT_TRUE. The rest of Qt Test (QSignalSpy,
QTest::keyClick, the mouse events, qWaitForWindowExposed) is no check and stays allowed.

Run with no arguments from anywhere in the checkout; prints each fault and exits 1.
"""

import pathlib
import re
import sys

FOLDERS = ("tests", "bench", "fuzz")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
CHECK = re.compile(
    r"\b(QVERIFY\w*|QCOMPARE\w*|QTRY_\w+|QFAIL|QEXPECT_FAIL|QSKIP|QTEST_\w+|QBENCHMARK\w*)\s*\(")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    faults = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                for match in CHECK.finditer(line):
                    faults.append(f"{relative}:{number}: {match.group(1)} is a Qt Test check, "
                                  "which fails nothing outside QTest::qExec; use EXPECT_*/"
                                  "ASSERT_* (a wait: runUntil inside ASSERT_TRUE)")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
