#!/usr/bin/env python3
"""Checks the rendered API reference: every link between its pages leads somewhere.

Usage: tools/check-doc-links.py <html folder>

Follows every href and src of every page, and the page names in the navigation tree and menu
scripts, to a file of the folder and, for a link with a fragment, to an element of that page
with that id or name. Links out of the folder (http:, mailto:, ...) are not followed. Prints
how many links it checked; exits 1 and lists them when any is broken.
"""
import html.parser
import os
import re
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in ("id", "name"):
                self.anchors.add(value)
            elif name in ("href", "src"):
                self.links.append(value)


def external(link):
    return re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", link) is not None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1]
    pages = {}
    for name in sorted(os.listdir(root)):
        if name.endswith(".html"):
            page = Page()
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                page.feed(f.read())
            pages[name] = page

    # The tree view and the menu name the pages they open in scripts: navtreedata.js, menudata.js
    # and one script per page with children in the tree. (navtreeindex*.js only maps anchors
    # back to tree rows; a missing anchor there opens nothing.)
    scripted = []
    for name in sorted(os.listdir(root)):
        tree = name[:-3] + ".html" in pages or name in ("navtreedata.js", "menudata.js")
        if name.endswith(".js") and tree:
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for target in re.findall(r'"([A-Za-z0-9_.\-]+\.html(?:#[A-Za-z0-9_.\-]*)?)"', f.read()):
                    scripted.append((name, target))

    broken = []
    checked = 0
    links = [(name, link) for name, page in pages.items() for link in page.links] + scripted
    for source, link in links:
        if external(link) or link in ("", "#") or link.startswith("javascript"):
            continue
        checked += 1
        path, _, fragment = link.partition("#")
        path = urllib.parse.unquote(path)
        target = os.path.normpath(os.path.join(os.path.dirname(os.path.join(root, source)), path)) if path \
            else os.path.join(root, source)
        if not os.path.exists(target):
            broken.append(f"{source}: {link} (no such file)")
            continue
        if fragment and target.endswith(".html"):
            page = pages.get(os.path.relpath(target, root))
            if page is not None and fragment not in page.anchors:
                broken.append(f"{source}: {link} (no such anchor)")
    print(f"doc links: {checked} links checked in {len(pages)} pages, {len(broken)} broken")
    for line in broken:
        print("  broken: " + line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
