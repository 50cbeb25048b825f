// CMeshObject: operations whose work belongs to the rendering and export code. The bodies here
// are the mesh's defaults until those parts provide them.

#include "geometry/CMeshObject.h"

int CMeshObject::ShadeCornerColors(KTRenderContext*, CColor*, const CTransform&) {
    return 1;
}
