// CBezierPathEditorView: the transform box around a whole selected sub-path: move, scale, skew and
// rotate drags, each one undo step.

#include "editors/CBezierPathEditorView.h"

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Shows a box around the selected points and turns drags on its handles into one matrix applied to
// the path. A press copies the path and opens an undo step; each move transforms a fresh copy of
// that pressed state and assigns it to the live path, so rounding and deltas do not add up. Only
// the first assignment is recorded, and the release ends the step. The hit code links the parts:
// -1 moves, 1 to 8 scale, 9 to 12 rotate and 13 to 16 skew. m_box follows the drag, while
// m_boxAtPress stays fixed as its reference.
constexpr unsigned kTransformStepId = 6108;

// Box corners are rounded to float when stored and again when a drag reads them, so both sides
// work with the same values.
float F(double v) {
    return float(v);
}

// T(-c) . middle . T(c + offset), row vectors.
CMatrix AboutCentre(const CVector& c, const CMatrix& middle, const CVector& offset) {
    CMatrix m;
    m.SetTranslation(-c);
    // With row vectors, a factor multiplied on the right acts later: move the centre to the
    // origin, transform, then move back with the offset added.
    m *= middle;
    CMatrix back;
    back.SetTranslation(c + offset);
    m *= back;
    return m;
}

// Both borders count, so a reach of 3 covers 7 by 7 pixels.
bool Inside(const wxPoint& p, int cx, int cy, int reach) {
    return p.x >= cx - reach && p.x <= cx + reach && p.y >= cy - reach && p.y <= cy + reach;
}

} // namespace

// Fills the box as minimum x, minimum y, maximum x, maximum y. Without a transform path the array
// is left untouched.
void CBezierPathEditorView::GetTransformBounds(double box[4], bool selectedOnly) const {
    if (m_transformPath == nullptr)
        return;
    CVector minimum, maximum;
    m_transformPath->GetSegmentBounds(minimum, maximum, selectedOnly);
    box[0] = F(minimum.x);
    box[1] = F(minimum.y);
    box[2] = F(maximum.x);
    box[3] = F(maximum.y);
}

void CBezierPathEditorView::BuildBoxPoints(const double box[4], CVector points[8]) const {
    const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    points[0] = CVector(x0, y0, 0);
    points[2] = CVector(x0, y1, 0);
    points[4] = CVector(x1, y1, 0);
    points[6] = CVector(x1, y0, 0);
    // Even entries are corners in order round the box, odd ones the middles between their
    // neighbours. The remainder closes the ring: entry 7 lies between 6 and 0.
    for (int i = 1; i < 8; i += 2) {
        const CVector& a = points[i - 1];
        const CVector& b = points[(i + 1) % 8];
        points[i] = CVector((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0);
    }
}

int CBezierPathEditorView::HitTestTransformBox(const wxPoint& p) const {
    // The larger y is the top edge, since model y grows upwards and window y downwards.
    const wxPoint topLeft = ModelToWindow(m_box[0], m_box[3]);
    const wxPoint bottomRight = ModelToWindow(m_box[2], m_box[1]);
    const int left = topLeft.x, top = topLeft.y, right = bottomRight.x, bottom = bottomRight.y;
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    struct Zone {
        int handle, hx, hy, outer, ox, oy;
    };
    const Zone zones[8] = {
        {1, left, top, 9, left - 6, top - 6},    {7, left, bottom, 12, left - 6, bottom + 6},
        {3, right, top, 10, right + 6, top - 6}, {5, right, bottom, 11, right + 6, bottom + 6},
        {8, left, midY, 16, left - 6, midY},     {4, right, midY, 14, right + 6, midY},
        {6, midX, bottom, 15, midX, bottom + 6}, {2, midX, top, 13, midX, top - 6},
    };
    // Corners are listed before sides and so win where zones overlap on a small box. Within one
    // zone the scale handle is tested before the larger outer area: 10 pixels left of and above
    // the top left corner misses the handle but lies in the outer area, giving 9.
    for (const Zone& z : zones) {
        if (Inside(p, z.hx, z.hy, 3))
            return z.handle;
        if (Inside(p, z.ox, z.oy, 9))
            return z.outer;
    }
    if (p.x >= std::min(left, right) && p.x <= std::max(left, right) && p.y >= std::min(top, bottom) &&
        p.y <= std::max(top, bottom))
        return -1;
    return 0;
}

void CBezierPathEditorView::ToggleTransformBox() {
    if (m_state & kBoxShown) {
        m_state &= ~kBoxShown;
        m_editMode = kSelectMode;
    } else if (m_path != nullptr && m_path->CountSelected() > 1) {
        m_state |= kBoxShown;
        m_transformPath = m_path;
        m_editMode = kBoxMode;
        m_transformHitCode = 0;
        GetTransformBounds(m_box, true);
        std::copy(m_box, m_box + 4, m_boxAtPress);
    }
    PaintNow();
}

bool CBezierPathEditorView::PressOnTransformBox(const wxPoint& at) {
    const int code = HitTestTransformBox(at);
    // A press clear of the box closes it and returns to select mode. It returns true, so the same
    // press does not also select or add a point.
    if (code == 0) {
        m_state &= ~kBoxShown;
        m_editMode = kSelectMode;
        m_pressPosition = wxPoint(0, 0);
        if (m_window != nullptr && !m_window->HasCapture())
            m_window->CaptureMouse();
        PaintNow();
        return true;
    }
    if (m_state & kBoxDragging)
        return false;
    m_state |= kBoxDragging;
    m_transformHitCode = code;
    m_pressPosition = at;
    if (m_transformPath != nullptr) {
        // The working copy is no edit by the user, so copying it must not be recorded.
        KTUndoSuppressor suppress;
        m_workPath = *m_transformPath;
    }
    m_state &= ~kBoxDragKinds;
    m_state |= code >= 9 && code <= 12 ? kBoxRotate : code >= 13 ? kBoxSkew : kBoxMoveOrScale;
    BuildBoxPoints(m_box, m_boxPoints);
    std::copy(m_boxPoints, m_boxPoints + 8, m_boxPointsAtPress);
    // Stays open across the drag and is ended by ReleaseTransformBox, which tests kBoxDragging for
    // that purpose.
    BeginUndoStepById(kTransformStepId, this);
    m_transformStepRecorded = 0;
    if (m_window != nullptr && !m_window->HasCapture())
        m_window->CaptureMouse();
    return true;
}

void CBezierPathEditorView::DragTransformBox(const wxPoint& at, bool shift, bool ctrl) {
    if (m_transformPath == nullptr)
        return;
    // Work on the local copy stays out of the undo record; recording is switched back on before
    // the live path is assigned.
    UndoManager::SuppressRecording(true);
    CBezierPath local(m_workPath);
    CVector minimum, maximum;
    local.GetSegmentBounds(minimum, maximum, true);
    const CVector c = (minimum + maximum) * 0.5;
    const double w = maximum.x - minimum.x, h = maximum.y - minimum.y;
    const float x0 = F(m_boxAtPress[0]), y0 = F(m_boxAtPress[1]), x1 = F(m_boxAtPress[2]),
                y1 = F(m_boxAtPress[3]);
    const float boxWidth = x1 - x0, boxHeight = y1 - y0;
    // An axis of no extent keeps its scale; its ratio is 1.
    const float ratio = boxWidth != 0.0f && boxHeight != 0.0f ? boxWidth / boxHeight : 1.0f;
    const KTIntPoint mouse = WindowToModel(at.x, at.y);
    const KTIntPoint press = WindowToModel(m_pressPosition.x, m_pressPosition.y);
    const int mdx = mouse.x - press.x, mdy = mouse.y - press.y;
    const double dx = mdx / 1000.0, dy = mdy / 1000.0;
    CMatrix m;
    const int code = m_transformHitCode;
    if (code == -1) {
        m = AboutCentre(c, CMatrix(), CVector(dx, dy, 0.0));
    } else if (code >= 1 && code <= 8) {
        float nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
        float tx = F(dx / 2.0), ty = F(dy / 2.0);
        const float fdx = F(dx), fdy = F(dy);
        // Shift lets the larger mouse movement set the size, and the other axis follows the ratio.
        // On a 4 by 2 box the ratio is 2, so pulling the top right corner out by 2 gives a width
        // of 6 and a height of 3. Equal movements count as vertical.
        const bool horizontal = std::abs(mdx) > std::abs(mdy);
        switch (code) {
        case 1:
            nx0 = x0 + fdx;
            ny1 = y1 + fdy;
            if (shift) {
                if (horizontal)
                    ny1 = y0 + (x1 - nx0) / ratio;
                else
                    nx0 = x1 - (ny1 - y0) * ratio;
            }
            tx = (nx0 - x0) / 2.0f;
            ty = (ny1 - y1) / 2.0f;
            break;
        case 3:
            nx1 = x1 + fdx;
            ny1 = y1 + fdy;
            if (shift) {
                if (horizontal)
                    ny1 = y0 + (nx1 - x0) / ratio;
                else
                    nx1 = x0 + (ny1 - y0) * ratio;
            }
            tx = (nx1 - x1) / 2.0f;
            ty = (ny1 - y1) / 2.0f;
            break;
        case 5:
            nx1 = x1 + fdx;
            ny0 = y0 + fdy;
            if (shift) {
                if (horizontal)
                    ny0 = y1 - (nx1 - x0) / ratio;
                else
                    nx1 = x0 + (y1 - ny0) * ratio;
            }
            tx = (nx1 - x1) / 2.0f;
            ty = (ny0 - y0) / 2.0f;
            break;
        case 7:
            nx0 = x0 + fdx;
            ny0 = y0 + fdy;
            if (shift) {
                if (horizontal)
                    ny0 = y1 - (x1 - nx0) / ratio;
                else
                    nx0 = x1 - (y1 - ny0) * ratio;
            }
            tx = (nx0 - x0) / 2.0f;
            ty = (ny0 - y0) / 2.0f;
            break;
        case 2:
        case 6:
            if (code == 2)
                ny1 = y1 + fdy;
            else
                ny0 = y0 + fdy;
            if (shift) {
                // A side handle with Shift widens the other axis evenly on both sides. On a 4 by 2
                // box with the top raised by 1, e is (3 * 2 - 4) / 2 = 1, so the width becomes 6.
                const float e = ((ny1 - ny0) * ratio - (x1 - x0)) / 2.0f;
                nx0 = x0 - e;
                nx1 = x1 + e;
            }
            tx = 0.0f;
            ty = F(dy / 2.0);
            break;
        case 4:
        case 8:
            if (code == 4)
                nx1 = x1 + fdx;
            else
                nx0 = x0 + fdx;
            if (shift) {
                const float e = ((nx1 - nx0) / ratio - (y1 - y0)) / 2.0f;
                ny0 = y0 - e;
                ny1 = y1 + e;
            }
            tx = F(dx / 2.0);
            ty = 0.0f;
            break;
        default:
            break;
        }
        // Scaling works about the centre, and half the edge movement is added as an offset to hold
        // the opposite edge. For x from 0 to 2 with the right edge pulled by 1, the scale is 1.5
        // and tx is 0.5: the left edge stays at 0 and the right one reaches 3.
        float sx = boxWidth != 0.0f ? (nx1 - nx0) / boxWidth : 1.0f;
        float sy = boxHeight != 0.0f ? (ny1 - ny0) / boxHeight : 1.0f;
        if (shift) {
            if (horizontal)
                sy = sx;
            else
                sx = sy;
            // Pulling a side past the opposite one mirrors its own axis only; the sign copied to
            // the other axis is taken back.
            if ((code == 4 || code == 8) && sx < 0.0f)
                sy = -sy;
            if ((code == 2 || code == 6) && sy < 0.0f)
                sx = -sx;
        }
        // A flat axis never scales.
        if (boxWidth == 0.0f)
            sx = 1.0f;
        if (boxHeight == 0.0f)
            sy = 1.0f;
        CMatrix scale;
        scale.SetScale(sx, sy, 0.0);
        // Ctrl drops the offset, so the centre stays and both edges move.
        m = AboutCentre(c, scale, ctrl ? CVector() : CVector(tx, ty, 0.0));
    } else if (code >= 13 && code <= 16) {
        CMatrix shear;
        CVector offset;
        if (code == 13 || code == 15) {
            // The shear moves the two edges by half the distance in opposite directions, and the
            // offset adds the other half. With h 2 and dx 1, k is 0.5: the dragged edge moves by 1
            // and the opposite one by 0. A flat box gives k 0.
            const double k = h != 0.0 ? dx / h : 0.0;
            shear.SetShearXByY(code == 13 ? k : -k);
            offset = CVector(k * h / 2.0, 0.0, 0.0);
        } else {
            const double k = w != 0.0 ? dy / w : 0.0;
            shear.SetShearYByX(code == 14 ? k : -k);
            offset = CVector(0.0, k * w / 2.0, 0.0);
        }
        m = AboutCentre(c, shear, offset);
    } else if (code >= 9 && code <= 12) {
        CVector p(press.x / 1000.0 - c.x, press.y / 1000.0 - c.y, 0.0);
        CVector q(mouse.x / 1000.0 - c.x, mouse.y / 1000.0 - c.y, 0.0);
        m_rotationAngle = 0.0;
        CVector axis(0.0, 0.0, 1.0);
        // A press or pointer on the centre has no direction, so the angle stays 0.
        if (p.Length() > 1e-10 && q.Length() > 1e-10) {
            p.Normalize();
            q.Normalize();
            // Rounding can lift the dot product past 1.
            const double a = std::acos(std::clamp(p.x * q.x + p.y * q.y, -1.0, 1.0));
            CVector cross;
            p.Cross(q, cross);
            axis = cross;
            // acos gives no sign; the z of the cross product tells which way the pointer turned.
            if (std::fabs(axis.z) > 1e-10)
                m_rotationAngle = (axis.z > 0 ? 1.0 : -1.0) * a * 180.0 / std::numbers::pi;
        }
        m_rotationStep = shift ? 22.5 : 5.0;
        const double step = m_rotationStep;
        double snapped = 0.0;
        // Rounds to the nearest multiple of the step, working on the absolute value so both
        // directions behave alike.
        if (m_rotationAngle != 0.0)
            snapped = (m_rotationAngle > 0 ? 1.0 : -1.0) * step *
                      std::floor((std::fabs(m_rotationAngle) + step / 2.0) / step);
        // Shift and Ctrl force the snap; otherwise it acts within a tenth of a step. With a step
        // of 5, 44.6 becomes 45 while 43 stays.
        if (shift || ctrl || std::fabs(m_rotationAngle - snapped) < step / 10.0)
            m_rotationAngle = snapped;
        // The angle goes in without its sign because the axis already points up or down with the
        // direction of the turn.
        const double radians = std::fabs(m_rotationAngle) * std::numbers::pi / 180.0;
        if (radians != 0.0) {
            CMatrix rotation;
            rotation.SetRotation(CQuaternion(radians, axis));
            m = AboutCentre(c, rotation, CVector());
        }
    }
    local.TransformSelection(m, true);
    // The drawn outline is computed from its shape at the press, so it turns and leans with the
    // path, while m_box below is read as upright bounds.
    m.TransformPointsTo(m_boxPointsAtPress, m_boxPoints, 8);
    UndoManager::SuppressRecording(false);
    // The first assignment of the drag is recorded against the state before the press; the later
    // ones are silenced, so one undo takes back the whole drag.
    const bool quiet = m_transformStepRecorded != 0;
    if (quiet)
        UndoManager::SuppressRecording(true);
    *m_transformPath = local;
    if (quiet)
        UndoManager::SuppressRecording(false);
    m_transformStepRecorded = 1;
    GetTransformBounds(m_box, true);
    PaintNow();
}

void CBezierPathEditorView::ReleaseTransformBox() {
    if (m_state & kBoxDragging)
        UndoManager::EndStep();
    m_state &= ~(kBoxDragging | kBoxDragKinds);
    m_transformHitCode = 0;
    PaintNow();
    // The bounds reached become the reference for the next drag.
    if (m_transformPath != nullptr)
        for (int i = 0; i < 4; ++i)
            m_boxAtPress[i] = F(m_box[i]);
}
