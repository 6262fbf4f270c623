#!/usr/bin/env python3
"""Checks that every #include goes to the same layer or one below it.

The layers and their order are the first table under "## Layout" in
README.md, bottom up; a folder's layer is the first part of its path.
Prints each include that reaches upward and exits 1 when there is one.

Usage: check_layers.py [ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ROW = re.compile(r"^\|\s*`([^`/]+)/[^`]*`\s*\|")
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


def layer_order(readme):
    """Folder names of the layout table, bottom layer first."""
    order = []
    in_layout = False
    for line in open(readme, encoding="utf-8"):
        if line.startswith("## "):
            if in_layout and order:
                break
            in_layout = line.strip() == "## Layout"
            continue
        if not in_layout:
            continue
        m = ROW.match(line)
        if m:
            order.append(m.group(1))
        elif order and not line.startswith("|"):
            break
    return order


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    order = layer_order(os.path.join(root, "README.md"))
    if len(order) < 2:
        print("check_layers: no layout table found in README.md")
        return 1
    rank = {name: i for i, name in enumerate(order)}
    upward = []
    checked = 0
    for layer in order:
        for folder, dirs, files in os.walk(os.path.join(root, layer)):
            dirs[:] = [d for d in dirs if d not in ("corpus", "__pycache__")]
            for name in files:
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        target = m.group(1).split("/")[0]
                        if target in rank and rank[target] > rank[layer]:
                            upward.append(f"{relative}:{number}: includes {m.group(1)} "
                                          f"({target}/ is above {layer}/)")
    for line in upward:
        print(line)
    print(f"check_layers: {checked} files, layers {' < '.join(order)}: "
          f"{len(upward)} include(s) reaching upward")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())
