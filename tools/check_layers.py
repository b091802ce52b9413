#!/usr/bin/env python3
"""check_layers.py: the tree's include order, checked against the map in ARCHITECTURE.md.

ARCHITECTURE.md holds a fenced block marked `layers`: a line `order: a < b c < d` names the
top-level folders from the bottom up (folders on one step, like `b c`, are siblings), and a line
`folder: x < y z` orders that folder's subfolders the same way (`.` stands for the files at the
folder's own level).  This script reads every #include "..." of every tracked C++ source and fails
when
  1. an include runs from a lower folder to a higher one, at the top level or among the
     subfolders of one folder (the first subfolder where the two paths part decides);
  2. sibling folders (the same step, or subfolders deeper than the order lines go) include each
     other in a circle;
  3. a folder holds more than 16 sources (a folder of more is a corridor: split it by topic);
  4. a folder that holds sources is missing from the order.
It prints one line per fault and exits 1, or a one-line summary and exits 0.

  tools/check_layers.py [ROOT]      (default: the tree this script lives in)
"""

import collections
import os
import re
import subprocess
import sys

MAX_SOURCES = 16
SOURCE_EXTENSIONS = (".cpp", ".h", ".c")


def read_order(root):
    text = open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8").read()
    block = re.search(r"^```layers\n(.*?)^```", text, re.M | re.S)
    if block is None:
        sys.exit("check_layers: ARCHITECTURE.md has no ```layers block")
    top, sub = None, {}
    for line in block.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, steps = line.partition(":")
        levels = {}
        for level, step in enumerate(steps.split("<")):
            for folder in step.split():
                levels[folder] = level
        if name.strip() == "order":
            top = levels
        else:
            sub[name.strip()] = levels
    if top is None:
        sys.exit("check_layers: the layers block has no order: line")
    return top, sub


def tracked_sources(root):
    out = subprocess.check_output(["git", "-C", root, "ls-files"], text=True).split("\n")
    return [f for f in out if f.endswith(SOURCE_EXTENSIONS) and "/seeds/" not in f]


def resolve(root, including, name, by_basename):
    for candidate in (name, "include/" + name, os.path.join(os.path.dirname(including), name)):
        path = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, path)):
            return path
    if "/" not in name and len(by_basename.get(name, ())) == 1:
        return by_basename[name][0]  # a tool's header, found through its include directory
    return None  # a system or library header


def includes(root, files):
    by_basename = collections.defaultdict(list)
    for f in files:
        by_basename[os.path.basename(f)].append(f)
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if m:
                    target = resolve(root, f, m.group(1), by_basename)
                    if target is not None:
                        yield f, number, target


def folder_parts(path):
    parts = path.split("/")[:-1]
    return parts if parts else ["."]


def find_circles(edges):
    """Strongly connected groups of more than one node in {node: set(nodes)}."""
    index, low, stack, on_stack, groups, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    top, sub = read_order(root)
    files = tracked_sources(root)
    faults = []

    counts = collections.Counter(os.path.dirname(f) or "." for f in files)
    for folder, n in sorted(counts.items()):
        if n > MAX_SOURCES:
            faults.append(f"{folder}/: {n} sources (at most {MAX_SOURCES}: split it by topic)")
    for folder in sorted(counts):
        parts = folder.split("/") if folder != "." else ["."]
        if parts[0] not in top:
            faults.append(f"{folder}/: {parts[0]} is not in ARCHITECTURE.md's order")
        elif parts[0] in sub and len(parts) > 1 and parts[1] not in sub[parts[0]]:
            faults.append(f"{folder}/: not in ARCHITECTURE.md's order of {parts[0]}/")
        elif parts[0] in sub and len(parts) == 1 and "." not in sub[parts[0]]:
            faults.append(f"{folder}/: its own files (.) are not in the order of {parts[0]}/")

    sibling_edges = collections.defaultdict(set)
    checked = 0
    for f, line, target in includes(root, files):
        checked += 1
        a, b = folder_parts(f), folder_parts(target)
        where = f"{f}:{line} includes {target}"
        if a[0] != b[0]:
            la, lb = top.get(a[0]), top.get(b[0])
            if la is None or lb is None:
                continue  # reported above
            if lb > la:
                faults.append(f"{where}: {a[0]}/ lies below {b[0]}/")
            elif lb == la:
                sibling_edges[a[0]].add(b[0])
            continue
        # The same top folder: the first level where the paths part decides.
        depth = 1
        while depth < len(a) and depth < len(b) and a[depth] == b[depth]:
            depth += 1
        sa = a[depth] if depth < len(a) else "."
        sb = b[depth] if depth < len(b) else "."
        if sa == sb:
            continue
        parent = "/".join(a[:depth])
        order = sub.get(parent) if depth == 1 else None
        if order is not None and sa in order and sb in order:
            if order[sb] > order[sa]:
                faults.append(f"{where}: {parent}/{sa} lies below {parent}/{sb}")
            elif order[sb] == order[sa]:
                sibling_edges[f"{parent}/{sa}"].add(f"{parent}/{sb}")
        else:
            sibling_edges[f"{parent}/{sa}"].add(f"{parent}/{sb}")

    for group in find_circles(sibling_edges):
        faults.append("sibling folders include each other in a circle: " + ", ".join(group))

    if faults:
        for fault in faults:
            print("layering:", fault)
        return 1
    print(f"layering: {checked} includes of {len(files)} sources follow ARCHITECTURE.md's "
          f"order; no circle; no folder above {MAX_SOURCES} sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
