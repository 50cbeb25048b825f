#!/usr/bin/python3
"""Lists, layer by layer, the world points ezdxf finds in a drawing's model space, blocks expanded.

Usage: dwg_twin_points.py <in.dxf>
Prints one point a line: <layer> <x> <y> <z>. Inserts are expanded with ezdxf's virtual_entities, an
entity of layer 0 inside a block taking the layer of the insert that places it. Only points that are
vertices of the entity are listed: LINE ends, 3DFACE and SOLID corners, MLINE vertices, the vertices of
3D polylines. A block met again inside its own expansion, or past 64 levels counting model space, is not expanded; entities of
layers that are off and inserts and layers that are frozen give nothing, as in the conversion.
"""

import sys

import ezdxf


def points(entity):
    kind = entity.dxftype()
    if kind == 'LINE':
        return [entity.dxf.start, entity.dxf.end] if entity.dxf.thickness == 0 else []
    if kind == '3DFACE':
        return [entity.dxf.vtx0, entity.dxf.vtx1, entity.dxf.vtx2, entity.dxf.vtx3]
    if kind == 'SOLID':
        return list(entity.wcs_vertices()) if entity.dxf.thickness == 0 else []
    if kind == 'MLINE':
        return [v.location for v in entity.vertices]
    if kind == 'POLYLINE' and entity.is_3d_polyline:
        return list(entity.points())
    return []


def walk(doc, entities, layer, chain, out):
    for e in entities:
        own = e.dxf.layer
        on = layer if layer and own == '0' else own
        if hidden(doc, own, frozen=False):
            continue
        if e.dxftype() == 'INSERT':
            name = e.dxf.name
            if name in chain or len(chain) >= 64 or hidden(doc, own, frozen=True):
                continue
            for each in e.multi_insert():
                walk(doc, each.virtual_entities(), on, chain + [name], out)
        elif not hidden(doc, on, frozen=True):
            for p in points(e):
                out.append((on, p))


def hidden(doc, name, frozen):
    """An entity of a layer that is off is placed nowhere; an insert or a layer that is frozen converts
    into nothing."""
    if name not in doc.layers:
        return False
    layer = doc.layers.get(name)
    return layer.is_frozen() if frozen else layer.is_off()


def main():
    doc = ezdxf.readfile(sys.argv[1])
    out = []
    walk(doc, doc.modelspace(), None, ['*Model_Space'], out)
    for layer, p in out:
        print(layer, repr(float(p[0])), repr(float(p[1])), repr(float(p[2])))


if __name__ == '__main__':
    main()
