#!/usr/bin/env python3
"""Every link between the tree's Markdown pages leads somewhere.

    test_doc_links.py ROOT

Each relative link [text](path) or [text](path#anchor) in README.md, docs/*.md
and the README.md of each folder names a file of the tree, and an anchor names
a heading of that page (as a Markdown renderer makes anchors of headings:
lower case, punctuation dropped, spaces as hyphens). Prints one line per
broken link and exits 1 when there is any.
"""
import glob
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchors(path):
    found = set()
    in_code = False
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.startswith("```"):
                in_code = not in_code
                continue
            match = None if in_code else HEADING.match(line)
            if match:
                text = re.sub(r"[^\w\- ]", "", match.group(1).replace("`", "").lower())
                found.add(text.replace(" ", "-"))
    return found


def main():
    root = sys.argv[1]
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))) \
        + sorted(glob.glob(os.path.join(root, "*", "README.md"))) \
        + sorted(glob.glob(os.path.join(root, "*", "*", "README.md")))
    problems = []
    for page in pages:
        with open(page, encoding="utf-8") as file:
            text = file.read()
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address or mail link
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = os.path.relpath(page, root)
            if not os.path.exists(resolved):
                problems.append(f"{where}: link to {target}: no such file")
            elif anchor and (not resolved.endswith(".md") or anchor not in anchors(resolved)):
                problems.append(f"{where}: link to {target}: no such heading in {os.path.relpath(resolved, root)}")
    for problem in problems:
        print(problem)
    print(f"{len(pages)} pages read, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
