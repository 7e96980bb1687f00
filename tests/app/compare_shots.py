#!/usr/bin/env python3
"""Compares a screenshot with its reference outside what moves with playback.

compare_shots.py <reference.pnm> <shot.pnm> <later shot.pnm>: the pixels that differ between the two shots
move with playback and are left out; of the rest, at most 0.5 % may differ from the reference (the text's
anti-aliasing may differ from one X server to the next). Prints "same <differing>/<compared>" or
"differs <differing>/<compared>" ("moving ..." when a tenth of the picture or more changed between the shots,
"size ..." when the pictures differ in size)."""
import sys


def read_pnm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        if at >= len(data):
            raise SystemExit("not a picture: " + path)
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("only 8-bit P6 pictures: " + path)
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[at + 1:at + 1 + 3 * w * h]


reference, shot, later = (read_pnm(p) for p in sys.argv[1:4])
if reference[:2] != shot[:2] or shot[:2] != later[:2]:
    print("size %dx%d reference, %dx%d shot" % (reference[0], reference[1], shot[0], shot[1]))
    sys.exit(0)
r, a, b = reference[2], shot[2], later[2]
compared = differing = 0
for i in range(0, len(a), 3):
    if a[i:i + 3] != b[i:i + 3]:
        continue
    compared += 1
    if a[i:i + 3] != r[i:i + 3]:
        differing += 1
# A picture that mostly moves between the shots (a dialog coming up, a splash going) is none to compare.
if compared * 10 < 9 * (len(a) // 3):
    verdict = "moving"
else:
    verdict = "same" if differing * 200 <= compared else "differs"
print("%s %d/%d" % (verdict, differing, compared))
