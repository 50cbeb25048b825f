/*
 * Turns presses, drags and pointer moves in a viewport into picks, and hands the hits to the
 * objects they name. A press tests what lies under the pointer, drags stretch the pick rectangle,
 * and the release either picks over it or promotes the mark that hovering left. PickAt and
 * HoverPickAt share one buffer, hit list and nearest index, so each new pick replaces the results
 * of the last. A release acts only while a press is being tracked.
 */
#include "modeler/KTModelerToolSelector.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "render/KTGLPickNames.h"
#include "scene/C3DObject.h"

KT_IMPLEMENT_DYNAMIC(KTModelerToolSelector, KTModelerTool)
KT_IMPLEMENT_DYNAMIC(KTModelerToolVertex, KTModelerTool)
KT_IMPLEMENT_DYNAMIC(KTModelerToolFace, KTModelerToolMeshGenerator)

namespace {

// Pick bits of a hover pick and of a selecting pick.
constexpr uint32_t kHighlightBit = 0x1;
constexpr uint32_t kSelectBit = 0x2;

} // namespace

// The pick buffer is allocated once at full length, 458738 words or about 1.8 MB, and reused by
// later picks. SetPickCapacity changes how much of it is offered to the viewport, not its size.
KTModelerToolSelector::KTModelerToolSelector(KTModeler* modeler)
    : KTModelerTool(modeler), m_pickBuffer(size_t(kPickBufferWords), 0u) {
    m_hits.SetSize(0, 64);
}

void KTModelerToolSelector::Activate() {
    m_modeler->SetCurrentTool(this);
    m_missed = 0;
    m_replace = 1;
}

int KTModelerToolSelector::GetCursorId() const {
    if (m_modeler->modifierFlags & KTModeler::kCtrl)
        return 11;
    return m_tracking ? 10 : 0;
}

void KTModelerToolSelector::SetPickCapacity(int words) {
    // Clamped at both ends: a request of 0 becomes 1, and one above the buffer's length becomes
    // that length, so a pick is not told of more words than exist.
    m_pickCapacity = std::max(1, std::min(words, kPickBufferWords));
}

void KTModelerToolSelector::UpdateBand() {
    // Absolute values, because a drag up or to the left leaves xmax below xmin or ymax below ymin.
    const int w = std::abs(m_pickRect.xmax - m_pickRect.xmin),
              h = std::abs(m_pickRect.ymax - m_pickRect.ymin);
    // Both sides must reach 4 pixels: a drag of 3 by 200 still counts as a click, one of 4 by 4 is
    // a band.
    m_band = w >= 4 && h >= 4 ? 1 : 0;
}

int KTModelerToolSelector::PickSize() const {
    switch (m_modeler->selectionMode) {
    case 0:
    case 1:
        return 7;
    case 2:
    case 9:
        return 4;
    default:
        return 1;
    }
}

KTHitStruct* KTModelerToolSelector::GetNearestHit() {
    return m_nearest >= 0 && m_nearest < m_hits.GetSize() ? &m_hits[m_nearest] : nullptr;
}

void KTModelerToolSelector::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                                         int) {
    if (!viewport)
        return;
    if (buttons & KTEvent::kRightButton) {
        int mode = m_modeler->selectionMode;
        // A right press picks in mode 4 or 6 only. If the selection mode is already one of them it
        // is kept; otherwise mesh editing takes 4 and object editing 6.
        if (mode != 4 && mode != 6)
            mode = m_modeler->meshEditMode ? 4 : 6;
        m_missed = m_modeler->PickWithMode(viewport, x, y, mode, false, 0) ? 0 : 1;
        // With tracking off, the release that follows the menu returns at once and selects
        // nothing.
        m_tracking = 0;
        viewport->ShowContextMenu(x, y, m_missed != 0);
        return;
    }
    m_missed = m_modeler->PickWithMode(viewport, x, y, m_modeler->selectionMode, false, 0) ? 0 : 1;
    m_pickRect = KTIntRect(x, y, x, y);
    m_band = 0;
    m_tracking = 1;
}

void KTModelerToolSelector::OnDrag(KTModelerViewportController*, int x, int y, int, int modifiers) {
    if (!m_tracking)
        return;
    m_modeler->UpdateCursor((modifiers & KTEvent::kCtrl) ? 11 : 10);
    m_pickRect.xmax = x;
    m_pickRect.ymax = y;
    UpdateBand();
    m_modeler->InvalidateDragViewport();
}

void KTModelerToolSelector::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int,
                                       int modifiers) {
    if (!m_tracking || !viewport)
        return;
    m_pickRect.xmax = x;
    m_pickRect.ymax = y;
    UpdateBand();
    m_replace = (modifiers & KTEvent::kCtrl) ? 0 : 1;
    C3DObject* root = m_modeler->GetEditedRoot();
    CMeshObject* mesh = m_modeler->editMesh;
    if (m_band) {
        PickAt(viewport, true, 2);
    } else if (m_missed) {
        if (root)
            root->ModelerRefresh();
    } else {
        // OnMouseMove does no hover pick in this state, so there is no fresh mark to promote and
        // the release has to pick for itself.
        const bool softWithSelection =
            m_modeler->selectionMode == 1 && mesh && mesh->GetSelectedVertexCount() > 0;
        if (m_modeler->preHighlight && !softWithSelection && m_modeler->meshEditMode && m_replace && root) {
            root->ModelerSetSelectedMark(m_replace != 0);
        } else {
            // Drops the small movement since the press: pressed at (10, 10) and released at (12,
            // 11), the pick is made at the point (12, 11).
            m_pickRect = KTIntRect(x, y, x, y);
            PickAt(viewport, true, 2);
        }
    }
    if (mesh)
        mesh->UpdateModelerDrawList();
    m_modeler->InvalidateViews();
    m_replace = 1;
    m_tracking = 0;
    m_modeler->UpdateCursor(0);
}

void KTModelerToolSelector::OnMouseMove(KTModelerViewportController* viewport, int x, int y, int,
                                        int modifiers) {
    CMeshObject* mesh = m_modeler->editMesh;
    if (m_modeler->selectionMode == 1 && mesh && mesh->GetSelectedVertexCount() > 0)
        return;
    // Measured from the last hover pick, not the last move, so slow movement adds up until it
    // passes 2 pixels across or 4 down. Smaller jitter costs no pick.
    const bool moved =
        viewport != m_hoverViewport || std::abs(x - m_hoverX) > 2 || std::abs(y - m_hoverY) > 4;
    C3DObject* root = m_modeler->GetEditedRoot();
    if (m_modeler->preHighlight && !m_tracking && m_modeler->meshEditMode && moved && viewport && root) {
        m_hoverViewport = viewport;
        m_hoverX = x;
        m_hoverY = y;
        m_pickRect = KTIntRect(x, y, x, y);
        m_band = 0;
        if (!(modifiers & KTEvent::kShift))
            root->ModelerMarkSelection();
        m_replace = 1;
        PickAt(viewport, true, 1);
        if (root->ModelerCollectSelectionChanges())
            m_modeler->InvalidateDuringDrag();
    }
    m_pickRect.xmax = x;
    m_pickRect.ymax = y;
    UpdateBand();
}

void KTModelerToolSelector::DrawOverlay(KTModelerViewportController* viewport) {
    if (!m_tracking || !m_band || !viewport)
        return;
    // Pixel centres of the band's corners.
    const int h = viewport->GetHeight();
    // Window rows count from the top and the loop's from the bottom. With a height of 600, row 100
    // becomes 600 - 100 - 0.5 = 499.5.
    DrawDottedLoop(viewport, m_pickRect.xmin + 0.5, h - m_pickRect.ymin - 0.5, m_pickRect.xmax + 0.5,
                   h - m_pickRect.ymax - 0.5);
}

bool KTModelerToolSelector::PickAt(KTModelerViewportController* viewport, bool apply, int stage) {
    if (!viewport)
        return false;
    // PickInViewport reads this modeler-wide flag, so display mode 0 forces it on before the pick
    // and the old value returns after it.
    const uint8_t savedThrough = m_modeler->selectThrough;
    if (viewport->GetDisplayMode() == 0)
        m_modeler->selectThrough = 1;
    const int count = viewport->PickInViewport(m_pickRect, PickSize(), m_pickBuffer.data(), m_pickCapacity);
    // Names mean something only in the table of the viewport that drew them, so it is recorded
    // before ProcessHits resolves any.
    m_pickViewport = viewport;
    m_modeler->SetPickNames(&viewport->GetContext().GetPickNames());
    bool hit = false;
    if (count > 0) {
        const int mode = m_modeler->selectionMode;
        // A band, the override and modes 0 and 1 ask for every hit. The two tests below take that
        // back, so a band in object editing still yields the nearest hit alone.
        bool all = m_band || m_modeler->pickAllOverride || mode == 0 || mode == 1;
        if (!m_modeler->meshEditMode || mode == 6)
            all = false;
        if (mode == 2 && m_modeler->edgeTurnMode)
            all = false;
        ProcessHits(count, apply, all, stage);
        hit = true;
    } else {
        m_hits.SetSize(0, 64);
        m_nearest = -1;
    }
    m_modeler->selectThrough = savedThrough;
    return hit;
}

bool KTModelerToolSelector::HoverPickAt(KTModelerViewportController* viewport, int x, int y, int pickSize) {
    m_pickRect = KTIntRect(x, y, x, y);
    const int count =
        viewport->HoverPickInViewport(m_pickRect, pickSize, m_pickBuffer.data(), m_pickCapacity);
    m_pickViewport = viewport;
    m_modeler->SetPickNames(&viewport->GetContext().GetPickNames());
    ProcessHits(count, false, false, 1);
    return count > 0;
}

void KTModelerToolSelector::ProcessHits(int count, bool apply, bool all, int stage) {
    m_nearest = -1;
    m_hits.SetSize(0, 64);
    uint32_t best = std::numeric_limits<uint32_t>::max();
    // Records that run past the buffer are dropped, and an overflowed count gives none.
    const std::vector<KTGLHitRecord> records =
        KTGLPickNames::ReadHits(m_pickBuffer.data(), size_t(m_pickCapacity), count);
    for (const KTGLHitRecord& record : records) {
        KTHitStruct hit;
        if (!KTHitStruct::FromRecord(record, hit))
            continue;
        const bool nearer = hit.depth < best;
        // For depths 50, 70, 30 in that order, all keeps three hits with nearest index 2;
        // otherwise 50 and 30 are kept with index 1. At equal depth the earlier record stays
        // nearest.
        if (all || nearer) {
            m_hits.Add(hit);
            if (nearer) {
                m_nearest = m_hits.GetSize() - 1;
                best = hit.depth;
            }
        }
    }
    if (!apply || m_hits.GetSize() == 0 || !m_pickViewport)
        return;
    const KTGLPickNames& names = m_pickViewport->GetContext().GetPickNames();
    const uint32_t bits = stage == 1 ? kHighlightBit : kSelectBit;
    auto applyHit = [&](const KTHitStruct& hit, bool isLast) {
        if (C3DObject* object = hit.ResolveObject(names))
            object->ModelerPick(hit, m_replace != 0, isLast, bits);
    };
    if (all) {
        for (int i = 0; i < m_hits.GetSize(); ++i)
            applyHit(m_hits[i], i == m_hits.GetSize() - 1);
    } else if (KTHitStruct* nearest = GetNearestHit()) {
        applyHit(*nearest, true);
    }
}

// --- Vertex and face tools

void KTModelerToolVertex::Activate() {
    m_modeler->SetCurrentTool(this);
}

void KTModelerToolVertex::OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons,
                                 int modifiers) {
    KTModelerTool::OnDrag(viewport, x, y, buttons, modifiers);
    // The buttons are compared whole, so a drag with a second button down, or with any modifier,
    // asks for no redraw here.
    if (viewport && viewport->HasCapture() && buttons == KTEvent::kLeftButton && modifiers == 0)
        m_modeler->InvalidateDuringDrag();
}

void KTModelerToolVertex::OnButtonUp(KTModelerViewportController* viewport, int, int, int, int) {
    if (viewport && viewport->HasCapture())
        m_modeler->InvalidateViews();
}

void KTModelerToolFace::Activate() {
    m_modeler->SetCurrentTool(this);
}

void KTModelerToolFace::OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons,
                                   int modifiers) {
    if (!viewport || !viewport->HasCapture())
        return;
    KTModelerToolMeshGenerator::OnButtonUp(viewport, x, y, buttons, modifiers);
    m_modeler->InvalidateViews();
}
