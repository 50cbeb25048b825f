// CMeshObject: operations whose work belongs to the drawing, rendering and export code. The bodies here
// are the mesh's defaults until those parts provide them.

#include "geometry/CMeshObject.h"

int CMeshObject::DrawWireframe(CDrawingParameters*) {
    return 1;
}

int CMeshObject::DrawFilled(CDrawingParameters*) {
    return 1;
}

int CMeshObject::ShadeCornerColors(KTRenderContext*, CColor*, const CTransform&) {
    return 1;
}
