#pragma once
// KTHitStruct: one hit of a modeler pick, five 32-bit words taken from a GL selection record with four
// names: the object (the 32-bit pick name of the drawing's KTGLPickNames, never an address), the
// record's minimum depth, the selection mode the object drew itself in, the kind of element hit (0
// vertex, 1 edge, 2 face, 3 face in surface or smoothing-group mode, 4 whole object, 5 pivot handle,
// 6 axis handle) and the element's index. Stored as the five words, the name first.

#include <cstdint>

#include "foundation/KTArray.h"

class C3DObject;
class KTGLPickNames;
struct KTGLHitRecord;

struct KTHitStruct {
    uint32_t object = 0;
    uint32_t depth = 0;
    uint32_t mode = 0;
    uint32_t kind = 0;
    uint32_t index = 0;

    // The words of a selection record with exactly four names; false for any other record.
    static bool FromRecord(const KTGLHitRecord& record, KTHitStruct& hit);
    // The object the name stands for in the drawing's table; null when the table did not issue it.
    C3DObject* ResolveObject(const KTGLPickNames& names) const;
};

static_assert(sizeof(KTHitStruct) == 20, "a hit is stored as five 32-bit words");

// Grows by 64 hits; stored as the count, then 20 bytes per hit.
using KTHitStructArray = KTArray<KTHitStruct, KTHitStruct>;
