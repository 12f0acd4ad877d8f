#!/usr/bin/env bash
# Builds the API reference (target docs) and fails on any Doxygen warning, an undocumented public
# symbol included, or on a reference page of docs/ that differs from the library's tables; then
# prints how many public symbols the reference documents. Then checks what a reader gets:
# - every link between the rendered pages leads to a page and an anchor that exist
#   (tools/check-doc-links.py);
# - the main page, as headless Chromium renders it, is the user's guide with its sections;
#   screenshots of it and of a robot class's page go to <build-dir>/docs-screens/;
# - the .NET assembly's XML documentation names every public type and member and no internal
#   one (when the build has the .NET layer).
# Usage: tools/check-docs.sh [build-dir]   (environment: VELMORA_CMAKE_ARGS, VELMORA_JOBS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
jobs=${VELMORA_JOBS:-$(nproc)}
command -v doxygen >/dev/null || { echo "doxygen not found (tools/setup-deps.sh installs it)" >&2; exit 2; }
command -v chromium >/dev/null || { echo "chromium not found (tools/setup-deps.sh installs it)" >&2; exit 2; }

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DVELMORA_BUILD_DOCS=ON ${VELMORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs" --target docs
log="$build/docs/warnings.log"
if [ -s "$log" ]; then
  echo "Doxygen warnings:" >&2
  cat "$log" >&2
  exit 1
fi
python3 - "$build/docs/xml" <<'PY'
import os
import sys
import xml.etree.ElementTree as ET
# Every symbol the reference shows has documentation of its own (an undocumented one is a
# warning above), except enumerators, which Doxygen lets their enumeration document; those are
# counted apart. Each symbol counts once, in the class or namespace that declares it.
def described(node):
    return any("".join(node.find(tag).itertext()).strip()
               for tag in ("briefdescription", "detaileddescription") if node.find(tag) is not None)
symbols = 0
bare = 0
values = 0
values_described = 0
seen = set()
for name in os.listdir(sys.argv[1]):
    if not name.endswith(".xml") or name == "index.xml":
        continue
    for compound in ET.parse(os.path.join(sys.argv[1], name)).getroot().iter("compounddef"):
        if compound.get("kind") not in ("class", "struct", "union", "namespace"):
            continue
        if described(compound):
            symbols += 1
        for member in compound.iter("memberdef"):
            if member.get("id") in seen or member.get("prot") == "private":
                continue
            seen.add(member.get("id"))
            if described(member):
                symbols += 1
            else:
                # Overriding destructors, deleted copies and the like, which Doxygen lets pass.
                bare += 1
            for value in member.iter("enumvalue"):
                values += 1
                values_described += described(value)
print(f"docs: 0 warnings, {symbols} documented public symbols; {bare} special members without a "
      f"text of their own; {values} enumerators ({values_described} with a line of their own)")
PY
echo "docs: $build/docs/html/index.html"

html="$build/docs/html"
python3 "$root/tools/check-doc-links.py" "$html"

# The page as a browser shows it, scripts run: the guide's title and its sections, in order.
screens="$build/docs-screens"
rm -rf "$screens"
mkdir -p "$screens"
browser=(chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$screens/.profile")
"${browser[@]}" --dump-dom "file://$html/index.html" >"$screens/index.dom.html" 2>/dev/null
python3 - "$screens/index.dom.html" <<'PY'
import re
import sys
text = re.sub(r"<[^>]+>", " ", open(sys.argv[1], encoding="utf-8").read())
text = re.sub(r"\s+", " ", text)
wanted = ["Tarvik SDK: a user's guide", "Connect", "Power and modes", "Move", "Watch progress and events",
          "Stream the arm's state", "Errors", "Threads", "The simulator"]
at = 0
for heading in wanted:
    found = text.find(heading, at)
    if found < 0:
        sys.exit(f"docs: the main page is not the user's guide: no '{heading}' after what came before")
    at = found + len(heading)
for example in ("connect_and_power.cpp", "queued_motion.cpp", "state_stream_csv.cpp", "several_robots.cpp"):
    if example not in text:
        sys.exit(f"docs: the guide quotes no {example}")
print("docs: the main page is the user's guide, its sections in order")
PY
for page in index classvelmora_1_1OstraMaxRobot; do
  "${browser[@]}" --window-size=1280,1600 --screenshot="$screens/$page.png" "file://$html/$page.html" \
    >/dev/null 2>&1
  [ -s "$screens/$page.png" ] || { echo "docs: no screenshot of $page.html" >&2; exit 1; }
done
rm -rf "$screens/.profile"
echo "docs: screenshots in $screens"

# The installed .NET documentation, when the build has the .NET layer.
if [ -d "$build/managed/CMakeFiles/velmora_clr.dir" ]; then
  cmake --build "$build" -j "$jobs" --target velmora_clr
  mono "$build/managed/velmora.clr.xmldoc.exe" "$build/managed/velmora.clr.dll" "$build/managed/velmora.clr.xml"
fi
