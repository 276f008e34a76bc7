#!/usr/bin/python3
"""Checks that the page's script modules (web/src/) import only down the layers.

Each folder of web/src/ is one layer; LAYERS below lists them bottom first. A
module may import modules of its own layer and of the layers below it, never
one of a higher layer, and the imports may not go round in a circle, inside a
layer or across layers. main.js alone sits at the top of web/src/: it wires
the layers in order, so it may import all of them and nothing imports it.
Where a lower layer must reach a higher one, the higher one registers a
callback at start-up instead. Prints one line per wrong import and per
circle and exits 1 when there is one.

Usage: check_web_layers.py [SRC]   (SRC defaults to web/src/ of this tree)
"""

import os
import re
import sys

# Bottom first.
LAYERS = [
    # Host calls, engine memory and the bridge, shared state, the command
    # dispatcher, the status bar's writers and pure helpers.
    "core",
    # Pages and strips, overlays, zoom, rulers, themes.
    "view",
    # Keys and mouse.
    "input",
    # Boxes, menus, popovers, print, signature. Below files and clipboard,
    # which show its boxes.
    "dialogs",
    # Open, save, autosave and recovery, recent files, welcome screen.
    "files",
    "clipboard",
    # One module per ribbon tab.
    "ribbon",
    # The formula box and its contextual tab, over the symbol dialog.
    "formula",
    # The roads of the start and the members installed once a document is
    # mounted.
    "startup",
    # Scripted editing drives every layer below as a user would, and nothing
    # but main.js reaches it.
    "script",
]
TOP = "main.js"

# Static imports and re-exports (also over several lines) and dynamic
# imports with a literal path. Comments are removed first.
IMPORT = re.compile(
    r"""(?:\bimport\s*(?:[\w$*{}\s,]*?\s*from\s*)?|\bexport\s*[\w$*{}\s,]*?\s*from\s*|\bimport\s*\(\s*)"""
    r"""(['"])([^'"\n]+)\1""")
COMMENT = re.compile(r"""//[^\n]*|/\*.*?\*/|('|")(?:\\.|(?!\1)[^\n])*\1|(`)(?:\\.|[^`])*`""", re.S)


def strip_comments(text):
    # Keeps strings (import paths are strings) and the line count.
    def keep(m):
        if m.group(1) or m.group(2):
            return m.group(0)
        return "\n" * m.group(0).count("\n")
    return COMMENT.sub(keep, text)


def layer_of(rel):
    parts = rel.split("/")
    if len(parts) == 1:
        return "top" if rel == TOP else None
    return parts[0] if parts[0] in LAYERS else None


def rank(layer):
    return len(LAYERS) if layer == "top" else LAYERS.index(layer)


def modules_in(src):
    found = []
    for folder, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith((".js", ".mjs")):
                found.append(os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/"))
    return found


def imports_of(src, rel):
    with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    for m in IMPORT.finditer(text):
        spec = m.group(2)
        if not spec.startswith("."):
            continue  # a package, not a module of the page
        line = text.count("\n", 0, m.start(2)) + 1
        target = os.path.normpath(os.path.join(os.path.dirname(rel), spec)).replace(os.sep, "/")
        yield line, spec, target


def circles(graph):
    """The strongly connected groups of more than one module, or of one
    module that imports itself, each as a path round the circle."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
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
            if len(group) > 1 or v in graph.get(v, ()):
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return [round_path(graph, g) for g in groups]


def round_path(graph, group):
    # The shortest way from the group's first module back to itself, then
    # the modules of the group that this way does not pass.
    start = group[0]
    members = set(group)
    came = {start: None}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for w in sorted(graph.get(v, ())):
            if w == start:
                path = []
                while v is not None:
                    path.append(v)
                    v = came[v]
                path = path[::-1] + [start]
                return path, [m for m in group if m not in path]
            if w in members and w not in came:
                came[w] = v
                queue.append(w)
    return group + [start], []


def problems_in(src):
    found = []
    modules = modules_in(src)
    known = set(modules)
    graph = {}
    for rel in modules:
        layer = layer_of(rel)
        if layer is None:
            found.append(f"{rel}: not in a layer folder ({', '.join(LAYERS)}) nor {TOP}")
            continue
        graph.setdefault(rel, set())
        for line, spec, target in imports_of(src, rel):
            where = f"{rel}:{line}: {spec}"
            if target not in known:
                found.append(f"{where}: no such module in the page")
                continue
            other = layer_of(target)
            if other is None:
                continue  # reported on its own line above
            graph[rel].add(target)
            if rank(other) > rank(layer):
                what = TOP if other == "top" else f"{other}/"
                found.append(f"{where}: {layer}/ imports the higher layer {what}")
    for path, others in circles(graph):
        tied = f" (tied in as well: {', '.join(others)})" if others else ""
        found.append("import circle: " + " -> ".join(path) + tied)
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web", "src")
    if not os.path.isdir(src):
        print(f"no such folder: {src}", file=sys.stderr)
        return 2
    found = problems_in(src)
    for line in found:
        print(line)
    if found:
        sys.stdout.flush()
        print(f"{len(found)} import(s) against the page's layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
