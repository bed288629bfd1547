#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

The layers, lowest first: base, input, circuit, tasks, engine, output, run.
A folder may include its own headers and those of the layers below it. The
SPICE netlist front end (spice/) sits beside input/: it may use input/'s
scanner and line store, and nothing below circuit/ knows it. src/main.cpp
stands above everything.

Usage: scripts/check_layers.py [source root]   (default: src beside this script)
"""
import pathlib
import re
import sys

ORDER = ["base", "input", "circuit", "tasks", "engine", "output", "run"]

# Folder -> the other folders it may include.
ALLOWED = {folder: set(ORDER[:level]) for level, folder in enumerate(ORDER)}
ALLOWED["spice"] = {"base", "input"}
for folder in ORDER[ORDER.index("circuit"):]:
    ALLOWED[folder].add("spice")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def violations(root):
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == root:
            continue
        folder = path.relative_to(root).parts[0]
        if folder not in ALLOWED:
            yield f"{path}: folder {folder}/ has no place in the layer order (scripts/check_layers.py)"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target == folder:
                continue
            if target not in ALLOWED:
                yield f"{path}:{number}: includes {target}/, which has no place in the layer order"
            elif target not in ALLOWED[folder]:
                yield f"{path}:{number}: {folder}/ may not include {target}/ (layers: {' -> '.join(ORDER)})"


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    found = list(violations(root))
    for v in found:
        print(v, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    print("layers: every include follows base -> input -> circuit -> tasks -> engine -> output -> run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
