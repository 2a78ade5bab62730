#!/usr/bin/env python3
"""Every file and folder docs/ARCHITECTURE.md names exists in the tree.

A name with a folder part (shell/bridge/bridge.h, tests/e2e/) must exist at that path from the
repository's root; a bare file name (state.cpp) must exist somewhere in the tree; a pattern
(core/commands/*_commands.cpp) must match something. Names the
program makes at run time start with a dot (.tibbly-install.json) and are not looked up; nor are
addresses (https://…).

Usage: architecture_paths_check.py REPO_ROOT
       architecture_paths_check.py --self-test
"""
import fnmatch
import glob
import os
import re
import sys
import tempfile

EXTENSIONS = "cpp|h|hpp|in|cmake|txt|md|sh|py|json|yml|yaml|plist|qrc|png|icns|ico|html|xml|desktop"
FILE = re.compile(r"(?<![\w/.:<>*-])((?:[\w.*-]+/)*[\w*-][\w.*-]*\.(?:%s))(?![\w/-])" % EXTENSIONS)
FOLDER = re.compile(r"`((?:[\w.-]+/)+)`")


def mentioned(text):
    """(files, folders) the text names."""
    files = {m.group(1) for m in FILE.finditer(text)}
    folders = {m.group(1) for m in FOLDER.finditer(text)}
    return files, folders


def tree_names(root):
    names = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".git" and not d.startswith("build")]
        names.update(files)
    return names


def missing(root, text):
    files, folders = mentioned(text)
    names = tree_names(root)
    out = []
    for f in sorted(files):
        if "*" in f:  # a pattern: something must match it
            found = glob.glob(os.path.join(root, f)) if "/" in f else fnmatch.filter(names, f)
            if not found:
                out.append(f)
        elif "/" in f:
            if not os.path.isfile(os.path.join(root, f)):
                out.append(f)
        elif not f.startswith(".") and f not in names:
            out.append(f)
    for d in sorted(folders):
        if not os.path.isdir(os.path.join(root, d)):
            out.append(d)
    return out


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path in ("core/app.cpp", "ui/pet/scene/state.cpp", ".github/workflows/linux.yml"):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            open(os.path.join(root, path), "w").close()
        cases = [
            ("a path that exists", "see `core/app.cpp`.", []),
            ("a path that does not", "see core/apps.cpp and core/app.cpp", ["core/apps.cpp"]),
            ("a bare name found elsewhere", "its methods: `state.cpp`", []),
            ("a bare name found nowhere", "its methods: `states.cpp`, `state.cpp`", ["states.cpp"]),
            ("a hidden folder's file", "`.github/workflows/linux.yml` and .github/workflows/macos.yml",
             [".github/workflows/macos.yml"]),
            ("a folder", "`ui/pet/scene/` and `ui/settings/`", ["ui/settings/"]),
            ("run-time names and addresses", "writes `.tibbly-install.json`; https://example.org/x/y.json", []),
            ("a name at the end of a sentence", "It is core/app.cpp. Then core/none.h.", ["core/none.h"]),
            ("patterns", "`core/*.cpp`, `ui/*/scene/st*.cpp`, `core/*_commands.cpp`, `sta*.cpp`",
             ["core/*_commands.cpp"]),
        ]
        bad = 0
        for name, text, expected in cases:
            got = missing(root, text)
            if got != expected:
                bad += 1
                print(f"self-test {name!r}: expected {expected}, got {got}")
    print(f"{len(cases)} self-test cases, {bad} failed")
    return 1 if bad else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    root = argv[1]
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        text = f.read()
    files, folders = mentioned(text)
    gone = missing(root, text)
    for g in gone:
        print(f"docs/ARCHITECTURE.md names {g}, which is not in the tree")
    print(f"{len(files)} files and {len(folders)} folders named; {len(gone)} missing")
    return 1 if gone else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
