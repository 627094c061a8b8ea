#!/usr/bin/env python3
"""The include graph between the program's folders.

Prints which folder includes which (with the number of includes) and fails
when the folders include each other in a circle, when a folder includes one
that its layer may not (LAYERS below, as docs/architecture.md says), or when
a file of the program includes a header of our own that is neither the
platform's interface (pm/) nor one of the program's.

Usage: program_folder_layers.py SOURCE_DIR
"""

import os
import re
import sys

# Each folder of the program with the folders it may include. A folder is
# the directory a file lies in; shell/ is only the files directly in it.
LAYERS = {
    "shell/resources": set(),
    "shell/shared": {"shell/resources"},
    "tasklist": {"shell/shared", "shell/resources"},
    "view": {"tasklist", "shell/shared", "shell/resources"},
    "dialogs": {"tasklist", "shell/shared", "shell/resources"},
    "shell": {"view", "dialogs", "tasklist", "shell/shared", "shell/resources"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def include_edges(root):
    """{(from folder, to folder): [file: included path, ...]} between different
    folders, and the includes that reach outside the program and pm/."""
    edges = {}
    outside = []
    for folder in LAYERS:
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = os.path.dirname(included)
                where = f"{folder}/{name}: {included}"
                if target in LAYERS:
                    if target != folder:
                        edges.setdefault((folder, target), []).append(where)
                elif not included.startswith("pm/"):
                    outside.append(where)
    return edges, outside


def find_circle(edges):
    """One circle of folders as a list (first == last), or None."""
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
    state = {}  # folder -> "open" while on the path, "done" after
    path = []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for nxt in sorted(graph.get(folder, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                circle = visit(nxt)
                if circle:
                    return circle
        path.pop()
        state[folder] = "done"
        return None

    for folder in sorted(graph):
        if folder not in state:
            circle = visit(folder)
            if circle:
                return circle
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    edges, outside = include_edges(sys.argv[1])
    print("includes between the program's folders:")
    for (source, target), where in sorted(edges.items()):
        print(f"  {source} -> {target}: {len(where)}")
    failed = False
    circle = find_circle(edges)
    if circle:
        failed = True
        print("circle: " + " -> ".join(circle))
        for source, target in zip(circle, circle[1:]):
            for line in edges[(source, target)]:
                print(f"  {line}")
    for (source, target), where in sorted(edges.items()):
        if target not in LAYERS[source]:
            failed = True
            print(f"{source} may not include {target}:")
            for line in where:
                print(f"  {line}")
    if outside:
        failed = True
        print("includes of neither pm/ nor the program's folders:")
        for line in outside:
            print(f"  {line}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
