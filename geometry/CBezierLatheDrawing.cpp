// CBezierLatheObject: the filled drawing with normals renormalised by GL.

#include "geometry/CBezierLatheObject.h"

#include <GL/gl.h>

int CBezierLatheObject::DrawFilled(CDrawingParameters* parameters) {
    // GL_NORMALIZE goes back to how it was: a scaled parent's drawing may have switched it on.
    const bool wasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
    glEnable(GL_NORMALIZE);
    const int result = CMeshObject::DrawFilled(parameters);
    if (!wasOn)
        glDisable(GL_NORMALIZE);
    return result;
}
