#!/usr/bin/env python3
"""Fails when a test under tests/ sits outside the folder that mirrors its source.

tests/<folder>/XTest.cpp tests the class X, which lives in src/<folder>/X.{h,cpp}. A test of
several classes or of a whole flow (an end-to-end test, a screenshot test) has no class of its
name; it sits where the classes it drives live, so it includes a header from src/<folder>
(itself or through the test's own helpers beside it). A test that starts the built program
tests the whole of it and sits with the composition root, in App. The test doubles and the
programs the tests start (tests/Support, tests/Tools) mirror nothing; a test of those sits beside
them.

Run with no arguments from anywhere in the checkout; prints each fault and exits 1.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
OWN_FOLDERS = ("Support", "Tools")
STARTS_THE_PROGRAM = "builtProgramPath()"
ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC, TESTS = ROOT / "src", ROOT / "tests"


def src_headers(path, seen):
    """The src/ headers path includes, following the includes of test headers."""
    found = set()
    for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
        if (SRC / header).is_file():
            found.add(pathlib.PurePosixPath(header))
            continue
        for base in (path.parent, TESTS):
            local = (base / header).resolve()
            if local.is_file() and local not in seen:
                seen.add(local)
                found |= src_headers(local, seen)
                break
    return found


def main():
    classes = {}
    for path in SRC.rglob("*"):
        if path.suffix in (".h", ".cpp"):
            classes.setdefault(path.stem, set()).add(path.parent.relative_to(SRC).as_posix())
    faults = []
    for path in sorted(TESTS.rglob("*Test.cpp")):
        relative = path.relative_to(TESTS)
        folder = relative.parent.as_posix()
        if relative.parts[0] in OWN_FOLDERS:
            continue
        name = path.stem[: -len("Test")]
        if name in classes:
            if folder not in classes[name]:
                homes = ", ".join(f"tests/{home}" for home in sorted(classes[name]))
                faults.append(f"tests/{relative.as_posix()}: {name} lives in src/"
                              f"{' and src/'.join(sorted(classes[name]))}; move it to {homes}")
            continue
        if STARTS_THE_PROGRAM in path.read_text(encoding="utf-8"):
            if folder != "App":
                faults.append(f"tests/{relative.as_posix()}: starts the built program; "
                              "it belongs in tests/App")
            continue
        if not any(header.parent.as_posix() == folder for header in src_headers(path, set())):
            faults.append(f"tests/{relative.as_posix()}: no class {name}, and it includes no "
                          f"header from src/{folder}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
