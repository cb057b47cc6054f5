#!/usr/bin/env python3
"""Fails when a program links a library that THIRD-PARTY-NOTICES.txt does not name.

    windows_notices_check.py NOTICES.txt PROGRAM.map...

Each map is the linker's (-Wl,-Map) for one shipped program. Every archive member the linker
pulled in and every object it loaded from others must match a "Linked as:" line of the
notices: "libfoo.a" (shell patterns allowed) covers the whole archive, "libfoo.a(a.o b.o)" only
those members. Others' files are the toolchain's (absolute paths) and the SDK's (in the build
folder's "sdk", where scripts/windows-build.sh unpacks it); the rest of the build folder is ours.
"""
import fnmatch
import os
import re
import sys


def linked_as(notices):
    """[(archive pattern, members or None)] from the notices' "Linked as:" lines."""
    patterns = []
    for line in open(notices, encoding="utf-8"):
        if not line.startswith("Linked as:"):
            continue
        for archive, members in re.findall(r"([^\s()]+)(?:\(([^)]*)\))?", line[len("Linked as:"):]):
            patterns.append((archive, members.split() if members else None))
    return patterns


def from_others(path):
    return os.path.isabs(path) or path.startswith("sdk/")


def linked_units(map_file):
    """{(file name, member or None)} that came from others than this build."""
    units = set()
    in_members = False
    for line in open(map_file, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members and (line.startswith("Discarded input sections") or line.startswith("Memory Configuration")
                           or line.startswith("Allocating common symbols")):
            in_members = False
        match = re.match(r"^(\S+\.a)\(([^)]+)\)", line) if in_members else None
        if match and from_others(match.group(1)):
            units.add((os.path.basename(match.group(1)), match.group(2)))
        load = re.match(r"^LOAD (\S+)$", line)
        if load and from_others(load.group(1)) and not load.group(1).endswith(".a"):
            units.add((os.path.basename(load.group(1)), None))
    return units


def covered(unit, patterns):
    name, member = unit
    for archive, members in patterns:
        if fnmatch.fnmatchcase(name, archive) and (members is None or member in members):
            return True
    return False


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    patterns = linked_as(sys.argv[1])
    if not patterns:
        sys.exit(f"{sys.argv[1]} has no \"Linked as:\" lines")
    missing = set()
    total = 0
    for map_file in sys.argv[2:]:
        units = linked_units(map_file)
        if not units:
            sys.exit(f"{map_file}: no library members found; is it a linker map?")
        total += len(units)
        missing |= {unit for unit in units if not covered(unit, patterns)}
    for name, member in sorted(missing, key=lambda unit: (unit[0], unit[1] or "")):
        print(f"not in the notices: {name}" + (f"({member})" if member else ""))
    print(f"{total} linked library members and objects checked, {len(missing)} without a notice")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
