#!/usr/bin/env bash
# Every include of a library folder points at its own folder or one below it, in the folder order of the
# top CMakeLists.txt, and no two folders include each other; only the toolkit's adaptor files include JUCE.
# Includes are read in every form: "folder/...", <folder/...> and paths relative to the including file
# ("../folder/..."). Prints each offending file and include.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

order=$(sed -n 's/^set(RAVELOX_FOLDERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-layers: no RAVELOX_FOLDERS line in CMakeLists.txt" >&2; exit 2; }

python3 - "$order" <<'PY'
import os, posixpath, re, sys
order = sys.argv[1].split()
rank = {f: i for i, f in enumerate(order)}

# The files that adapt the toolkit, and the folders that are built on it throughout (the program, the plug-in
# and its test host).
juce_files = {
    "ui/Qv2dComponent_Juce.h", "ui/Qv2dComponent_Juce.cpp", "ui/QvGuiJuce.h", "ui/QvGuiJuce.cpp",
    "base/QvPlatformJuce.cpp", "base/QvStringJuce.cpp", "base/QvPlatform.cpp", "base/QvThread.cpp",
    "sound/QssWaveServerJuce.cpp",
}
juce_folders = ("app", "plugin")

def juce_allowed(path):
    top = path.split("/", 1)[0]
    return path in juce_files or top in juce_folders or "host" in top

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

def top_of(p):
    top = p.split("/", 1)[0]
    return top if "/" in p and top in rank else None

def target_of(path, quote, name):
    """The library folder an include names, or None (a system header, or a file of no library folder)."""
    if quote == '"':
        # The compiler looks beside the including file first; a path that climbs out of it ("../") means it.
        local = posixpath.normpath(posixpath.join(posixpath.dirname(path), name))
        if not local.startswith("../") and (os.path.exists(local) or name.startswith(("./", "../"))):
            return top_of(local)
    return top_of(posixpath.normpath(name))

def is_juce(name):
    first = posixpath.normpath(name).split("/", 1)[0]
    return first.startswith("juce_") or posixpath.basename(name) == "JuceHeader.h"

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
                    if not m:
                        continue
                    quote, included = m.group(1), m.group(2)
                    if is_juce(included):
                        if not juce_allowed(path):
                            bad.append(f"{path}:{lineno}: {line.strip()}  (only the toolkit's adaptor files may include JUCE)")
                        continue
                    target = target_of(path, quote, included)
                    if target is None:
                        continue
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
