// The clone's drawing: the source's content under the clone's transform, at the clone's place and at
// every place of its array.

#include "scene/KTCloneObject.h"

#include <GL/gl.h>

#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/KTCloneObjectInternal.h"

using c3dobject::MatrixFacts;
using c3dobject::ModelViewStackIsFull;
using c3dobject::SelectedUnderUnselectedParent;
using clonewalk::Walk;
using clonewalk::WalkGuard;

namespace {

// Rows of 0x88888888 and 0x22222222 in turn: every other pixel of every other row.
const GLubyte* StipplePattern() {
    // The table is filled on the first call and kept: 32 rows of 4 bytes make the 32 by 32 bits
    // that glPolygonStipple takes.
    static GLubyte pattern[128];
    static bool made = false;
    if (!made) {
        for (int row = 0; row < 32; ++row)
            for (int i = 0; i < 4; ++i)
                pattern[row * 4 + i] = row % 2 == 0 ? 0x88 : 0x22;
        made = true;
    }
    return pattern;
}

} // namespace

// Repeats drawOne at the array's places. The caller has already multiplied in the clone's matrix,
// so the offsets run along the clone's own axes. A clone without array settings succeeds with
// nothing drawn.
template <class DrawOne>
bool KTCloneObject::DrawArrayCopies(CDrawingParameters* parameters, DrawOne drawOne) {
    const KTCloneArraySettings* settings = GetArraySettings();
    if (!settings)
        return true;
    const KTCloneArraySettings s = *settings;
    // While this is set, DrawChildren leaves out camera children, so they appear at the clone's
    // own place but not in the copies.
    arrayFlag = 1;
    // Just these two bits are saved and later put back. Other bits that drawOne changes in the
    // shared parameters survive the copies.
    const uint32_t kept = parameters->drawFlags & (kDrawSelectedAxes | kDrawNoSelectionBoxes);
    parameters->drawFlags = (parameters->drawFlags & ~kDrawSelectedAxes) | kDrawNoSelectionBoxes;
    bool ok = true;
    ForEachArrayPlace(s, [&](ArrayPlace place, int i, int j, int k) {
        const double spacing = place == placeX ? s.spacingX : place == placeY ? s.spacingY : s.spacingZ;
        // The callback cannot stop the walk, so after a failure the remaining places are visited
        // without drawing. A place whose own axis has zero spacing is skipped too, since its copy
        // would not be shifted along that axis.
        if (!ok || spacing == 0.0)
            return;
        // On a full stack glPushMatrix fails without pushing, and the pop below would then remove
        // the clone's own matrix.
        if (ModelViewStackIsFull()) {
            ok = false;
            return;
        }
        glPushMatrix();
        // With spacings 10, 5 and 0, the place i = 2, j = 1, k = 0 is shifted by (20, 5, 0).
        glTranslated(i * s.spacingX, j * s.spacingY, k * s.spacingZ);
        ok = drawOne();
        glPopMatrix();
    });
    parameters->drawFlags = (parameters->drawFlags & ~(kDrawSelectedAxes | kDrawNoSelectionBoxes)) | kept;
    arrayFlag = 0;
    return ok;
}

// Draws once at the clone's own place, then at the array's places inside the same push. The matrix
// is popped on failure as well, so the stack stays balanced.
template <class DrawOne> bool KTCloneObject::DrawAtPlaces(CDrawingParameters* parameters, DrawOne drawOne) {
    glPushMatrix();
    glMultMatrixd(GetTransform()->matrix.Data());
    arrayFlag = 0;
    bool ok = drawOne();
    if (ok)
        ok = DrawArrayCopies(parameters, drawOne);
    glPopMatrix();
    return ok;
}

bool KTCloneObject::Draw(CDrawingParameters* parameters) {
    if (!parameters || ModelViewStackIsFull())
        return false;
    WalkGuard guard(this, Walk::drawing);
    // Meeting the clone again inside its own drawing returns true, so a cycle ends quietly instead
    // of failing the whole drawing.
    if (!guard.Entered())
        return true;
    if (!DrawAtPlaces(parameters, [&] { return DrawClone(parameters); }))
        return false;

    const bool marked = IsMarked();
    CBezierTranslationKeyFrameList* path = GetTransform()->pathKeys;
    bool pathsOk = true;
    // Path drawing starts after DrawAtPlaces has popped the clone's matrix, so a path is not moved
    // by the clone's transform or repeated for the array. The two path conditions exclude each
    // other: a marked and selected clone can get handles, any other just the line.
    if ((parameters->drawFlags & kDrawMotionPaths) && !(marked && IsSelected()) && path)
        pathsOk = path->DrawPathLine(parameters) && pathsOk;
    if (marked)
        parameters->drawFlags |= kDrawMarkedSeen;
    if (!(parameters->drawFlags & kDrawNoPathHandles) && marked && IsSelected() && path)
        pathsOk = path->DrawPathWithHandles(this, parameters) && pathsOk;
    return pathsOk;
}

bool KTCloneObject::DrawClone(CDrawingParameters* parameters) {
    return c3dobject::DrawUnderMatrix(*this, parameters);
}

bool KTCloneObject::DrawChildren(CDrawingParameters* parameters) {
    if (GetChildCount() == 0)
        return true;
    parameters->drawFlags |= kDrawContent;
    const bool marked = IsMarked();
    for (int i = 0; i < GetChildCount(); ++i) {
        C3DObject* child = GetChildAt(i);
        if (!child || (arrayFlag && child->IsCamera()))
            continue;
        if (marked && child->IsSelected())
            child->SetTime(GetTime());
        if (!child->Draw(parameters))
            return false;
    }
    return true;
}

bool KTCloneObject::DrawSelf(CDrawingParameters* parameters, uint32_t pickName) {
    // Returning true for an object that is not to be drawn matters, because false would stop the
    // caller's walk over the remaining objects.
    const uint32_t objectFlags = GetObjectFlags();
    if (((objectFlags & kCompositeMember) && !(objectFlags & kSelected)) ||
        ((objectFlags & kHidden) && !(parameters->drawFlags & kDrawHidden)))
        return true;
    if (objectFlags & kLocked)
        parameters->drawFlags |= kDrawMarkHiddenLocked;
    else
        parameters->drawFlags &= ~kDrawMarkHiddenLocked;
    const bool stippled =
        (objectFlags & (kLocked | kHidden)) && (parameters->drawFlags & kDrawMarkHiddenLocked);
    if (stippled) {
        // The two pushes are matched by two pops under the same condition, and nothing returns in
        // between, so the stipple does not leak into later drawing even when the source fails.
        glPushAttrib(0x2B42);
        glPushAttrib(0x10);
        glEnable(GL_POLYGON_STIPPLE);
        glPolygonStipple(StipplePattern());
    }
    bool ok = true;
    {
        // The source gets the clone's pick name, so a hit on its shape selects the clone. If clone
        // A shows B and B shows A, the second entry into A is refused and ok stays true.
        WalkGuard guard(this, Walk::drawSelf);
        if (source && guard.Entered())
            ok = source->DrawSelf(parameters, pickName);
    }
    ok = ok && C3DObject::DrawSelf(parameters, pickName);
    if (stippled) {
        glPopAttrib();
        glPopAttrib();
    }
    return ok;
}

bool KTCloneObject::DrawSecondPass(CDrawingParameters* parameters) {
    if (!parameters)
        return false;
    if (IsHidden() && (parameters->drawFlags & kDrawPicking))
        return true;
    if (ModelViewStackIsFull())
        return false;
    // The key is the same as in Draw, so the second pass also skips a clone that is already being
    // drawn further up.
    WalkGuard guard(this, Walk::drawing);
    if (!guard.Entered())
        return true;
    return DrawAtPlaces(parameters, [&] { return DrawCloneSecondPass(parameters); });
}

bool KTCloneObject::DrawCloneSecondPass(CDrawingParameters* parameters) {
    MatrixFacts facts;
    // The flags are copied at entry, so changes that the calls below make to the shared parameters
    // do not affect the later tests.
    const uint32_t flags = parameters->drawFlags;
    bool ok = true;
    if (flags & kDrawContent)
        ok = CanDraw(parameters, 0);
    if (ok && (flags & kDrawChildren))
        ok = DrawChildrenSecondPass(parameters);
    if (!ok)
        return false;
    // DrawArrayCopies clears kDrawSelectedAxes, so the glyph is drawn at the clone's own place and
    // not at the copies.
    if ((GetObjectFlags() & kUnderModelerEdit) && (flags & kDrawSelectedAxes) &&
        (((flags & kDrawAllAxes) && !GetTransform()->IsPathMode()) || SelectedUnderUnselectedParent(*this)))
        DrawAxesGlyph(parameters);
    return true;
}

bool KTCloneObject::CanDraw(CDrawingParameters* parameters, uint32_t option) {
    if (!(GetObjectFlags() & kUnderModelerEdit) || !source)
        return true;
    if (IsHidden() && !(parameters->drawFlags & kDrawHidden))
        return true;
    // A nonzero option is handed on unchanged, so in a chain of clones the name chosen by the
    // first one reaches the last source.
    WalkGuard guard(this, Walk::canDraw);
    // The source draws under the clone's pick name.
    return !guard.Entered() ||
           source->CanDraw(parameters, option ? option : KTGLPickNameOf(parameters, this));
}
