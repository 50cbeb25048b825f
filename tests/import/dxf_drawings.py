#!/usr/bin/python3
"""Writes the AutoCAD reader's test drawings with ezdxf and, for each, the world points ezdxf computes
for every layer at the angles the reader's tessellation uses, with the faces, edges and material the
conversion gives each layer.

Usage: dxf_drawings.py <folder>
Writes <folder>/<release>.dxf (ASCII), <folder>/<release>_bin.dxf (binary) and
<folder>/<release>.expected. An expected file holds lines
    layer <name> <faces> <edges> <material or -> <vertex count or ->
    p <name> <x> <y> <z>
"""

import math
import os
import struct
import sys

import ezdxf
from ezdxf.math import OCS, Vec3, bulge_to_arc

TWO_PI = 6.2831855  # the 32-bit float the reader adds to sweeps through 0


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def seg_count(start, end):
    """The segment count as the reader computes it, in 32-bit floats."""
    start, end = f32(start), f32(end)
    if start > end:
        end = f32(end + f32(TWO_PI))
    n = int(abs(f32(f32(f32(end - start) * 32) / f32(TWO_PI))))
    return max(3, min(64, n)), end


def radians(degrees):
    return f32(f32(degrees) * f32(f32(math.pi) / 180))


def arc_points(center, radius, start, end):
    n, end = seg_count(start, end)
    return [(center[0] + radius * math.cos(start + i * (end - start) / n),
             center[1] + radius * math.sin(start + i * (end - start) / n)) for i in range(n + 1)], n


def chain(points2d, closed):
    """points2d: (x, y, bulge). The chain's points with each bulged segment as its arc, and the
    number of segments."""
    out, segments = [], 0
    count = len(points2d)
    last = count if closed else count - 1
    for i in range(count):
        x, y, b = points2d[i]
        out.append((x, y))
        if i >= last:
            continue
        nx, ny, _ = points2d[(i + 1) % count]
        if b == 0:
            segments += 1
            continue
        center, sa, ea, r = bulge_to_arc((x, y), (nx, ny), b)
        n, _ = seg_count(0, abs(4 * math.atan(b)))
        sweep = (ea - sa) % (2 * math.pi)
        pts = [(center[0] + r * math.cos(sa + i * sweep / n), center[1] + r * math.sin(sa + i * sweep / n))
               for i in range(n + 1)]
        # bulge_to_arc runs counter-clockwise: a negative bulge starts at the far end.
        inner = pts[1:-1]
        out.extend(inner if b > 0 else list(reversed(inner)))
        segments += n
    return out, segments


class Layer:
    def __init__(self, name):
        self.name = name
        self.points = []
        self.faces = 0
        self.edges = 0
        self.material = '-'
        self.count = '-'


class Drawing:
    def __init__(self, release):
        self.release = release
        self.doc = ezdxf.new(release)
        self.msp = self.doc.modelspace()
        self.layers = {}
        self.colors = {'0': 7}

    def layer(self, name, color=7, frozen=False):
        if name not in self.doc.layers:
            entry = self.doc.layers.new(name, dxfattribs={'color': color})
            if frozen:
                entry.freeze()
            self.colors[name] = color
        return name

    def out(self, name):
        if name not in self.layers:
            self.layers[name] = Layer(name)
        return self.layers[name]


def wcs(extrusion, points, z=0.0):
    ocs = OCS(extrusion)
    return [tuple(ocs.to_wcs(Vec3(p[0], p[1], p[2] if len(p) > 2 else z))) for p in points]


def build(release):
    d = Drawing(release)
    msp = d.msp
    r12 = release == 'R12'

    def simple(name, color):
        d.layer(name, color)
        lay = d.out(name)
        lay.material = 'ACAD #%d Color' % color
        return lay

    lay = simple('LINE', 1)
    msp.add_line((0, 0, 0), (3, 4, 5), dxfattribs={'layer': 'LINE'})
    lay.points += [(0, 0, 0), (3, 4, 5)]
    lay.edges += 1

    lay = simple('LINE_THICK', 2)
    msp.add_line((0, 0, 0), (3, 0, 1), dxfattribs={'layer': 'LINE_THICK', 'thickness': 2})
    lay.points += [(0, 0, 0), (3, 0, 1), (0, 0, 2), (3, 0, 3)]
    lay.faces += 2

    lay = simple('CIRCLE', 3)
    msp.add_circle((0, 0, 0), 1, dxfattribs={'layer': 'CIRCLE'})
    lay.points += [(math.cos(i * TWO_PI / 32), math.sin(i * TWO_PI / 32), 0) for i in range(33)]
    lay.edges += 32
    lay.count = 33

    lay = simple('CIRCLE_THICK', 4)
    msp.add_circle((0, 0, 0), 1, dxfattribs={'layer': 'CIRCLE_THICK', 'thickness': 2})
    ring = [(math.cos(i * TWO_PI / 32), math.sin(i * TWO_PI / 32)) for i in range(32)]
    lay.points += [(x, y, 0) for x, y in ring] + [(x, y, 2) for x, y in ring] + [(0, 0, 0), (0, 0, 2)]
    lay.faces += 128
    lay.count = 66

    lay = simple('CIRCLE_OCS', 5)
    ext = (0.48, 0.6, 0.64)
    msp.add_circle((1, 2, 3), 2, dxfattribs={'layer': 'CIRCLE_OCS', 'extrusion': ext})
    lay.points += wcs(ext, [(1 + 2 * math.cos(i * TWO_PI / 32), 2 + 2 * math.sin(i * TWO_PI / 32), 3)
                            for i in range(33)])
    lay.edges += 32

    lay = simple('ARC', 6)
    msp.add_arc((0, 0, 0), 2, 350, 10, dxfattribs={'layer': 'ARC'})
    pts, n = arc_points((0, 0), 2, radians(350), radians(10))
    lay.points += [(x, y, 0) for x, y in pts]
    lay.edges += n
    lay.count = 4

    lay = simple('ARC_OCS', 8)
    ext = (0, -0.6, 0.8)
    msp.add_arc((1, 1, 1), 1.5, 0, 90, dxfattribs={'layer': 'ARC_OCS', 'extrusion': ext})
    pts, n = arc_points((1, 1), 1.5, 0, radians(90))
    lay.points += wcs(ext, pts, 1)
    lay.edges += n
    lay.count = 9

    if not r12:
        lay = simple('ELLIPSE', 9)
        e = msp.add_ellipse((1, 2, 0), (3, 0, 0), 0.5, 0, math.pi, dxfattribs={'layer': 'ELLIPSE'})
        n, end = seg_count(0, math.pi)
        lay.points += [tuple(v) for v in e.vertices([i * end / n for i in range(n + 1)])]
        lay.edges += n

        # A world centre with axes in a tilted plane.
        lay = simple('ELLIPSE_OCS', 15)
        e = msp.add_ellipse((2, -1, 3), (1.6, 0, -1.2), 0.4, 1.0, 4.0,
                            dxfattribs={'layer': 'ELLIPSE_OCS', 'extrusion': (0.48, 0.6, 0.64)})
        n, end = seg_count(1.0, 4.0)
        lay.points += [tuple(v) for v in e.vertices([1.0 + i * (end - 1.0) / n for i in range(n + 1)])]
        lay.edges += n

    lay = simple('SOLID', 10)
    msp.add_solid([(0, 0, 1), (2, 0, 1), (0, 2, 1), (2, 2, 1)], dxfattribs={'layer': 'SOLID'})
    lay.points += [(0, 0, 1), (2, 0, 1), (0, 2, 1), (2, 2, 1)]
    lay.faces += 2

    lay = simple('FACE3', 11)
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 1)], dxfattribs={'layer': 'FACE3'})
    lay.points += [(0, 0, 0), (1, 0, 0), (0, 1, 1)]
    lay.faces += 1

    lay = simple('FACE4', 12)
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0.5), (0, 1, 0)], dxfattribs={'layer': 'FACE4'})
    lay.points += [(0, 0, 0), (1, 0, 0), (1, 1, 0.5), (0, 1, 0)]
    lay.faces += 2

    lay = simple('POLY2D', 20)
    verts = [(0, 0, 0.5), (4, 0, 0), (4, 3, -1), (0, 3, 0)]
    p = msp.add_polyline2d(verts, format='xyb', close=True, dxfattribs={'layer': 'POLY2D'})
    pts, n = chain(verts, True)
    lay.points += [(x, y, 0) for x, y in pts]
    lay.edges += n

    lay = simple('POLY3D', 30)
    verts = [(0, 0, 0), (1, 0, 1), (1, 1, 2), (0, 1, 3)]
    msp.add_polyline3d(verts, dxfattribs={'layer': 'POLY3D'})
    lay.points += verts
    lay.edges += 3

    lay = simple('PFACE', 40)
    pf = msp.add_polyface(dxfattribs={'layer': 'PFACE'})
    cube = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
    quads = [(0, 1, 2, 3), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    pf.append_faces([[cube[i] for i in q] for q in quads])
    lay.points += cube
    lay.faces += 12

    for name, color, close in (('MESH_OPEN', 50, (False, False)), ('MESH_CLOSED', 60, (True, True)),
                               ('MESH_M', 70, (True, False))):
        lay = simple(name, color)
        m, n = 3, 4
        mesh = msp.add_polymesh((m, n), dxfattribs={'layer': name})
        for i in range(m):
            for j in range(n):
                pt = (j, i, math.sin(i + j))
                mesh.set_mesh_vertex((i, j), pt)
                lay.points.append(pt)
        mesh.close(*close)
        rows = m if close[0] else m - 1
        cols = n if close[1] else n - 1
        lay.faces += 2 * rows * cols

    if not r12:
        lay = simple('LWPOLY', 80)
        ext = (0.48, 0.6, 0.64)
        verts = [(0, 0, 0), (2, 0, 1), (2, 2, 0), (0, 2, -0.4142)]
        msp.add_lwpolyline(verts, format='xyb', close=True,
                           dxfattribs={'layer': 'LWPOLY', 'elevation': 1.5, 'extrusion': ext})
        pts, n = chain(verts, True)
        lay.points += wcs(ext, pts, 1.5)
        lay.edges += n

        lay = simple('LWPOLY_THICK', 90)
        verts = [(0, 0, 0), (3, 0, 0), (3, 1, 0.5), (0, 1, 0)]
        msp.add_lwpolyline(verts, format='xyb', close=True,
                           dxfattribs={'layer': 'LWPOLY_THICK', 'thickness': 1.5})
        pts, n = chain(verts, True)
        lay.points += [(x, y, 0) for x, y in pts] + [(x, y, 1.5) for x, y in pts]
        lay.faces += 2 * n

    # Colour 0 in model space has no material.
    d.layer('BYBLOCK', 100)
    lay = d.out('BYBLOCK')
    msp.add_line((5, 5, 5), (6, 6, 6), dxfattribs={'layer': 'BYBLOCK', 'color': 0})
    lay.points += [(5, 5, 5), (6, 6, 6)]
    lay.edges += 1

    # Blocks: colour 7 and colour 256 on a layer of colour 7 take the insert's layer colour.
    d.layer('BL', 7)
    d.layer('INS', 3)
    b1 = d.doc.blocks.new('B1', base_point=(1, 0, 0))
    b1.add_line((0, 0, 0), (1, 2, 0), dxfattribs={'layer': 'BL', 'color': 7})
    b1.add_circle((0, 0, 0), 0.5, dxfattribs={'layer': 'BL'})
    local = [(0, 0, 0), (1, 2, 0)] + [(0.5 * math.cos(i * TWO_PI / 32), 0.5 * math.sin(i * TWO_PI / 32), 0)
                                      for i in range(33)]
    lay = d.out('BL')
    lay.material = 'ACAD #3 Color'
    for attribs in ({'xscale': 2, 'yscale': 1, 'zscale': 1, 'rotation': 30},
                    {'rotation': 45, 'extrusion': (0, 0.6, 0.8)}):
        attribs = dict(attribs, layer='INS')
        ins = msp.add_blockref('B1', (10, 0, 0) if 'xscale' in attribs else (0, 10, 2), dxfattribs=attribs)
        m = ins.matrix44()
        lay.points += [tuple(m.transform(p)) for p in local]
        lay.edges += 1 + 32

    # Nothing from a frozen layer, nor from the inserts on it.
    d.layer('FROZEN', 1, frozen=True)
    msp.add_line((9, 9, 9), (8, 8, 8), dxfattribs={'layer': 'FROZEN'})
    msp.add_blockref('B1', (50, 50, 0), dxfattribs={'layer': 'FROZEN'})

    # A MINSERT of 2 columns by 3 rows.
    d.layer('BM', 7)
    d.layer('MINS', 5)
    b2 = d.doc.blocks.new('B2')
    b2.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)], dxfattribs={'layer': 'BM'})
    mins = msp.add_blockref('B2', (20, 20, 0), dxfattribs={'layer': 'MINS', 'rotation': 15})
    mins.grid(size=(3, 2), spacing=(4, 3))
    lay = d.out('BM')
    lay.material = 'ACAD #5 Color'
    copies = list(mins.multi_insert())
    assert len(copies) == 6
    for c in copies:
        m = c.matrix44()
        lay.points += [tuple(m.transform(p)) for p in [(0, 0, 0), (1, 0, 0), (0, 1, 0)]]
        lay.faces += 1

    # Nested blocks.
    d.layer('BN', 140)
    b4 = d.doc.blocks.new('B4')
    b4.add_line((0, 0, 0), (0, 0, 1), dxfattribs={'layer': 'BN'})
    b3 = d.doc.blocks.new('B3')
    inner = b3.add_blockref('B4', (1, 1, 0), dxfattribs={'rotation': 90, 'xscale': 2, 'yscale': 2, 'zscale': 2})
    outer = msp.add_blockref('B3', (-5, -5, -5), dxfattribs={'rotation': 10})
    lay = d.out('BN')
    lay.material = 'ACAD #140 Color'
    lay.points += [tuple(outer.matrix44().transform(inner.matrix44().transform(p))) for p in
                   [(0, 0, 0), (0, 0, 1)]]
    lay.edges += 1
    return d


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for release in ('R12', 'R2000', 'R2004', 'R2007', 'R2010', 'R2013', 'R2018'):
        d = build(release)
        d.doc.saveas(os.path.join(folder, release + '.dxf'))
        d.doc.saveas(os.path.join(folder, release + '_bin.dxf'), fmt='bin')
        with open(os.path.join(folder, release + '.expected'), 'w') as f:
            for lay in d.layers.values():
                f.write('layer %s %d %d %s %s\n' % (lay.name, lay.faces, lay.edges, lay.material.replace(' ', '_'),
                                                    lay.count))
                for p in lay.points:
                    f.write('p %s %.9g %.9g %.9g\n' % (lay.name, p[0], p[1], p[2]))


if __name__ == '__main__':
    main()
