#!/usr/bin/env python3
"""Writes legacy/EngineTables.cpp: the older engine's parameter definitions and its texts by id.

Usage: tools/gen_legacy_tables.py SOURCE.md [OUTPUT.cpp]

SOURCE is the markdown document that lists the definition rows (one table per object type, columns
file number, text-form number, id, name, multi-line flag, default) and the engine texts (the General
MIDI programs, the drum keys and the parameter names with their ids). The output is committed, so the
build never runs this script; run it by hand when the source changes and check the diff.
"""

import re
import sys

OBJECT_ROWS = re.compile(r'^Object type (\d), "([^"]+)" \((\d+) rows\):$')
DEFINITION_ROW = re.compile(r'^\| (\d+) \| (\d+) \| (\d+) \| "([^"]*)" \| (yes)? *\| "([^"]*)" \|$')
NAME_GROUP = re.compile(r'^- 10[0-9]00-10[0-9]99: ')
TEXT_ROW = re.compile(r'(\d{5}) "([^"]*)"')
QUOTED = re.compile(r'"([^"]*)"')

PROGRAM_BASE = 10015
DRUM_BASE = 10525


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def read_definitions(lines):
    rows = []
    object_type = None
    expected = {}
    for line in lines:
        m = OBJECT_ROWS.match(line)
        if m:
            object_type = int(m.group(1))
            expected[object_type] = int(m.group(3))
            continue
        if object_type is None:
            continue
        m = DEFINITION_ROW.match(line)
        if m:
            rows.append({
                "type": object_type,
                "file": int(m.group(1)),
                "textForm": int(m.group(2)),
                "id": int(m.group(3)),
                "name": m.group(4),
                "multiLine": m.group(5) is not None,
                "default": m.group(6),
            })
        elif line.startswith("The end row"):
            object_type = None
    for t, n in expected.items():
        got = sum(1 for r in rows if r["type"] == t)
        if got != n:
            fail("object type %d: %d rows, expected %d" % (t, got, n))
    types = [r["type"] for r in rows]
    if types != sorted(types):
        fail("definition rows are not grouped by object type")
    for key in ("id", "file"):
        values = [r[key] for r in rows]
        if len(values) != len(set(values)):
            fail("duplicate %s among the definition rows" % key)
    return rows


def read_name_texts(lines):
    texts = []
    for line in lines:
        if NAME_GROUP.match(line):
            texts.extend((int(m.group(1)), m.group(2)) for m in TEXT_ROW.finditer(line))
    return texts


def read_programs(lines):
    for line in lines:
        if line.startswith("1. General MIDI programs"):
            # The line may quote a few of the names again after the list; the list comes first.
            names = [q for q in QUOTED.findall(line) if re.match(r"^\d{3}-", q)][:128]
            if len(names) != 128:
                fail("%d program names, expected 128" % len(names))
            for n, name in enumerate(names, 1):
                if not name.startswith("%03d-" % n):
                    fail("program %d reads %s" % (n, name))
            return names
    fail("no program names")


def read_drums(lines):
    for line in lines:
        if line.startswith("2. Drum keys"):
            named = {}
            for q in QUOTED.findall(line):
                m = re.match(r"^D(\d{3})-", q)
                if m:
                    named.setdefault(int(m.group(1)), q)
            if sorted(named) != list(range(27, 88)):
                fail("drum names do not cover keys 27 to 87")
            return [named.get(k, "D%03d" % k) for k in range(1, 129)]
    fail("no drum names")


def assign_name_ids(rows, texts):
    """Gives each row the text whose first form is the row's name; rows that share a name take the
    texts in ascending id order, in table order of the rows (object type 0 first)."""
    free = sorted(texts)
    for row in rows:
        for i, (tid, text) in enumerate(free):
            if text.split(",")[0] == row["name"]:
                row["nameTextId"] = tid
                del free[i]
                break
        else:
            fail("no name text for %s (id %d)" % (row["name"], row["id"]))
    if free:
        fail("name texts used by no row: %s" % free)


def c_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            fail("text outside 7-bit ASCII: %r" % text)
    return '"' + "".join(out) + '"'


def write(rows, programs, drums, names, out):
    text_rows = [(PROGRAM_BASE + n, t) for n, t in enumerate(programs, 1)]
    text_rows += [(DRUM_BASE + k, t) for k, t in enumerate(drums, 1)]
    text_rows += sorted(names)
    ids = [i for i, _ in text_rows]
    if len(ids) != len(set(ids)):
        fail("duplicate text id")
    longest = max(len(t) for _, t in text_rows)
    if longest > 254:
        fail("a text does not fit a 255-byte buffer")

    w = out.write
    w("// Generated by tools/gen_legacy_tables.py; do not edit by hand.\n")
    w("// The older engine's parameter definitions and its constant texts by id.\n\n")
    w('#include "legacy/EngineTexts.h"\n#include "legacy/ParameterDefinitions.h"\n\n')
    w("// objectType, multiLine, parameterId, fileNumber, nameTextId, textFormNumber, defaultText, name\n")
    w("const SSFParameterDefinition ssfParameterTable[] = {\n")
    for r in rows:
        w("    {%d, %d, %d, %d, %d, %d, %s, nullptr},  // %s\n" % (
            r["type"], 1 if r["multiLine"] else 0, r["id"], r["file"], r["nameTextId"], r["textForm"],
            c_string(r["default"]), r["name"]))
    w('    {7, 0, 0, 0, 0, 0, "", nullptr},\n};\n\n')
    w("const int ssfParameterTableRows = %d;  // the end row included\n\n" % (len(rows) + 1))
    w("const EngineTextRow engineTextTable[] = {\n")
    for tid, text in text_rows:
        w("    {%d, %s},\n" % (tid, c_string(text)))
    w("    {-1, nullptr},\n};\n")


def main():
    if len(sys.argv) not in (2, 3):
        fail(__doc__.strip().splitlines()[2])
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    rows = read_definitions(lines)
    if len(rows) != 258:
        fail("%d definition rows, expected 258" % len(rows))
    names = read_name_texts(lines)
    assign_name_ids(rows, names)
    programs = read_programs(lines)
    drums = read_drums(lines)
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
            write(rows, programs, drums, names, out)
    else:
        write(rows, programs, drums, names, sys.stdout)


if __name__ == "__main__":
    main()
