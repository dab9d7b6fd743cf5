#!/usr/bin/env python3
"""Fails when a file under src/ includes a header from a layer above its own.

The layers, lowest first. A file may include headers of its own top-level folder and of any
lower layer; folders that share a layer are independent and may not include each other.

  1. Utils              logging, paths, JSON and text helpers, the visual theme
  2. Models             value types shared across the program (clips, shortcuts, languages,
                        pipeline records)
  3. Platform           the desktop behind narrow interfaces
  4. Render             the confined renderer: the one place outside data is decoded (its
                        protocol, the program's clients, the validated results)
  5. Data               the history and the payload files
  6. Settings           the settings store and what is derived from it
  7. Pro                the clip actions and their engine
  8. Pipeline           the post-capture pipeline, which runs actions as plugins
  9. Services           clipboard monitor, hot keys
 10. Features           drawer, menu bar, settings window
 11. App                the composition root, which chooses the platform and wires the rest
 12. main.cpp

The X11 side of the platform is a library of its own (Platform/X11*): only it includes xcb's
headers, and only it and the composition root (App) include its headers, so nothing else can
come to depend on the window system.

The decoders themselves (Render/Child) are compiled into the renderer only: nothing outside
Render/Child includes them, so the program cannot come to decode outside data itself.

Run with no arguments from anywhere in the checkout; prints each fault and exits 1.
"""

import pathlib
import re
import sys

LAYERS = [
    ["Utils"],
    ["Models"],
    ["Platform"],
    ["Render"],
    ["Data"],
    ["Settings"],
    ["Pro"],
    ["Pipeline"],
    ["Services"],
    ["Features"],
    ["App"],
    [""],  # files directly in src/ (main.cpp)
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<(xcb|X11)/')
X11_SIDE = re.compile(r'^Platform/X11[^/]*$')
RENDER_CHILD = re.compile(r'^Render/Child/')


def folder_of(relative):
    parts = pathlib.PurePosixPath(relative).parts
    return parts[0] if len(parts) > 1 else ""


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        source = folder_of(relative)
        if source not in RANK:
            faults.append(f"src/{relative}: folder '{source}' has no layer in {__file__}")
            continue
        x11_side = X11_SIDE.match(relative)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if not x11_side and SYSTEM_INCLUDE.match(line):
                faults.append(f"src/{relative}:{number}: only Platform/X11* includes the X11 headers")
            match = INCLUDE.match(line)
            if not match or not (src / match.group(1)).is_file():
                continue
            if X11_SIDE.match(match.group(1)) and not x11_side and source != "App":
                faults.append(f"src/{relative}:{number}: includes {match.group(1)}; the X11 side "
                              "is reached through the Platform interfaces")
            if RENDER_CHILD.match(match.group(1)) and not RENDER_CHILD.match(relative):
                faults.append(f"src/{relative}:{number}: includes {match.group(1)}; the decoders "
                              "run in the renderer only, reached through Render's clients")
            target = folder_of(match.group(1))
            if target == source:
                continue
            if RANK.get(target, len(LAYERS)) >= RANK[source]:
                faults.append(f"src/{relative}:{number}: {source or 'src'} includes "
                              f"{match.group(1)} from a layer that is not below it")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
