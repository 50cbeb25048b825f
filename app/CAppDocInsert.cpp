// The document's object creation commands, the insertion of new objects, the lights it places, and the
// clone and array services of the object settings pages.

#include "app/CAppDoc.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CLightingToolbar.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CFontData.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "geometry/CTorusObject.h"
#include "modeler/KTOperatingMode.h"
#include "modeler/ui/KTAppModelerView.h"
#include "platform/MessageBox.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include <wx/event.h>

#include <cmath>
#include <memory>

namespace {

// These numbers are string resource ids, for the refusal message, the box title and the names of
// the undo steps.
constexpr unsigned kInsertRefusedId = 3060;
constexpr unsigned kAddObjectStepId = 21801;
constexpr unsigned kPointSystemLightStepId = 6132;
constexpr unsigned kSpotSystemLightStepId = 6133;
constexpr unsigned kCloneStepId = 6149;
constexpr unsigned kArrayStepId = 6027;
constexpr unsigned kAppTitleId = 0xE000;

// Returns by value, so a caller that passes GetString() of the result on must use it within the
// same expression, as the message box call in InsertNewObject does.
KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The command ids that make an object, with whether it is centred at the origin.
struct CreateCommand {
    int id;
    bool centre;
};
// The table is read twice: BindObjectCommands binds each id in it, and OnCreateCommand looks up
// the centre flag. A new object kind needs a row here and a case in the switch; with the row
// missing, the command is never bound here.
constexpr CreateCommand kCreateCommands[] = {
    {cmd::kNewCube, true},       {cmd::kNewSphere, true}, {cmd::kNewGeoSphere, true}, {cmd::kNewCone, true},
    {cmd::kNewCylinder, true},   {cmd::kNewTorus, true},  {cmd::kNewPyramid, true},   {cmd::kNewPlane, true},
    {cmd::kNewPolyhedron, true}, {cmd::kNewText, true},   {cmd::kNewLathe, false},
};

// Sets the mode explicitly in both directions, because a copy can arrive with the mode of the
// object it was made from.
void TakeAnimateMode(C3DObject* object, bool animate) {
    if (animate)
        object->SetAnimateMode();
    else
        object->ClearAnimateMode();
}

} // namespace

void CAppDoc::BindObjectCommands() {
    for (const CreateCommand& command : kCreateCommands)
        Bind(wxEVT_MENU, &CAppDoc::OnCreateCommand, this, command.id);
    // Text is the one creation command that can be unavailable, as it needs a font. The other
    // commands of the table have no update handler here.
    Bind(wxEVT_UPDATE_UI, &CAppDoc::OnUpdateCreateCommand, this, cmd::kNewText);
    // Point and spot variants share a handler, which tells them apart by the event's id.
    Bind(wxEVT_MENU, &CAppDoc::OnAxisLight, this, cmd::kAxisPointLight);
    Bind(wxEVT_MENU, &CAppDoc::OnAxisLight, this, cmd::kAxisSpotLight);
    Bind(wxEVT_MENU, &CAppDoc::OnAboveCentreLight, this, cmd::kAbovePointLight);
    Bind(wxEVT_MENU, &CAppDoc::OnAboveCentreLight, this, cmd::kAboveSpotLight);
    Bind(wxEVT_MENU, &CAppDoc::OnSystemLight, this, cmd::kAddLight);
    Bind(wxEVT_MENU, &CAppDoc::OnSystemLight, this, cmd::kAddSpotLight);
    Bind(wxEVT_MENU, &CAppDoc::OnSelectAll, this, cmd::kSelectAll);
    Bind(wxEVT_MENU, &CAppDoc::OnBoolean, this, cmd::kBoolean);
    Bind(wxEVT_MENU, &CAppDoc::OnCombineOutlines, this, cmd::kCombineOutlines);
    Bind(wxEVT_MENU, &CAppDoc::OnSplitOutlines, this, cmd::kSplitOutlines);
    Bind(wxEVT_MENU, &CAppDoc::OnTextToExtrusion, this, cmd::kTextToExtrusion);
    Bind(wxEVT_MENU, &CAppDoc::OnTextToCharacters, this, cmd::kTextToCharacters);
    for (int id : {cmd::kRemoveSceneAnimation, cmd::kRemoveSelectionAnimation, cmd::kRemoveTreeAnimation})
        Bind(wxEVT_MENU, &CAppDoc::OnRemoveAnimation, this, id);
    // Binds a whole range of ids, so the zoom commands have to stay numbered without gaps from
    // kZoomFit to kZoom25. An unrelated id placed between them would end up in OnZoomCommand.
    for (int id = cmd::kZoomFit; id <= cmd::kZoom25; ++id)
        Bind(wxEVT_MENU, &CAppDoc::OnZoomCommand, this, id);
    Bind(wxEVT_MENU, &CAppDoc::OnZoomDialog, this, cmd::kZoomCustom);
}

// ---------------------------------------------------------------------------------------------
// Creation commands

void CAppDoc::OnCreateCommand(wxCommandEvent& event) {
    // The switch only builds the object, without a reference and outside the scene.
    // InsertNewObject then takes the reference and does the step, the selection and the refusal,
    // the same way for each kind.
    const int id = event.GetId();
    C3DObject* object = nullptr;
    switch (id) {
    case cmd::kNewCube:
        object = new CCubeObject;
        break;
    case cmd::kNewSphere:
        object = new CSphereObject;
        break;
    case cmd::kNewGeoSphere:
        object = new CGeoSphereObject;
        break;
    case cmd::kNewCone:
        object = new CConeObject;
        break;
    case cmd::kNewCylinder: {
        auto* cylinder = new CCylinderObject;
        // The new object is not in the scene yet, so its setup must not be recorded. The
        // suppressor ends with the braces of this case, before the insertion that has to be
        // recorded.
        KTUndoSuppressor suppress;
        cylinder->SetCylinder(true);
        object = cylinder;
        break;
    }
    case cmd::kNewTorus:
        object = new CTorusObject;
        break;
    case cmd::kNewPyramid:
        object = new CPyramidObject;
        break;
    case cmd::kNewPlane:
        object = new CPlaneObject;
        break;
    case cmd::kNewPolyhedron:
        object = new CPolyhedronObject;
        break;
    case cmd::kNewLathe:
        object = new CBezierLatheObject;
        break;
    case cmd::kNewText: {
        CKalvo3DApp* app = GetKalvoApp();
        CFontDataList* fonts = app != nullptr ? app->GetFontList() : nullptr;
        // Tested before the text object is created, so that this early return leaves nothing
        // behind to free. The non-empty list also guarantees a head entry for the fallback below.
        if (fonts == nullptr || fonts->IsEmpty()) {
            platform::Beep();
            return;
        }
        const CUserPreferences& prefs = app->GetPreferences();
        // The font named like the preferences' font, else the first.
        CFontData* font = nullptr;
        // The entry is fetched before GetNext moves the position on. The loop ends at the first
        // matching name, since font is then set.
        for (KTPosition pos = fonts->GetHeadPosition(); pos != nullptr && font == nullptr;) {
            CFontData* entry = fonts->GetFont(pos);
            fonts->GetNext(pos);
            if (entry != nullptr && entry->GetName() == prefs.textFontName)
                font = entry;
        }
        if (font == nullptr)
            font = fonts->GetFont(fonts->GetHeadPosition());
        auto* text = new CStringObject;
        {
            KTUndoSuppressor suppress;
            text->SetFont(font);
            text->SetBevelStyle(uint32_t(prefs.bevelStyle));
            text->SetBevelDepth(prefs.bevelDepth);
            // Only the depth comes from the preferences. The size is read first so that x and y
            // keep the values the text object has itself.
            CVector size = text->GetSize();
            size.z = prefs.extrusionDepth;
            text->SetSize(size);
        }
        object = text;
        break;
    }
    // An id without a case creates nothing and leaves the document as it is.
    default:
        return;
    }
    bool centre = true;
    for (const CreateCommand& command : kCreateCommands)
        if (command.id == id)
            centre = command.centre;
    InsertNewObject(object, centre);
}

void CAppDoc::OnUpdateCreateCommand(wxUpdateUIEvent& event) {
    CKalvo3DApp* app = GetKalvoApp();
    CFontDataList* fonts = app != nullptr ? app->GetFontList() : nullptr;
    event.Enable(fonts != nullptr && !fonts->IsEmpty());
}

// Takes over a newly made object that nobody else holds. On success the scene keeps it, on refusal
// it is freed here, so the caller must not use its pointer after a false result.
bool CAppDoc::InsertNewObject(C3DObject* object, bool centre) {
    if (object == nullptr || m_scene == nullptr)
        return false;
    // A running rendering is stopped before the scene under it changes.
    CancelRendering();
    if (m_scene->IsMarked()) {
        m_scene->ClearMarked();
        if (CEditPropertyBar* edit = GetEditPropertyBar())
            edit->HideAnimationPathPage();
        RefreshEditBar();
    }
    // 3. The object is held here, so that a refused one is freed below.
    object->EnableUndo();
    object->AddRef();
    // Has to be noted before the object is added, as the count is no longer zero afterwards.
    if (m_scene->GetChildCount() == 0)
        m_firstInsertion = 1;
    // 5. The scene's own step, and the dissolve of a temporary group that the selection of the new
    // object brings, are one step: one insertion, one undo.
    BeginUndoStepById(kAddObjectStepId);
    const bool added = m_scene->AddObject(object, centre, true, false) != 0;
    if (added) {
        {
            // The bounds follow from the objects, so their update is kept out of the insertion's
            // undo step.
            KTUndoSuppressor suppress;
            m_scene->UpdateBounds();
        }
        // In modeler mode the new object becomes the edited one only if the modeler has none yet;
        // an object being edited is not replaced.
        if (GetMode() == kModeModeler)
            if (KTAppModelerView* modeler = FindModelerView();
                modeler != nullptr && modeler->GetEditedRoot() == nullptr)
                modeler->Attach(m_scene, object);
        SelectObject(object, 1, 1);
        UndoManager::EndStep();
        // Runs after the step is closed, so what it does is not part of that insertion's step. The
        // reference is released only after it, when the pointer is no longer needed here.
        AfterObjectInserted(object);
        object->Release();
        return true;
    }
    // The step is closed on the refused way too, and before the box opens, so that nothing handled
    // while the box is open falls into it.
    UndoManager::EndStep();
    object->Release();
    platform::ShowMessageBox(Text(kInsertRefusedId).GetString(), Text(kAppTitleId).GetString(),
                             platform::kMessageOk | platform::kMessageIconWarning);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Lights

void CAppDoc::LightRefresh() {
    // Each toolbar is asked for first, because it need not exist. The document is marked as
    // changed and redrawn in either case.
    if (CAnimationToolbar* animation = GetAnimationToolbar())
        animation->RefreshTimeLine();
    if (CLightingToolbar* lighting = GetLightingToolbar())
        lighting->RedrawLightingBall();
    SetModified(true, true);
    RedrawAllViews();
}

// A light placed by a command: selected, the views framed on the first insertion, else redrawn.
void CAppDoc::SelectPlacedLight(CLightObject* light) {
    SetModified(true, true);
    SelectObject(light, 1, 1);
    LightRefresh();
    // The flag is cleared only after OnResetViews, so it is still set while the views are being
    // reset.
    if (m_firstInsertion) {
        OnResetViews();
        m_firstInsertion = 0;
    } else {
        RedrawAllViews();
    }
}

// Places the light at the centre of the scene's bounding sphere and its path position one radius
// further along z, so it sits at the sphere's edge as seen from the centre.
void CAppDoc::OnAxisLight(wxCommandEvent& event) {
    if (m_scene == nullptr)
        return;
    const bool spot = event.GetId() == cmd::kAxisSpotLight;
    CLightObject* light = m_scene->AddNewLight(spot, true, false);
    if (light == nullptr) {
        platform::Beep();
        return;
    }
    const CBoundingSphere sphere = m_scene->GetBoundingSphere();
    const CVector centre = sphere.GetCenter();
    // A scene without extent would put both points in the same place, so 5.0 is used instead. A
    // centre of (1, 2, 3) with radius 20 gives (1, 2, 23); a centre of (0, 0, 0) with radius 0
    // gives (0, 0, 5).
    const double radius = std::fabs(sphere.GetRadius()) < 0.00001 ? 5.0 : sphere.GetRadius();
    // Position, path and roll are set with the light at time 0, then it returns to the document's
    // current time. Without this the placement would be made at whatever time the document happens
    // to show.
    light->SetTime(0.0);
    light->GetTransform()->RelabelRotationList();
    light->SetPosition(centre);
    light->SetPathPosition(CVector(centre.x, centre.y, centre.z + radius));
    light->SetRoll(0.0);
    light->SetTime(m_time);
    if (IsAnimateMode())
        light->SetAnimateMode();
    else
        light->ClearAnimateMode();
    SelectPlacedLight(light);
}

// Sets only the path position, one sphere radius above the centre along z: centre (0, 0, 10) and
// radius 30 give (0, 0, 40). Position and roll stay as AddNewLight left them.
void CAppDoc::OnAboveCentreLight(wxCommandEvent& event) {
    if (m_scene == nullptr)
        return;
    const bool spot = event.GetId() == cmd::kAboveSpotLight;
    CLightObject* light = m_scene->AddNewLight(spot, false, false);
    if (light == nullptr) {
        platform::Beep();
        return;
    }
    const CBoundingSphere sphere = m_scene->GetBoundingSphere();
    const CVector centre = sphere.GetCenter();
    // As in OnAxisLight, the placement is made at time 0 and the light then goes back to the
    // current time.
    light->SetTime(0.0);
    light->SetPathPosition(CVector(centre.x, centre.y, centre.z + sphere.GetRadius()));
    light->SetTime(m_time);
    SelectPlacedLight(light);
}

void CAppDoc::OnSystemLight(wxCommandEvent& event) {
    if (m_scene == nullptr)
        return;
    const bool spot = event.GetId() == cmd::kAddSpotLight;
    BeginUndoStepById(spot ? kSpotSystemLightStepId : kPointSystemLightStepId);
    CLightObject* light = m_scene->CreateSystemLight(spot);
    // The step is closed before the result is tested, so a refused light cannot leave it open.
    // Selecting the light comes later and is not part of the step.
    UndoManager::EndStep();
    if (light == nullptr) {
        platform::Beep();
        return;
    }
    SetModified(true, true);
    SelectObject(light, 1, 1);
    LightRefresh();
}

// ---------------------------------------------------------------------------------------------
// Clones and arrays

C3DObject* CAppDoc::DuplicateAsClone(KTCloneArraySettings* settings, bool select) {
    // The method owns the settings from its first line on. They are freed on each return unless
    // release() below hands them to a clone.
    std::unique_ptr<KTCloneArraySettings> owned(settings);
    C3DObject* selected = m_selected;
    if (selected == nullptr || m_scene == nullptr)
        return nullptr;
    // 2. and 3. The step opens first, so that undo gives a clone's source its transform back.
    C3DObject* parent = selected->GetParent();
    BeginUndoStepById(kCloneStepId);
    // A selected clone is not cloned itself: the new clone is made of its source, after the
    // selected clone's transform has been copied there. With a plain object selected, that object
    // is the source.
    auto* selectedClone = dynamic_cast<KTCloneObject*>(selected);
    C3DObject* source = selected;
    if (selectedClone != nullptr) {
        selectedClone->CopyTransformToSource();
        source = selectedClone->GetSource(false);
    }
    C3DObject* made = source != nullptr ? KTCloneObject::MakeClone(source, m_scene) : nullptr;
    // No source or no clone: the step opened above still has to be closed before returning.
    if (made == nullptr) {
        UndoManager::EndStep();
        return nullptr;
    }
    made->EnableUndo();
    made->AddRef();
    if (auto* clone = dynamic_cast<KTCloneObject*>(made)) {
        clone->UseSourceTransform(false);
        if (owned != nullptr) {
            // The settings belong to the innermost clone of the chain.
            KTCloneObject* innermost = clone;
            // Follows the sources as long as they are clones. If the new clone shows clone B and B
            // shows a cube, the settings go to B.
            while (auto* inner = dynamic_cast<KTCloneObject*>(innermost->GetSource(false)))
                innermost = inner;
            innermost->SetArraySettings(owned.release());
        }
    }
    // The new clone goes next to the selected object under the same parent, or directly into the
    // scene if there is none.
    AddObjectToScene(made, parent != nullptr ? parent : m_scene, nullptr);
    made->MovePosition(source->GetPosition());
    // 7. The clone now shows the plain object.
    if (selectedClone == nullptr && parent != nullptr) {
        // The selection is dropped first, so that m_selected does not point to an object that is
        // no longer in the tree. A plain object leaves its parent here, because the clone takes
        // its place; a selected clone stays.
        if (m_selected == selected)
            ClearSelection(0);
        parent->RemoveChild(selected, 1);
    }
    KTCloneObject::MakeNamesUnique(made, m_scene);
    if (select) {
        SelectObject(made, 1, 1);
        if (GetMode() == kModeModeler)
            if (KTAppModelerView* modeler = FindModelerView())
                modeler->Attach(m_scene, made);
    }
    UndoManager::EndStep();
    // Gives back this method's own reference. The returned pointer is held by the scene's tree, so
    // the caller must not release it.
    made->Release();
    return made;
}

// Turns the selected clone's array settings into real objects: a group takes the clone's place and
// holds the clone and one copy for each further grid place. A count is the number of copies beyond
// the first, so counts 2, 1, 0 mean 3 x 2 x 1 = 6 places and 5 new copies.
bool CAppDoc::BuildArray() {
    auto* clone = dynamic_cast<KTCloneObject*>(m_selected);
    KTCloneArraySettings* settings = clone != nullptr ? clone->GetArraySettings() : nullptr;
    if (settings == nullptr || m_scene == nullptr ||
        (settings->countX <= 0 && settings->countY <= 0 && settings->countZ <= 0))
        return false;
    C3DObject* parent = clone->GetParent();
    if (parent == nullptr)
        return false;
    // Counts a file may carry beyond what the page allows, or a grid too large, are refused.
    const auto inRange = [](int32_t count) { return count >= 0 && count <= KTCloneObject::kMaxArrayCount; };
    // The single counts are tested first, so CountArrayPlaces only ever gets values between 0 and
    // the maximum. The 1 taken off is the place of the clone itself, which needs no copy.
    if (!inRange(settings->countX) || !inRange(settings->countY) || !inRange(settings->countZ) ||
        KTCloneObject::CountArrayPlaces(*settings) - 1 > KTCloneObject::kMaxArrayPlacements) {
        platform::Beep();
        return false;
    }
    // A copy by value, so that the loop does not depend on the clone's own settings, whose counts
    // are set to zero further down.
    const KTCloneArraySettings grid = *settings;
    auto* group = new C3DObject;
    group->EnableUndo();
    group->AddRef();
    if (IsAnimateMode())
        group->SetAnimateMode();
    else
        group->ClearAnimateMode();
    BeginUndoStepById(kArrayStepId);
    group->SetIsGroup(true);
    // The clone's animate mode is remembered and switched off while its transform is rebuilt, and
    // is given back near the end.
    const bool animated = clone->IsAnimateMode();
    clone->ClearAnimateMode();
    // Keeps the clone alive between leaving its parent and joining the group, when the tree does
    // not hold it.
    clone->AddRef();
    // The group is put in front of the clone, so the clone must still be a child of parent at this
    // moment. Once it is removed, the group stands at its place in the order.
    AddObjectToSceneBefore(group, parent, clone);
    parent->RemoveChild(clone, 1);
    group->AddChild(clone);
    // Taking the clone out of its parent cleared the selection: the copies are made of it.
    m_selected = clone;
    // The placement moves from the clone to the group, so the clone stays where it was on screen:
    // a clone at (10, 0, 0) becomes a group at (10, 0, 0) with the clone at its origin. The group
    // must take the transform before it is reset.
    group->SetTransform(*clone->GetTransform());
    clone->GetTransform()->SetIdentity();
    clone->OnTransformChanged();
    // 4. x outside, z inside: each copy is the clone DuplicateAsClone makes of the selected clone's
    // source, made here directly so that the scene's bounds and names are brought up to date once for
    // the whole grid, not once per copy.
    clone->CopyTransformToSource();
    C3DObject* source = clone->GetSource(false);
    const CVector place = source != nullptr ? source->GetPosition() : CVector();
    // Without a source the loop does not run, and the group ends up holding the clone alone. The
    // bounds are inclusive because place 0 on each axis belongs to the clone.
    for (int i = 0; i <= grid.countX && source != nullptr; ++i)
        for (int j = 0; j <= grid.countY; ++j)
            for (int k = 0; k <= grid.countZ; ++k) {
                if (i == 0 && j == 0 && k == 0)
                    continue;
                C3DObject* copy = KTCloneObject::MakeClone(source, m_scene);
                // A copy that cannot be made leaves a gap in the grid; the remaining places are
                // still filled.
                if (copy == nullptr)
                    continue;
                copy->EnableUndo();
                copy->AddRef();
                if (auto* made = dynamic_cast<KTCloneObject*>(copy))
                    made->UseSourceTransform(false);
                group->AddChild(copy);
                {
                    // Bringing the copy to the document's mode and time is kept out of the undo
                    // step. The moves that follow are outside this block.
                    KTUndoSuppressor suppress;
                    TakeAnimateMode(copy, IsAnimateMode());
                    copy->SetTime(m_time);
                }
                copy->MovePosition(place);
                // The distance is the index times the spacing on each axis: i = 2 with a spacing
                // of 20 shifts the copy by 40 in x. It is measured from the source's position,
                // which the line above has applied.
                copy->OffsetPathPosition(CVector(i * grid.spacingX, j * grid.spacingY, k * grid.spacingZ));
                copy->Release();
            }
    KTCloneObject::MakeNamesUnique(group, m_scene);
    {
        KTUndoForceRecord force;
        // The grid now exists as objects, so the clone must not describe it a second time. With
        // all three counts at zero, BuildArray refuses this clone if it is called again.
        clone->SetArrayCountX(0);
        clone->SetArrayCountY(0);
        clone->SetArrayCountZ(0);
    }
    // If the clone was animated, the group is set to animate mode as well, even when the document
    // itself is not in that mode.
    if (animated) {
        clone->SetAnimateMode();
        group->SetAnimateMode();
    }
    // The group comes first, as the scene's bounds are built on those of its children.
    group->UpdateBounds();
    m_scene->UpdateBounds();
    // Named inside the step, so that undo gives the clones their names back.
    group->EnsureDefaultName(true);
    UndoManager::EndStep();
    // The group is selected after the step is closed. Both references taken above are released
    // only then, when clone and group are held by the tree.
    SelectObject(group, 1, 1);
    clone->Release();
    group->Release();
    return true;
}
