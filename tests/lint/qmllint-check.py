#!/usr/bin/env python3
"""Runs qmllint over the module's documents and fails on any warning or note
(an unused import among them).

The one allowance: start-up publishes the device manager, the theme manager
and the version as context properties, which qmllint cannot see, so an
unqualified use of exactly those three names is not counted.

Usage: qmllint-check.py QMLLINT IMPORT_DIR FILE...
"""
import json
import subprocess
import sys

CONTEXT_PROPERTIES = {"deviceDiscovery", "themeManager", "appVersion"}


def identifier(source, warning):
    # qmllint counts UTF-16 code units; the documents hold emoji beyond the
    # basic plane, so the text is sliced in those units too.
    start = warning.get("charOffset", -1)
    length = warning.get("length", 0)
    if start < 0 or length <= 0:
        return ""
    units = source.encode("utf-16-le")
    return units[2 * start:2 * (start + length)].decode("utf-16-le", "replace")


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    qmllint, import_dir, files = argv[1], argv[2], argv[3:]
    run = subprocess.run([qmllint, "-I", import_dir, "--json", "-", *files],
                         capture_output=True, text=True)
    try:
        report = json.loads(run.stdout)
    except json.JSONDecodeError:
        print(run.stdout + run.stderr, file=sys.stderr)
        return 1

    counted = 0
    for entry in report.get("files", []):
        path = entry["filename"]
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for warning in entry.get("warnings", []):
            if (warning.get("message") == "Unqualified access"
                    and identifier(source, warning) in CONTEXT_PROPERTIES):
                continue
            counted += 1
            print(f"{path}:{warning.get('line')}:{warning.get('column')}: "
                  f"{warning.get('message')}")
    print(f"{counted} warning(s) in {len(files)} document(s)")
    return 1 if counted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
