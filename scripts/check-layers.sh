#!/usr/bin/env bash
# Every include of a library folder points at its own folder or one below it, in the folder order of the
# top CMakeLists.txt, and no two folders include each other. Only the toolkit's adaptor files and the folders
# built on the toolkit (the program, the plug-in, the toolkit's own targets) reach JUCE, directly or through
# any chain of our headers. A test of folder X includes X, the folders below it, their test headers, the
# shared test headers (tests/*.h) and the build-time tools; it reaches the toolkit only where X may (a folder
# with adaptor files) or through the GUI test harness. tools/ may use the toolkit.
#
# Includes are read as the preprocessor reads them: "folder/...", <folder/...>, paths relative to the
# including file ("../folder/..."), absolute paths into our tree or the toolkit (each of which is wrong in
# itself), #include_next, after a comment or across a line continuation, in every C and C++ source and header
# (.c .cc .cpp .cxx .h .hh .hpp .hxx .ipp .inc). Prints each offending file and include.
#
#   check-layers.sh [--root DIR] [--juce-reach FOLDER]
# --root checks another tree (the check's own test); --juce-reach lists the files of FOLDER that reach the
# toolkit by any path, allowed or not, and fails when there is one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
reach=""
while [ $# -gt 0 ]; do
  case "$1" in
    --root) here=$(cd "$2" && pwd); shift 2 ;;
    --juce-reach) reach=$2; shift 2 ;;
    *) echo "check-layers: unknown argument $1" >&2; exit 2 ;;
  esac
done
cd "$here"

order=$(sed -n 's/^set(RAVELOX_FOLDERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-layers: no RAVELOX_FOLDERS line in CMakeLists.txt" >&2; exit 2; }

python3 - "$here" "$order" "$reach" <<'PY'
import os, posixpath, re, sys
root, order, reach_folder = sys.argv[1], sys.argv[2].split(), sys.argv[3]
rank = {f: i for i, f in enumerate(order)}
tops = set(order) | {"tests", "tools"}
extensions = ('.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.hxx', '.ipp', '.inc')

# The files that adapt the toolkit, and the folders that are built on it throughout (the program, the plug-in
# and its test host).
juce_files = {
    "ui/Qv2dComponent_Juce.h", "ui/Qv2dComponent_Juce.cpp", "ui/QvGuiJuce.h", "ui/QvGuiJuce.cpp",
    "base/QvPlatformJuce.cpp", "base/QvStringJuce.cpp", "base/QvPlatform.cpp", "base/QvThread.cpp",
    "sound/QssWaveServerJuce.cpp",
}
juce_folders = ("app", "plugin")
adaptor_folders = {f.split("/", 1)[0] for f in juce_files}
# The GUI test harness: any test may reach the toolkit through it.
gui_harness = {"tests/ui/GuiHarness.h", "tests/ui/ToolkitPictures.h"}


def area(path):
    """('lib', folder), ('test', folder or None for the shared test headers) or ('tools', None)."""
    parts = path.split("/")
    if parts[0] == "tests":
        return ("test", parts[1] if len(parts) > 2 and parts[1] in rank else None)
    if parts[0] == "tools":
        return ("tools", None)
    return ("lib", parts[0])


def may_reach_juce(path):
    kind, folder = area(path)
    if kind == "tools" or path in gui_harness:
        return True
    if kind == "test":
        return folder is not None and (folder in juce_folders or folder in adaptor_folders)
    return path in juce_files or folder in juce_folders or "host" in folder


def logical_lines(text):
    """The lines the preprocessor sees, as (line number, text): continuations spliced, each comment one blank,
    string and character literals emptied outside directives. The number is the physical line of the '#'."""
    chars, line, i = [], 1, 0
    while i < len(text):
        if text[i] == "\\" and text[i + 1:i + 2] == "\n":
            i, line = i + 2, line + 1
            continue
        if text[i] == "\\" and text[i + 1:i + 3] == "\r\n":
            i, line = i + 3, line + 1
            continue
        chars.append((text[i], line))
        if text[i] == "\n":
            line += 1
        i += 1
    out, n, i = [], len(chars), 0
    at_start, directive = True, False

    def c(k):
        return chars[k][0] if k < n else ""
    while i < n:
        ch, ln = chars[i]
        if ch == "/" and c(i + 1) == "/":
            while i < n and c(i) != "\n":
                i += 1
            continue
        if ch == "/" and c(i + 1) == "*":
            i += 2
            while i < n and not (c(i) == "*" and c(i + 1) == "/"):
                i += 1
            i += 2
            out.append((" ", ln))
            continue
        if ch == "\n":
            at_start, directive = True, False
            out.append((ch, ln))
            i += 1
            continue
        if directive and ch == '"':
            # A header name: copied whole, "//" and all.
            j = i + 1
            while j < n and c(j) not in ('"', "\n"):
                j += 1
            out.extend(chars[i:j + 1] if c(j) == '"' else chars[i:j])
            i = j + 1 if c(j) == '"' else j
            continue
        if not directive and ch == "#" and at_start:
            directive = True
        elif not directive and ch == '"':
            j = i + 1
            if out and out[-1][0] == "R":
                # A raw string: R"delimiter( ... )delimiter".
                k = i + 1
                while k < n and c(k) != "(" and k - i < 20:
                    k += 1
                end = ")" + "".join(x for x, _ in chars[i + 1:k]) + '"'
                j = k
                while j < n and "".join(x for x, _ in chars[j:j + len(end)]) != end:
                    j += 1
                i = j + len(end)
                out.append(('""', ln))
                at_start = False
                continue
            while j < n and c(j) not in ('"', "\n"):
                j += 2 if c(j) == "\\" else 1
            i = j + 1 if c(j) == '"' else j
            out.append(('""', ln))
            at_start = False
            continue
        elif not directive and ch == "'" and not (out and (out[-1][0].isalnum() or out[-1][0] == "_")):
            j = i + 1
            while j < n and c(j) not in ("'", "\n"):
                j += 2 if c(j) == "\\" else 1
            if c(j) == "'":
                i = j + 1
                out.append(("''", ln))
                at_start = False
                continue
        if not ch.isspace():
            at_start = False
        out.append((ch, ln))
        i += 1
    lines, current = [], []
    for ch, ln in out + [("\n", line)]:
        if ch == "\n":
            textline = "".join(x for x, _ in current)
            first = next((l for x, l in current if not x.isspace()), ln)
            lines.append((first, textline))
            current = []
        else:
            current.append((ch, ln))
    return lines


include = re.compile(r'^\s*#\s*(include_next|include|import)\b\s*([<"])([^>"]*)[>"]')


def is_juce(name):
    parts = posixpath.normpath(name).split("/")
    return any(p.startswith("juce_") for p in parts) or parts[-1] == "JuceHeader.h" or \
        (name.startswith("/") and any(p.lower() == "juce" for p in parts))


def from_absolute(name):
    norm = posixpath.normpath(name)
    if norm.startswith(root + "/"):
        return norm[len(root) + 1:]
    parts = norm.split("/")
    for k in range(1, len(parts)):
        if parts[k] in tops and os.path.isfile("/".join(parts[k:])):
            return "/".join(parts[k:])
    return None


def resolve(path, quote, name):
    """The file of our tree an include names (it may not exist yet), or None."""
    if name.startswith("/"):
        return from_absolute(name)
    if quote == '"':
        # The compiler looks beside the including file first; a path that climbs out of it ("../") means it.
        local = posixpath.normpath(posixpath.join(posixpath.dirname(path), name))
        if not local.startswith("../") and (os.path.isfile(local) or name.startswith(("./", "../"))):
            return local if local.split("/", 1)[0] in tops and "/" in local else None
    plain = posixpath.normpath(name)
    return plain if "/" in plain and plain.split("/", 1)[0] in tops else None


files = []
for top in order + ["tests", "tools"]:
    if not os.path.isdir(top):
        continue
    for base, _, names in os.walk(top):
        files += [os.path.join(base, n) for n in sorted(names) if n.endswith(extensions)]
includes = {}
for path in files:
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    found = []
    for lineno, line in logical_lines(text):
        m = include.match(line)
        if m:
            found.append((lineno, " ".join(line.split()), m.group(2), m.group(3)))
    includes[path] = found

reaches = {}


def reaches_juce(path, seen=()):
    """Whether the file includes the toolkit, directly or through any chain of our headers."""
    if path in reaches:
        return reaches[path]
    result = False
    for _, _, quote, name in includes.get(path, []):
        target = resolve(path, quote, name)
        if is_juce(name) or (target and target not in seen and target in includes and
                             reaches_juce(target, seen + (path,))):
            result = True
            break
    if not seen:
        reaches[path] = result
    return result


bad, edges = [], {}
for path in files:
    kind, folder = area(path)
    allowed = may_reach_juce(path)
    for lineno, text, quote, name in includes[path]:
        where = f"{path}:{lineno}: {text}"
        target = resolve(path, quote, name)
        if name.startswith("/") and (target or is_juce(name)):
            bad.append(f"{where}  (an absolute path: name the file from the top of the tree)")
        if is_juce(name):
            if not allowed:
                bad.append(f"{where}  (only the toolkit's adaptor files may include JUCE)")
            continue
        if target is None:
            continue
        t_kind, t_folder = area(target)
        if not allowed and target in includes and reaches_juce(target) and may_reach_juce(target) and \
                not (kind == "test" and target in gui_harness):
            bad.append(f"{where}  (reaches JUCE through {target}; only the toolkit's adaptor files may)")
        if t_kind == "lib":
            if t_folder not in rank:
                continue
            if kind == "lib":
                if t_folder != folder:
                    edges.setdefault((folder, t_folder), where)
                if rank[t_folder] > rank[folder]:
                    bad.append(f"{where}  ({folder}/ may not include {t_folder}/, which lies above it)")
            elif kind == "test" and folder is not None and rank[t_folder] > rank[folder]:
                bad.append(f"{where}  (a test of {folder}/ may not include {t_folder}/, which lies above it)")
        elif t_kind == "test":
            if kind != "test":
                bad.append(f"{where}  ({path.split('/', 1)[0]}/ may not include the tests)")
            elif t_folder is not None and target not in gui_harness and \
                    (folder is None or rank[t_folder] > rank[folder]):
                owner = f"a test of {folder}/" if folder else "a shared test header"
                bad.append(f"{where}  ({owner} may not include the tests of {t_folder}/)")
        elif t_kind == "tools" and kind == "lib":
            bad.append(f"{where}  ({folder}/ may not include the build-time tools)")
for (a, b), where in sorted(edges.items()):
    if a < b and (b, a) in edges:
        bad.append(f"include cycle between {a}/ and {b}/: {where} and {edges[(b, a)]}")
if reach_folder:
    reaching = [p for p in files if p.startswith(reach_folder + "/") and reaches_juce(p)]
    print("\n".join(reaching) if reaching else f"layers: nothing in {reach_folder}/ reaches JUCE")
    sys.exit(1 if reaching else 0)
if bad:
    print("\n".join(bad))
    sys.exit(1)
print(f"layers: every include points down ({len(edges)} folder dependencies)")
PY
