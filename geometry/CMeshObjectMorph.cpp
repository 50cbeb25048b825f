// CMeshObject: morph groups — the commands of the morph settings, the blend into the vertices and the
// animation slots that include the groups' weight animations.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/KTMeshMorphGroup.h"
#include "scene/CKeyFrameList.h"

namespace {

// Edits and plays back morph groups, each of which maps its entries to mesh vertices and holds
// targets with one stored record per entry. Editing works on the active group's current target:
// applying copies its positions into the mesh, storing copies the mesh back into the current
// targets. Playback instead blends all groups into the vertices and then renews normals and
// planes. The commands that add, remove or rename take an undo snapshot before they change
// anything. The animation methods call the base class first and then extend its result over the
// groups.
constexpr uint32_t kGroupNameId = 21556;
constexpr uint32_t kTargetNameId = 21557;
constexpr uint32_t kBaseTargetNameId = 21558;

// GetNext moves the position on before the callback runs, and null entries are skipped. Groups are
// visited in list order.
template <class F> void EachGroup(KTMeshMorphGroupList* groups, F f) {
    for (KTPosition pos = groups->GetHeadPosition(); pos;) {
        if (auto* group = static_cast<KTMeshMorphGroup*>(groups->GetNext(pos)))
            f(group);
    }
}

} // namespace

// Registers this mesh with the groups already in the list; AddMorphGroup does it for a new group
// and RemoveActiveMorphGroup takes it back.
void CMeshObject::ListenToMorphGroups() {
    EachGroup(morphGroups, [this](KTMeshMorphGroup* group) { group->AddChangeListener(this); });
}

// Callers must handle a null result as "no active group". The index is -1 once the last group has
// been removed.
KTMeshMorphGroup* CMeshObject::GetActiveMorphGroup() const {
    return morphGroups->GetGroup(activeMorphGroup);
}

// Makes a group from the selected vertices and returns its index, or -1 if nothing is selected.
// That check comes before the snapshot, so a refused command leaves no undo step.
int CMeshObject::AddMorphGroup() {
    std::vector<int32_t> selected;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (vertices[i].flags & CMeshVertexArray::kSelected)
            selected.push_back(i);
    }
    if (selected.empty())
        return -1;
    RecordSnapshotUndo(nullptr);
    auto* group = new KTMeshMorphGroup;
    group->EnableUndo();
    morphGroups->AddTail(group);
    // The group was added at the tail, so its index is the count minus one, while the number in
    // its name is the count itself: the first group has index 0 and number 1.
    const int index = morphGroups->GetCount() - 1;
    KTString name;
    name.FormatById(kGroupNameId, morphGroups->GetCount());
    group->SetDescription(name);
    // The selection kind: the modeler's current mode (plain vertices without a modeler).
    group->m_groupFlag = GetModelerSelectionMode();
    group->AddChangeListener(this);
    // Vertices 2, 5 and 9 give the map {2, 5, 9}, so entry 1 of each target belongs to vertex 5.
    // The map must be filled before AddMorphTarget, which sizes and fills the target through it.
    KTIntArray& map = group->GetVertexMap();
    map.SetSize(int(selected.size()));
    for (size_t i = 0; i < selected.size(); ++i)
        map[int(i)] = selected[i];
    // Has to precede AddMorphTarget, which adds to the active group.
    SetActiveMorphGroupIndex(index);
    KTString base;
    base.LoadString(kBaseTargetNameId);
    AddMorphTarget(base.GetString());
    // The first weight key belongs at time 0, so the group is moved there for a moment and then
    // returned to the object's time.
    group->SetTime(0.0);
    group->AddWeightKey(0.0);
    group->SetTime(GetTime());
    return index;
}

void CMeshObject::RemoveActiveMorphGroup() {
    RecordSnapshotUndo(nullptr);
    if (KTMeshMorphGroup* group = GetActiveMorphGroup()) {
        // Done while the group is still in the list, since the pointer may not be usable after the
        // removal.
        group->RemoveChangeListener(this);
        morphGroups->RemoveAt(morphGroups->FindIndex(activeMorphGroup));
    }
    if (morphGroups->GetCount() > 0) {
        // The first remaining group becomes active, not the neighbour of the removed one, and its
        // target is shown. With no group left the vertices stay as they are.
        activeMorphGroup = 0;
        ApplyActiveMorphTarget();
    } else {
        activeMorphGroup = -1;
    }
}

void CMeshObject::RemoveSelectedMorphTarget() {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return;
    RecordSnapshotUndo(nullptr);
    group->RemoveCurrentTarget();
    // Whatever target is current after the removal is copied into the vertices, so the mesh does
    // not keep showing the removed one.
    ApplyActiveMorphTarget();
}

// The index is stored unchecked. Only with a modeler attached do the vertices follow at once.
void CMeshObject::SetActiveMorphGroupIndex(int index) {
    activeMorphGroup = index;
    if (modeler)
        ApplyActiveMorphTarget();
}

void CMeshObject::SetActiveMorphTarget(int number) {
    if (KTMeshMorphGroup* group = GetActiveMorphGroup())
        group->SetCurrentTargetIndex(number);
    if (modeler)
        ApplyActiveMorphTarget();
}

// Copies the current target's positions into the mesh and returns 1, or 0 without a modeler or a
// target. Flags and weights in the stored records are not copied back.
int CMeshObject::ApplyActiveMorphTarget() {
    if (!modeler)
        return 0;
    int applied = 0;
    const KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (const KTMeshMorphTarget* target = group ? group->GetCurrentTarget() : nullptr) {
        const KTIntArray& map = group->GetVertexMap();
        // The map and the positions may differ in length, so only the common part is used. Map
        // entries outside the vertex array are skipped.
        const int n = std::min(map.GetSize(), target->m_positions.GetSize());
        for (int i = 0; i < n; ++i) {
            if (map[i] >= 0 && map[i] < vertices.GetSize())
                vertices[map[i]].position = target->m_positions[i].position;
        }
        applied = 1;
    }
    // Runs even when no target was applied, so the geometry is refreshed after each call made with
    // a modeler.
    FinishGeometry();
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
    return applied;
}

// Returns -1 without a group and 0 for an index outside the targets. With three targets, index 0
// gives 100, index 2 gives that target's weight from the evaluated key, and index 3 gives 0.
int CMeshObject::GetActiveTargetWeight() const {
    const KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return -1;
    const int index = group->GetCurrentTargetIndex();
    if (index < 0 || index >= group->GetTargetCount())
        return 0;
    // The first target is the base shape, reported at a fixed 100 without asking the key.
    if (index == 0)
        return 100;
    return group->GetEvaluatedKey().GetWeight(index);
}

bool CMeshObject::SetActiveTargetWeight(int percent) {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return false;
    const bool created = group->SetCurrentWeight(percent);
    // Setting the present time again runs the object's time update after the weight has changed.
    SetTime(GetTime());
    return created;
}

int CMeshObject::AddMorphTarget(const char* name) {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return -1;
    RecordSnapshotUndo(nullptr);
    auto* target = new KTMeshMorphTarget;
    const int index = group->AddTarget(target);
    // The new target must be current before its positions are stored, because storing writes to
    // current targets.
    group->SetCurrentTargetIndex(index);
    // Stays in force until the return. The snapshot above was taken earlier and is not affected by
    // it.
    KTUndoSuppressor suppress;
    KTString text;
    if (name)
        text = name;
    else
        text.FormatById(kTargetNameId, group->GetTargetCount());
    target->SetSecondText(text.GetString());
    // Storing copies no more entries than the target has room for, so without this size nothing
    // would be saved.
    target->m_positions.SetSize(group->GetVertexCount());
    StoreMorphTargetPositions(true);
    return index;
}

// Returns 0 before taking a snapshot if there is no active group.
int CMeshObject::RenameActiveMorphGroup(const KTString& text) {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    if (!group)
        return 0;
    RecordSnapshotUndo(nullptr);
    group->SetDescription(text);
    return 1;
}

int CMeshObject::RenameActiveMorphTarget(const KTString& text) {
    KTMeshMorphGroup* group = GetActiveMorphGroup();
    KTMeshMorphTarget* target = group ? group->GetCurrentTarget() : nullptr;
    if (!target)
        return 0;
    RecordSnapshotUndo(nullptr);
    target->SetSecondText(text.GetString());
    return 1;
}

// Works on the current target of each group, not only the active one. It is the reverse of
// ApplyActiveMorphTarget, and withFlags also saves the vertex flags and weights.
void CMeshObject::StoreMorphTargetPositions(bool withFlags) {
    const int count = vertices.GetSize();
    EachGroup(morphGroups, [&](KTMeshMorphGroup* group) {
        KTMeshMorphTarget* target = group->GetCurrentTarget();
        if (!target)
            return;
        const KTIntArray& map = group->GetVertexMap();
        const int n = std::min(map.GetSize(), target->m_positions.GetSize());
        for (int i = 0; i < n; ++i) {
            if (map[i] < 0 || map[i] >= count)
                continue;
            const KTMeshVertex& v = vertices[map[i]];
            KTMeshVertex& stored = target->m_positions[i];
            stored.position = v.position;
            if (withFlags) {
                stored.flags = v.flags;
                stored.weight = v.weight;
            }
        }
    });
}

// A vertex in several groups ends at the average of their blended positions, and a vertex in no
// group keeps its position. Without groups the method leaves normals and bounds untouched.
void CMeshObject::ApplyMorphTargets() {
    if (morphGroups->GetCount() == 0)
        return;
    const int count = vertices.GetSize();
    std::vector<uint32_t> moved(size_t(count), 0);
    EachGroup(morphGroups, [&](KTMeshMorphGroup* group) {
        const KTIntArray& map = group->GetVertexMap();
        const CSVectorArray& blended = group->GetBlendedPositions();
        const int n = std::min(map.GetSize(), blended.GetSize());
        for (int i = 0; i < n; ++i) {
            const int v = map[i];
            if (v < 0 || v >= count)
                continue;
            CSVector& p = vertices[v].position;
            // The first group replaces the old position and later ones add to it; otherwise the
            // previous frame's position would enter the average.
            if (moved[size_t(v)] == 0) {
                p = blended[i];
            } else {
                p.x += blended[i].x;
                p.y += blended[i].y;
                p.z += blended[i].z;
            }
            ++moved[size_t(v)];
        }
    });
    for (int v = 0; v < count; ++v) {
        // Two groups giving x = 2 and x = 4 sum to 6, and the factor 1/2 makes it 3. Vertices
        // moved once need no division.
        if (moved[size_t(v)] > 1) {
            const float f = 1.0f / float(moved[size_t(v)]);
            CSVector& p = vertices[v].position;
            p.Set(p.x * f, p.y * f, p.z * f);
        }
    }
    // Normals are marked invalid before FinishGeometry, and the planes come after it because they
    // are built from the face normals.
    edgeMap.Empty();
    meshFlags &= ~kNormalsValid;
    markedEdges = 0;
    FinishGeometry();
    UpdateTrianglePlanes();
    meshFlags &= ~kBoundsValid;
}

// --- Animation slots

void CMeshObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    // The groups' lists are appended after those of the base class, in group order.
    C3DObject::CollectKeyFrameLists(lists);
    EachGroup(morphGroups, [&lists](KTMeshMorphGroup* group) { group->CollectKeyFrameLists(lists); });
}

void CMeshObject::ClearAnimation(bool withChildren) {
    C3DObject::ClearAnimation(withChildren);
    // The withChildren choice matters only to the base call; the groups receive false.
    EachGroup(morphGroups, [](KTMeshMorphGroup* group) { group->ClearAnimation(false); });
}

double CMeshObject::GetAnimationEndTime() const {
    double end = C3DObject::GetAnimationEndTime();
    EachGroup(morphGroups,
              [&end](KTMeshMorphGroup* group) { end = std::max(end, group->GetAnimationEndTime()); });
    return end;
}

bool CMeshObject::HasAnimation() const {
    bool animated = C3DObject::HasAnimation();
    // Once one animation is found, the remaining groups are no longer asked.
    EachGroup(morphGroups,
              [&animated](KTMeshMorphGroup* group) { animated = animated || group->HasAnimation(); });
    return animated;
}

void CMeshObject::ScaleKeyTimes(double factor) {
    C3DObject::ScaleKeyTimes(factor);
    // The same factor goes to the object and its groups, which keeps their keys in step with each
    // other.
    EachGroup(morphGroups, [factor](KTMeshMorphGroup* group) { group->ScaleKeyTimes(factor); });
}

// Differs from HasAnimation only in its base call, so animation of the object that is not morphing
// does not count through the groups.
bool CMeshObject::HasMorphAnimation() const {
    bool animated = C3DObject::HasMorphAnimation();
    EachGroup(morphGroups,
              [&animated](KTMeshMorphGroup* group) { animated = animated || group->HasAnimation(); });
    return animated;
}

// --- Materials

void CMeshObject::RelinkMaterialsToScene() {
    C3DObject::RelinkMaterialsToScene();
    // Projected coordinates depend on the materials.
    if (!(meshFlags & kTextured))
        RebuildDrawList();
}
