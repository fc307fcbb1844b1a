#!/usr/bin/python3
"""Writes a small wired lamp drawing: three wires of lamps, each named by a
label next to its start, the way a CAD user hands a layout over.

  1-P1: 8 lamps along the top row, left to right
  1-P2: 6 lamps along the middle row, right to left
  2-P1: 7 lamps along the bottom row, left to right

With --one-wire-each only 1-P1 and 2-P1 are drawn, on the top two rows:
two controllers with one wired port each.

Lamps are circles of radius 2 on a 10-unit pitch; each wire is an
LWPOLYLINE through the lamp centres.

Usage: make_wired_drawing.py [--one-wire-each] OUTPUT.dxf
"""

import sys

import ezdxf

PITCH = 10.0
RADIUS = 2.0

# label, row (0 = top), columns in wiring order
WIRES = [
    ("1-P1", 0, list(range(0, 8))),
    ("1-P2", 1, list(range(7, 1, -1))),
    ("2-P1", 2, list(range(0, 7))),
]


ONE_WIRE_EACH = [
    ("1-P1", 0, list(range(0, 8))),
    ("2-P1", 1, list(range(0, 7))),
]


def main(path, wires):
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    rows = len(wires)
    for label, row, columns in wires:
        # Drawing y grows upwards; the top row is the highest.
        y = (rows - 1 - row) * PITCH
        points = [(c * PITCH, y) for c in columns]
        for p in points:
            msp.add_circle(p, RADIUS)
        msp.add_lwpolyline(points)
        # The label sits just outside the wire's first lamp.
        first, second = points[0], points[1]
        step = 1.0 if second[0] > first[0] else -1.0
        x = first[0] - step * (RADIUS + 4.0)
        text = msp.add_text(label, dxfattribs={"height": 2.5})
        text.set_placement((x, y + 1.0))
    doc.saveas(path)


if __name__ == "__main__":
    args = sys.argv[1:]
    wires = WIRES
    if args and args[0] == "--one-wire-each":
        wires = ONE_WIRE_EACH
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    main(args[0], wires)
