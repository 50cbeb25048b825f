/*
 * Unpacks a GL selection record into a hit and looks the hit's name up in the drawing's name
 * table.
 */
#include "scene/KTHitStruct.h"

#include "render/KTGLPickNames.h"
#include "scene/C3DObject.h"

bool KTHitStruct::FromRecord(const KTGLHitRecord& record, KTHitStruct& hit) {
    // Checked before any indexing; on failure hit is left untouched.
    if (record.names.size() != 4)
        return false;
    hit.object = record.names[0];
    hit.depth = record.minDepth;
    hit.mode = record.names[1];
    hit.kind = record.names[2];
    hit.index = record.names[3];
    return true;
}

C3DObject* KTHitStruct::ResolveObject(const KTGLPickNames& names) const {
    return static_cast<C3DObject*>(names.ObjectOf(object));
}
