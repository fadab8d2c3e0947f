#!/usr/bin/env python3
"""Checks the ActionScript library's documentation.

    check-docs.py GUIDE SOURCE_FOLDER...

Every public class, and every public member, constant and event of a public
class, has a documentation comment (/** ... */) right before it; and the
guide's reference names each of them (the class name, each member as
a word of a `code span`, each event type as "name"; overrides such as clone() and the
constructors go with their class), so that the reference in the guide is
complete. Prints one line per
problem and exits 1 when there is any.
"""
import os
import re
import sys

CLASS = re.compile(r"^public\s+(?:final\s+|dynamic\s+)*class\s+(\w+)")
INTERNAL_CLASS = re.compile(r"^(?:internal\s+)?(?:final\s+|dynamic\s+)*class\s+\w+")
MEMBER = re.compile(r"^(override\s+)?public\s+(?:static\s+)?(?:const|var|function(?:\s+(?:get|set))?)\s+(\w+)")
EVENT = re.compile(r'^\[Event\(name="(\w+)"')


def declarations(path):
    """(class name or None for an internal class, [(line number, kind, name, documented)])."""
    with open(path, encoding="utf-8") as file:
        lines = [line.strip() for line in file]
    found, class_name, public = [], None, False
    for number, line in enumerate(lines, 1):
        previous = next((l for l in reversed(lines[:number - 1]) if l), "")
        documented = previous.endswith("*/") and any(
            l.startswith("/**") for l in reversed(lines[:number - 1]) if l)
        if documented:
            # The comment that ends on the previous line must itself begin with /**.
            start = max(i for i, l in enumerate(lines[:number - 1]) if l.startswith("/*"))
            documented = lines[start].startswith("/**")
        match = CLASS.match(line)
        if match:
            class_name, public = match.group(1), True
            found.append((number, "class", class_name, documented))
            continue
        if INTERNAL_CLASS.match(line):
            public = False
            continue
        match = EVENT.match(line)
        if match:
            found.append((number, "event", match.group(1), documented))
            continue
        match = MEMBER.match(line)
        if match and public:
            found.append((number, "override" if match.group(1) else "member", match.group(2), documented))
    return (class_name if public else None), found


def named_in(guide, kind, name):
    """A class by its name, an event type as "name", a member as a word of a `code span`."""
    if kind == "class":
        return re.search(rf"\b{name}\b", guide) is not None
    if kind == "event":
        return f'"{name}"' in guide
    return re.search(rf"`[^`\n]*\b{name}\b[^`\n]*`", guide) is not None


def main():
    guide_path, folders = sys.argv[1], sys.argv[2:]
    with open(guide_path, encoding="utf-8") as file:
        guide = file.read()
    problems = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(".as"):
                    continue
                path = os.path.join(root, name)
                class_name, found = declarations(path)
                if class_name is None:
                    continue
                for number, kind, member, documented in found:
                    if not documented:
                        problems.append(f"{path}:{number}: {kind} {member} has no documentation comment")
                    if kind == "override" or (kind == "member" and member == class_name):
                        continue  # clone(), toString() and the constructor: the class is named already
                    if not named_in(guide, kind, member):
                        problems.append(f"{path}:{number}: {kind} {member} of {class_name} is not in the reference "
                                        f"of {guide_path}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
