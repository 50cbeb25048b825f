#!/usr/bin/python3
"""Writes a drawing of faces among entities the conversion leaves aside (texts, dimensions, points,
hatches, splines, leaders) with ezdxf, and prints ezdxf's own count of the entities of each kind that
the conversion does not turn into geometry, over model space and every block, as "<count> <KIND>" lines.

Usage: dxf_leftovers.py <file.dxf>
"""

import sys
from collections import Counter

import ezdxf

CONVERTED = {'LINE', 'ARC', 'CIRCLE', '3DFACE', 'INSERT', 'POLYLINE', 'LWPOLYLINE', 'SOLID', 'ELLIPSE',
             'IMAGE', 'MLINE'}


def main():
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    for layer in ('FACES', 'NOTES', 'DIMS'):
        doc.layers.add(layer)
    msp.add_3dface([(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)], dxfattribs={'layer': 'FACES'})
    for i in range(3):
        msp.add_text('label %d' % i, dxfattribs={'layer': 'NOTES', 'insert': (i, 5, 0)})
    msp.add_mtext('a longer\\Pnote', dxfattribs={'layer': 'NOTES'})
    msp.add_point((1, 1, 1), dxfattribs={'layer': 'NOTES'})
    msp.add_point((2, 1, 1), dxfattribs={'layer': 'NOTES'})
    msp.add_linear_dim(base=(0, -2), p1=(0, 0), p2=(4, 0), dxfattribs={'layer': 'DIMS'}).render()
    hatch = msp.add_hatch(color=2)
    hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True)
    msp.add_spline([(0, 0, 0), (1, 2, 0), (3, 1, 0), (4, 4, 0)])
    msp.add_leader([(0, 0), (2, 2), (3, 2)])
    doc.saveas(sys.argv[1])

    counts = Counter()
    for block in doc.blocks:
        for entity in block:
            kind = entity.dxftype()
            if kind not in CONVERTED:
                counts[kind] += 1
    for kind, count in sorted(counts.items()):
        print(count, kind)


if __name__ == '__main__':
    main()
