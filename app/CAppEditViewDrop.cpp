// Drops on the edit view: objects from other views, and materials, environments, lighting sets and model
// sets from the galleries. A dragged block is read as a file is read: what cannot be read drops nothing.
#include "app/CAppEditView.h"

#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CEditPropertyBar.h"
#include "app/DropBlockReading.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/CMatrix.h"
#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

#include <GL/gl.h>

#include <wx/dataobj.h>
#include <wx/utils.h>

namespace {

// Undo step ids. The environment and lighting ids open a step in this code through
// BeginUndoStepById, while the model id is handed to InsertLoadedObject.
constexpr unsigned kEnvironmentStep = 6017;
constexpr unsigned kLightingStep = 6018;
constexpr unsigned kModelStep = 6015;
// Whether a model dropped into a scene that holds surfaces is scaled to it.
constexpr unsigned kScaleModelQuestion = 6519;
constexpr unsigned kAppTitleId = 0xE000;

// The box outline: the two end faces as chains, then the four edges between them.
constexpr int kChainA[5] = {0, 1, 2, 3, 0};
constexpr int kChainB[5] = {4, 5, 6, 7, 4};
// The second face starts at the far corner, so partners are not i and i + 4: corner 0 (lo, lo, lo)
// joins corner 6 (hi, lo, lo). The two ends of each pair differ in x alone. These indices depend
// on the order of the corner array in DrawOverlays and must change with it.
constexpr int kEdges[4][2] = {{0, 6}, {1, 7}, {3, 5}, {2, 4}};

// Keeps only Shift and Ctrl. Other modifiers are dropped, so a test such as m_keys == kShiftKey
// still holds when Alt is down too.
uint32_t KeysOf(int keyState) {
    return ((keyState & wxMOD_SHIFT) ? CAppView::kShiftKey : 0) |
           ((keyState & wxMOD_CONTROL) ? CAppView::kCtrlKey : 0);
}

// Empties the list before deleting it. Null is accepted, so a caller need not know whether a list
// was ever handed over.
void FreeMaterialList(CMaterialList* materials) {
    if (materials == nullptr)
        return;
    materials->GetList().RemoveAllAndFree(false);
    delete materials;
}

} // namespace

// This list drives both the registration of the drop target and the tests during a drag. A format
// added here also needs a case in OnDragEnter, OnDragOver and OnDrop, or their default branches
// refuse it.
std::vector<AppClipboardFormat> CAppEditView::DropFormats() const {
    return {kFormatObject, kFormatMaterial, kFormatEnvironment, kFormatLightingSet, kFormatModelSet};
}

// The flag tells a finished drop (true, from OnDrop) from a drag still in progress (false, from
// the enter and over callbacks).
AppClipboardFormat CAppEditView::OfferedFormat(wxDataObject* data, bool dropped) const {
    const std::vector<AppClipboardFormat> formats = DropFormats();
    return FindOfferedFormat(data, m_dropTarget, dropped, formats.data(), formats.size());
}

// One target over the formats in the order the view tests them. It asks the canvas for its view at each
// callback, so that a canvas outliving its view refuses drags.
void CAppEditView::RegisterDropTarget() {
    RegisterDocumentClipboardFormats();
    RegisterGalleryClipboardFormats();
    auto* composite = new wxDataObjectComposite;
    bool first = true;
    for (AppClipboardFormat format : DropFormats()) {
        // Only the first format is added as the preferred one, which makes it the object format.
        // The composite takes ownership of the data objects added to it.
        composite->Add(new wxCustomDataObject(GetClipboardFormat(format)), first);
        first = false;
    }
    // Copied to a local so that the lambda captures the canvas pointer and not this, which would
    // dangle once the view is gone.
    CAppViewCanvas* canvas = m_canvas;
    m_dropTarget = new CAppDropTarget(
        [canvas]() -> CAppDropHandler* { return dynamic_cast<CAppEditView*>(canvas->GetView()); }, composite);
    m_canvas->SetDropTarget(m_dropTarget);
}

// Call this before reading m_keys in a drag callback: it refreshes the keys on each call, so
// pressing Ctrl in mid-drag changes the next answer. A refusal leaves the old keys in place.
bool CAppEditView::BeginDragStep(int keyState) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || doc->IsRendering())
        return false;
    m_keys = KeysOf(keyState);
    return true;
}

// DrawDropBox toggles, so calling it again with the highlighted object takes the outline off. The
// object must still exist at this point. With no highlight and no outline, nothing happens.
void CAppEditView::EraseDropHighlight() {
    if (m_dropHighlight != nullptr)
        DrawDropBox(m_dropHighlight);
    m_dropHighlight = nullptr;
    // The view stopped being the active one meanwhile.
    if (m_outlined != nullptr) {
        m_outlined = nullptr;
        Paint();
    }
}

wxDragResult CAppEditView::OnDragEnter(wxDataObject* data, int keyState, const wxPoint&) {
    if (!BeginDragStep(keyState))
        return wxDragNone;
    EraseDropHighlight();
    // The answer here is provisional. It ignores the pointer position, which OnDragOver then takes
    // into account for materials, environments and lighting sets.
    switch (OfferedFormat(data, false)) {
    case kFormatObject:
        if (GetAppDoc()->GetFlags() & CAppDoc::kFlagNoDrops)
            return wxDragNone;
        return (m_keys & kCtrlKey) ? wxDragCopy : wxDragMove;
    case kFormatEnvironment:
    case kFormatLightingSet:
    case kFormatModelSet:
        return wxDragCopy;
    // A material lands here as well: whether it can be taken depends on the object under the
    // pointer, which OnDragOver finds.
    default:
        return wxDragNone;
    }
}

wxDragResult CAppEditView::OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) {
    if (!BeginDragStep(keyState))
        return wxDragNone;
    CAppDoc* doc = GetAppDoc();
    int surface = -1;
    switch (OfferedFormat(data, false)) {
    case kFormatObject:
        if (doc->GetFlags() & CAppDoc::kFlagNoDrops)
            return wxDragNone;
        return (m_keys & kCtrlKey) ? wxDragCopy : wxDragMove;
    case kFormatMaterial: {
        // The outline follows the pointer. Going from object A to object B erases A and then
        // outlines B. Staying on B must draw nothing, since a second DrawDropBox call would remove
        // the outline.
        C3DObject* hit = PickForDrop(point.x, point.y, surface);
        if (m_dropHighlight != nullptr && m_dropHighlight != hit)
            EraseDropHighlight();
        // The selected object shows its own outline already.
        if (hit != nullptr && hit != doc->GetSelectedObject() && hit != m_dropHighlight)
            m_dropHighlight = DrawDropBox(hit) ? hit : nullptr;
        if (hit == nullptr)
            return wxDragNone;
        // Shift alone moves; with no key, with Ctrl, or with Shift and Ctrl together the material
        // is copied. DropMaterial turns a move effect into its move flag.
        return m_keys == kShiftKey ? wxDragMove : wxDragCopy;
    }
    case kFormatEnvironment:
    case kFormatLightingSet:
        // These apply to the whole scene, so they are taken over empty background and refused over
        // an object.
        return PickForDrop(point.x, point.y, surface) == nullptr ? wxDragCopy : wxDragNone;
    case kFormatModelSet:
        return wxDragCopy;
    default:
        return wxDragNone;
    }
}

void CAppEditView::OnDragLeave() {
    EraseDropHighlight();
    m_keys = 0;
}

bool CAppEditView::OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    CAppDoc* doc = GetAppDoc();
    bool pasted = false;
    // The rendering test is repeated because a drop does not go through BeginDragStep.
    if (doc != nullptr && doc->GetScene() != nullptr && !doc->IsRendering()) {
        switch (OfferedFormat(data, true)) {
        case kFormatObject:
            if (!(doc->GetFlags() & CAppDoc::kFlagNoDrops)) {
                // The paste runs with no modifier keys recorded in the view.
                m_keys = 0;
                // A source that moves its object deletes it on success: a failed paste must say so.
                pasted = doc->PasteFromDataObject(*data);
            }
            break;
        case kFormatMaterial:
            DropMaterial(data, effect, point);
            break;
        case kFormatEnvironment:
            DropEnvironment(data);
            break;
        case kFormatLightingSet:
            DropLightingSet(data);
            break;
        case kFormatModelSet:
            DropModelSet(data);
            break;
        default:
            break;
        }
    }
    // Reached on every path, so a refused or unreadable drop also leaves no outline or keys
    // behind.
    EraseDropHighlight();
    m_keys = 0;
    return pasted;
}

// Over an object the material goes to the whole object or to one surface, depending on the option
// read with it; over empty background it goes to the scene. The refreshes that follow serve both
// cases.
bool CAppEditView::DropMaterial(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    std::vector<uint8_t> block;
    CMaterial* material = nullptr;
    uint32_t option = 0;
    if (!GetOfferedBlock(data, kFormatMaterial, block) ||
        !ReadDroppedBlock([&] { material = ReadMaterialBlock(block.data(), block.size(), option); }))
        return false;
    // The read material is freed with its last reference, here when no surface took it.
    material->EnableUndo();
    material->AddRef();
    CAppDoc* doc = GetAppDoc();
    CSceneObject* scene = doc->GetScene();
    const bool move = effect == wxDragMove;
    int surface = -1;
    if (C3DObject* hit = PickForDrop(point.x, point.y, surface)) {
        // The name is made unique before the material is applied, so it cannot clash with a
        // material already in the scene.
        const KTString name = scene->MakeUniqueMaterialName(material->GetDescription(), nullptr);
        material->SetDescription(name);
        material->SetName(name);
        BeginUndoStepById(C3DObject::kDropMaterialStepId);
        if (option == 1) {
            hit->ApplyMaterialToAll(material, move);
        } else {
            // A face without a surface index of its own falls back to the first surface: -1
            // becomes 0.
            const int index = hit->GetFaceSurfaceIndex(surface);
            hit->SetSurfaceMaterial(index < 0 ? 0 : index, material, move, true);
        }
        UndoManager::EndStep();
        if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
            trackball->UpdateTrackball();
    } else {
        scene->ApplyDroppedMaterial(material, 0);
    }
    doc->UpdateTimeLine();
    if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
        animation->RefreshTimeLine();
    if (CEditPropertyBar* bar = doc->GetEditPropertyBar())
        bar->Refresh();
    doc->SetModified(true, true);
    doc->RedrawAllViews();
    material->Release();
    return true;
}

bool CAppEditView::DropEnvironment(wxDataObject* data) {
    std::vector<uint8_t> block;
    CEnvironment* environment = nullptr;
    if (!GetOfferedBlock(data, kFormatEnvironment, block) ||
        !ReadDroppedBlock([&] { environment = ReadEnvironmentBlock(block.data(), block.size()); }))
        return false;
    environment->EnableUndo();
    // This reference keeps the environment alive through SetEnvironment and is given back once the
    // undo step is closed.
    environment->AddRef();
    CAppDoc* doc = GetAppDoc();
    BeginUndoStepById(kEnvironmentStep);
    doc->GetScene()->SetEnvironment(environment);
    UndoManager::EndStep();
    environment->Release();
    doc->SetModified(true, true);
    doc->RedrawAllViews();
    return true;
}

bool CAppEditView::DropLightingSet(wxDataObject* data) {
    auto* set = static_cast<CLightingSet*>(ReadDroppedSet(data, kFormatLightingSet, KT_RUNTIME_CLASS(CLightingSet)));
    if (set == nullptr)
        return false;
    wxBusyCursor wait;
    CAppDoc* doc = GetAppDoc();
    // A selected light is deselected first, since the replacement below may remove it and leave
    // the selection pointing at a light no longer in the scene.
    if (C3DObject* selected = doc->GetSelectedObject(); selected != nullptr && selected->IsKindOf(KT_RUNTIME_CLASS(CLightObject)))
        doc->SelectObject(nullptr, 1, 0);
    BeginUndoStepById(kLightingStep);
    doc->GetScene()->ReplaceSystemLights(set->GetLights());
    UndoManager::EndStep();
    if (CLightingToolbar* lighting = doc->GetLightingToolbar())
        lighting->RedrawLightingBall();
    if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
        trackball->UpdateTrackball();
    doc->SetTime(0.0);
    if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
        animation->RefreshTimeLine();
    doc->SetModified(true, true);
    doc->RedrawAllViews();
    doc->RefreshHierarchy();
    return true;
}

bool CAppEditView::DropModelSet(wxDataObject* data) {
    auto* set = static_cast<KTModelSet*>(ReadDroppedSet(data, kFormatModelSet, KT_RUNTIME_CLASS(KTModelSet)));
    if (set == nullptr)
        return false;
    wxBusyCursor wait;
    C3DObject* model = nullptr;
    CMaterialList* materials = nullptr;
    // From here on this method must dispose of both results, whether or not the insertion happens.
    set->TakeModel(model, materials);
    bool inserted = false;
    if (model != nullptr && materials != nullptr) {
        model->SetParent(nullptr);
        CAppDoc* doc = GetAppDoc();
        CSceneObject* scene = doc->GetScene();
        C3DSurfaceCounter counter;
        scene->CountSurfaces(counter, true);
        bool scale = false;
        // An empty scene gives nothing to scale to, so no question is asked and scale stays false.
        // With 3 surfaces the question appears, and only Yes sets it.
        if (counter.total != 0) {
            KTString question, title;
            question.LoadString(kScaleModelQuestion);
            title.LoadString(kAppTitleId);
            scale = platform::ShowMessageBox(question.GetString(), title.GetString(),
                                             platform::kMessageYesNo | platform::kMessageIconQuestion) ==
                    platform::kAnswerYes;
        }
        // No undo step is opened here; the step id goes along with the call.
        inserted = doc->InsertLoadedObject(model, materials, kModelStep, scene, scale, true);
    }
    if (model != nullptr)
        model->Release();
    // The list is deleted even after a successful insertion, so nothing may keep a pointer to it.
    FreeMaterialList(materials);
    return inserted;
}

bool CAppEditView::DrawDropBox(C3DObject* object) {
    if (m_camera == nullptr || object == nullptr || !(m_viewFlags & kActiveView) || object->IsCamera() ||
        object->IsLight() || m_canvas == nullptr)
        return false;
    // With A outlined, a call for A clears the outline and a call for B replaces it. Both return
    // true, so the result means the call was accepted, not that an outline is now visible. A
    // refused call leaves m_outlined as it was.
    m_outlined = m_outlined == object ? nullptr : object;
    Paint();
    return true;
}

// The outline XORs the picture's pixels, in white, over the box's two end faces and the edges between.
void CAppEditView::DrawOverlays() {
    CAppView::DrawOverlays();
    if (m_outlined == nullptr || m_canvas == nullptr)
        return;
    const CVector lo = m_outlined->GetLocalBoundsMin(), hi = m_outlined->GetLocalBoundsMax();
    // Corners 0 to 3 lie on the low x face and 4 to 7 on the high x face, each in order around its
    // face, as the chains and edges expect.
    const CVector local[8] = {CVector(lo.x, lo.y, lo.z), CVector(lo.x, hi.y, lo.z), CVector(lo.x, hi.y, hi.z),
                              CVector(lo.x, lo.y, hi.z), CVector(hi.x, hi.y, hi.z), CVector(hi.x, lo.y, hi.z),
                              CVector(hi.x, lo.y, lo.z), CVector(hi.x, hi.y, lo.z)};
    // The local corners are transformed one by one, so the box turns with the object instead of
    // staying aligned to the world axes.
    const CMatrix world = m_outlined->GetWorldMatrix(true);
    CVector corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = WorldToWindow(world.TransformPoint(local[i]));
    BeginWindowOverlay();
    glEnable(GL_COLOR_LOGIC_OP);
    // XOR with white inverts each colour channel: 200 becomes 55 in 8 bits. The line therefore
    // shows on both dark and light pixels.
    glLogicOp(GL_XOR);
    glColor3ub(255, 255, 255);
    // Half a pixel is added to aim at pixel centres.
    const auto vertex = [&](int i) { glVertex2d(corners[i].x + 0.5, corners[i].y + 0.5); };
    glBegin(GL_LINES);
    // Five entries give four segments, the last one closing the face. With the four edges below,
    // each of the 12 box edges is drawn exactly once; under XOR a repeated edge would cancel
    // itself.
    for (const int* chain : {kChainA, kChainB})
        for (int i = 0; i < 4; ++i) {
            vertex(chain[i]);
            vertex(chain[i + 1]);
        }
    for (const auto& edge : kEdges) {
        vertex(edge[0]);
        vertex(edge[1]);
    }
    glEnd();
    EndWindowOverlay();
}
