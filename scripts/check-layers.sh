#!/usr/bin/env bash
# Every include of a library folder points at its own folder or one below it, in the folder order of the
# top CMakeLists.txt, and no two folders include each other. Prints each offending file and include.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

order=$(sed -n 's/^set(RAVELOX_FOLDERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-layers: no RAVELOX_FOLDERS line in CMakeLists.txt" >&2; exit 2; }

python3 - "$order" <<'PY'
import os, re, sys
order = sys.argv[1].split()
rank = {f: i for i, f in enumerate(order)}
include = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]+)"')
edges = {}
bad = []
for folder in order:
    if not os.path.isdir(folder):
        continue
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith(('.h', '.hpp', '.cpp', '.cc', '.inc')):
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                for lineno, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m or m.group(1) not in rank:
                        continue
                    target = m.group(1)
                    if target != folder:
                        edges.setdefault((folder, target), (path, lineno, line.strip()))
                    if rank[target] > rank[folder]:
                        bad.append(f"{path}:{lineno}: {line.strip()}  ({folder}/ may not include {target}/, which lies above it)")
for (a, b), (path, lineno, text) in sorted(edges.items()):
    if a < b and (b, a) in edges:
        other = edges[(b, a)]
        bad.append(f"include cycle between {a}/ and {b}/: {path}:{lineno}: {text} and {other[0]}:{other[1]}: {other[2]}")
if bad:
    print("\n".join(bad))
    sys.exit(1)
print(f"layers: every include points down ({len(edges)} folder dependencies)")
PY
