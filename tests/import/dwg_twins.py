#!/usr/bin/python3
"""Writes with ezdxf the DXF twin of a drawing the DWG reader tests lay out byte by byte.

Usage: dwg_twins.py <records> <out.dxf>
The records file holds one record a line, words separated by blanks; owner is * for model space or a block
name; angles are in radians; extrusions are three numbers.
    layer <name> <colour> <frozen> <off>
    block <name> <bx> <by> <bz>
    line <owner> <layer> <colour> <x1 y1 z1> <x2 y2 z2> <thickness> <extrusion>
    circle <owner> <layer> <colour> <cx cy cz> <radius> <thickness> <extrusion>
    arc <owner> <layer> <colour> <cx cy cz> <radius> <start> <end> <extrusion>
    ellipse <owner> <layer> <colour> <cx cy cz> <mx my mz> <ratio> <start> <end> <extrusion>
    solid <owner> <layer> <colour> <elevation> <thickness> <x y> x 4 <extrusion>
    face <owner> <layer> <colour> <x y z> x 4
    poly2d <owner> <layer> <colour> <closed> <elevation> <thickness> <extrusion> <n> <x y bulge> x n
    poly3d <owner> <layer> <colour> <closed> <n> <x y z> x n
    pface <owner> <layer> <colour> <quads> <x y z> x 4 x quads
    mesh <owner> <layer> <colour> <m> <n> <closed m> <closed n> <x y z> x m x n
    mline <owner> <layer> <colour> <scale> <justification> <closed> <extrusion> <n>
          (<x y z> <direction> <miter>) x n        a two-line style, offsets 0.5 and -0.5
    lwpoly <owner> <layer> <colour> <closed> <elevation> <thickness> <extrusion> <n> <x y bulge> x n
    insert <owner> <layer> <colour> <block> <px py pz> <sx sy sz> <rotation> <extrusion> <columns> <rows>
           <column spacing> <row spacing>
"""

import math
import sys

import ezdxf
from ezdxf.entities.mline import MLineVertex


class Words:
    def __init__(self, words):
        self.words = words
        self.at = 0

    def word(self):
        self.at += 1
        return self.words[self.at - 1]

    def int(self):
        return int(self.word())

    def num(self):
        return float(self.word())

    def vec(self, n=3):
        return tuple(self.num() for _ in range(n))


def main():
    records, out = sys.argv[1], sys.argv[2]
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    for line in open(records):
        w = Words(line.split())
        if not w.words:
            continue
        kind = w.word()
        if kind == 'layer':
            name, colour, frozen, off = w.word(), w.int(), w.int(), w.int()
            layer = doc.layers.get(name) if name in doc.layers else doc.layers.new(name)
            layer.color = colour
            if frozen:
                layer.freeze()
            if off:
                layer.off()
            continue
        if kind == 'block':
            doc.blocks.new(w.word(), base_point=w.vec())
            continue
        owner = w.word()
        space = msp if owner == '*' else doc.blocks.get(owner)
        attribs = {'layer': w.word(), 'color': w.int()}
        if kind == 'line':
            a, b, attribs['thickness'], attribs['extrusion'] = w.vec(), w.vec(), w.num(), w.vec()
            space.add_line(a, b, dxfattribs=attribs)
        elif kind == 'circle':
            c, r, attribs['thickness'], attribs['extrusion'] = w.vec(), w.num(), w.num(), w.vec()
            space.add_circle(c, r, dxfattribs=attribs)
        elif kind == 'arc':
            c, r, start, end, attribs['extrusion'] = w.vec(), w.num(), w.num(), w.num(), w.vec()
            space.add_arc(c, r, math.degrees(start), math.degrees(end), dxfattribs=attribs)
        elif kind == 'ellipse':
            c, major, ratio, start, end, attribs['extrusion'] = w.vec(), w.vec(), w.num(), w.num(), w.num(), w.vec()
            space.add_ellipse(c, major, ratio, start, end, dxfattribs=attribs)
        elif kind == 'solid':
            elevation, attribs['thickness'] = w.num(), w.num()
            points = [w.vec(2) + (elevation,) for _ in range(4)]
            attribs['extrusion'] = w.vec()
            space.add_solid(points, dxfattribs=attribs)
        elif kind == 'face':
            space.add_3dface([w.vec() for _ in range(4)], dxfattribs=attribs)
        elif kind == 'poly2d':
            closed, elevation, attribs['thickness'], attribs['extrusion'] = w.int(), w.num(), w.num(), w.vec()
            attribs['elevation'] = (0, 0, elevation)
            points = [w.vec() for _ in range(w.int())]
            space.add_polyline2d(points, format='xyb', close=bool(closed), dxfattribs=attribs)
        elif kind == 'mline':
            attribs['scale_factor'], attribs['justification'] = w.num(), w.int()
            closed, attribs['extrusion'] = w.int(), w.vec()
            ml = space.add_mline(dxfattribs=attribs)
            for _ in range(w.int()):
                location, direction, miter = w.vec(), w.vec(), w.vec()
                ml.vertices.append(MLineVertex.new(location, direction, miter, [[0.5, 0], [-0.5, 0]], [[], []]))
            if closed:
                ml.dxf.flags = ml.dxf.flags | ml.CLOSED
        elif kind == 'poly3d':
            closed = w.int()
            points = [w.vec() for _ in range(w.int())]
            space.add_polyline3d(points, close=bool(closed), dxfattribs=attribs)
        elif kind == 'pface':
            quads = w.int()
            pf = space.add_polyface(dxfattribs=attribs)
            pf.append_faces([[w.vec() for _ in range(4)] for _ in range(quads)])
        elif kind == 'mesh':
            m, n, closed_m, closed_n = w.int(), w.int(), w.int(), w.int()
            mesh = space.add_polymesh((m, n), dxfattribs=attribs)
            for i in range(m):
                for j in range(n):
                    mesh.set_mesh_vertex((i, j), w.vec())
            mesh.close(bool(closed_m), bool(closed_n))
        elif kind == 'lwpoly':
            closed, attribs['elevation'], attribs['thickness'], attribs['extrusion'] = (
                w.int(), w.num(), w.num(), w.vec())
            points = [w.vec() for _ in range(w.int())]
            space.add_lwpolyline(points, format='xyb', close=bool(closed), dxfattribs=attribs)
        elif kind == 'insert':
            block, position = w.word(), w.vec()
            attribs['xscale'], attribs['yscale'], attribs['zscale'] = w.vec()
            attribs['rotation'] = math.degrees(w.num())
            attribs['extrusion'] = w.vec()
            columns, rows, column_spacing, row_spacing = w.int(), w.int(), w.num(), w.num()
            ref = space.add_blockref(block, position, dxfattribs=attribs)
            if columns != 1 or rows != 1:
                ref.grid(size=(rows, columns), spacing=(row_spacing, column_spacing))
        else:
            raise ValueError('unknown record ' + kind)
    doc.saveas(out)


if __name__ == '__main__':
    main()
