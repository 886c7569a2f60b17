#!/usr/bin/env python3
"""Names each source clang-tidy is to check by what it would see.

tidy_keys.py BUILD_DIR REGEX CLANG_TIDY  prints "KEY<TAB>FILE" per source of
BUILD_DIR/compile_commands.json whose path matches REGEX.

The key hashes the clang-tidy version, .clang-tidy, the compile options and
the source as clang preprocesses it (every header it includes, generated ones
too), with the checkout's own folder taken out so that a clone elsewhere gives
the same keys. A source whose key once checked clean is clean again; scripts/
tidy.sh keeps those keys and checks only the rest.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def preprocess_args(args):
    """The compile line turned into clang's preprocessor writing to stdout."""
    out = ["clang++", "-E", "-Wno-unknown-warning-option"]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    return out


def key_of(entry, root, common):
    args = entry.get("arguments") or shlex.split(entry["command"])
    pre = preprocess_args(args)
    text = subprocess.run(pre, cwd=entry["directory"], check=True, stdout=subprocess.PIPE).stdout
    h = hashlib.sha256(common)
    h.update(" ".join(pre).replace(root, "").encode())
    h.update(b"\0")
    h.update(text.replace(root.encode(), b""))
    return h.hexdigest()


def main():
    build, pattern, tidy = sys.argv[1:4]
    root = os.path.realpath(os.getcwd())
    version = subprocess.run([tidy, "--version"], check=True, stdout=subprocess.PIPE).stdout
    with open(".clang-tidy", "rb") as f:
        common = version + b"\0" + f.read() + b"\0"
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f) if re.search(pattern, e["file"])]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        keys = pool.map(lambda e: key_of(e, root, common), entries)
        for entry, key in zip(entries, keys):
            print(f"{key}\t{entry['file']}")


if __name__ == "__main__":
    main()
