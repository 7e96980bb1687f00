#!/usr/bin/env python3
"""Where things are in the program's window, from the built-in skin and the dialogs' layouts.

walk_geometry.py <source tree> <window WxH> <content WxH> <what...> prints "x y" in window coordinates:
  cell <column> <row> [fraction]   a grid cell, at the fraction of its width (default its middle)
  volume <row> <fraction>          along the bar of the row's volume cell (0 its left end, 1 its right)
  item <gadget> <name>             the middle of a dialog's item (quorvane/gadgets/<gadget>/gui.xml)
  draw <name>                      the middle of a box of the skin's <draw> (menubutton, visbutton...)
  helpok                           the OK of Quick Help, placed at the foot of the skin's list box
  differs <a.pnm> <b.pnm> item <gadget> <name>   whether two shots differ inside the item (the status)
The content (the skin's surface) sits at the bottom of the window, centred across, below the title and menu
bars; the skin and the layouts are drawn for 640 x 920 and scaled to the content's size.
walk_geometry.py <source tree> closebox <pnm>: the window's close box, found in the title bar of a shot."""
import os
import re
import sys



def read_pnm(path):
    data = open(path, "rb").read()
    fields = data.split(None, 4)
    return int(fields[1]), int(fields[2]), fields[4]


if sys.argv[2] == "closebox":
    # The close box is the red mark at the right of the title bar: the middle of its red pixels.
    w, h, pixels = read_pnm(sys.argv[3])
    red = [(x, y) for y in range(min(h, 40)) for x in range(w // 2, w)
           if pixels[3 * (y * w + x)] > 120 and pixels[3 * (y * w + x) + 1] < 40 and pixels[3 * (y * w + x) + 2] < 60]
    if not red:
        raise SystemExit("no close box in the title bar")
    print(sum(p[0] for p in red) // len(red), sum(p[1] for p in red) // len(red))
    sys.exit(0)
source, window, content = sys.argv[1:4]
what = sys.argv[4:]
ww, wh = (int(v) for v in window.split("x"))
cw, ch = (int(v) for v in content.split("x"))
left = (ww - cw) // 2
top = wh - ch - left
resources = os.path.join(source, "resources")
skin = open(os.path.join(resources, "ravelox_skin_640x920_zip/quorvane/ravelox/skins/640x920/skin.xml")).read()
gadgets = os.path.join(resources, "ravelox_ui_core_zip/quorvane/gadgets")


def element(text, tag):
    match = re.search(r"<%s\b([^>]*)>" % tag, text)
    if not match:
        raise SystemExit("no <%s>" % tag)
    return dict(re.findall(r'([\w-]+)="([^"]*)"', match.group(1)))


def bounds(tag):
    return [tuple(int(v) for v in pair.split(",")) for pair in element(skin, tag)["value"].split(":")]


def item(gadget, name):
    text = open(os.path.join(gadgets, gadget, "gui.xml")).read()
    for line in re.findall(r"<item\b[^>]*>", text):
        fields = dict(re.findall(r'(\w+)="([^"]*)"', line))
        if fields.get("name") == name:
            return [int(fields[k]) for k in ("x", "y", "w", "h")]
    raise SystemExit("no item %s in %s" % (name, gadget))


def show(x, y):
    print(left + round(x * cw / 640), top + round(y * ch / 920))


if what[0] == "differs":
    # differs <a.pnm> <b.pnm> item <gadget> <name>: whether the two shots differ inside the item's box
    first, second = read_pnm(what[1]), read_pnm(what[2])
    x, y, w, h = item(what[4], what[5])
    x0, y0 = left + round(x * cw / 640), top + round(y * ch / 920)
    x1, y1 = left + round((x + w) * cw / 640), top + round((y + h) * ch / 920)
    width = first[0]
    changed = sum(first[2][3 * (j * width + i):3 * (j * width + i) + 3] != second[2][3 * (j * width + i):3 * (j * width + i) + 3]
                  for j in range(y0, y1) for i in range(x0, x1))
    print("%d pixels differ in %s" % (changed, what[5]))
    sys.exit(0 if changed else 1)
elif what[0] == "cell":
    (x0, x1), (y0, y1) = bounds("cellboundsx")[int(what[1])], bounds("cellboundsy")[int(what[2])]
    fraction = float(what[3]) if len(what) > 3 else 0.5
    show(x0 + fraction * (x1 - x0), (y0 + y1) / 2)
elif what[0] == "volume":
    (x0, _), (y0, y1) = bounds("cellboundsx")[0], bounds("cellboundsy")[int(what[1])]
    volume = element(skin, "volcell")
    show(x0 + int(volume["x"]) + float(what[2]) * (int(volume["w"]) - 1), (y0 + y1) / 2)
elif what[0] == "item":
    x, y, w, h = item(what[1], what[2])
    show(x + w / 2, y + h / 2)
elif what[0] == "draw":
    box = element(skin, "draw")
    x, y, w, h = (int(box[what[1] + k]) for k in "xywh")
    show(x + w / 2, y + h / 2)
elif what[0] == "helpok":
    box = element(skin, "list")
    _, _, w, h = item("messagebox", "okbutton")
    margin = 12  # the help dialog's own
    show(int(box["x"]) + int(box["w"]) / 2, int(box["y"]) + int(box["h"]) - margin - h / 2)
else:
    raise SystemExit("unknown: " + " ".join(what))
