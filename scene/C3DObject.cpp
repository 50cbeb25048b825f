/*
 * Maintains the object tree of a scene together with the flags, undo records, names and copies of
 * its nodes. Membership lives in two places, the parent's child list and the child's own parent
 * pointer, so adding and removing must change both. AddChild and InsertChild set the pointer
 * before the list changes, while RemoveChild clears it afterwards. The object listens to its own
 * list, and OnChange restores a missing pointer and notifies listeners. Setters such as SetHidden
 * record, store, then notify, and undo and redo run back through the same setters. Names are made
 * unique by the scene at the top of the parent chain, or among direct children without one.
 */
#include "scene/C3DObject.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/C3DObjectInternal.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectNameIndex.h"

KT_IMPLEMENT_SERIAL(C3DObject, CPreviewObject, KT_VERSIONABLE_SCHEMA | C3DObject::kArchiveVersion)

using namespace c3dobject;

namespace {

// The name default naming starts from: the object's own, or its kind's default.
KTString NameOrDefault(const C3DObject& object) {
    KTString name = object.GetName();
    // The loaded default may be empty too; both callers test the result again and then leave the
    // object's name alone.
    if (name.IsEmpty())
        name.LoadString(object.GetDefaultNameId());
    return name;
}

// Whether the list holds the object, looked for from both ends at once: one just added at either end
// (as a list being read appends) is found at the first step.
bool HoldsFromEitherEnd(const C3DObjectList* list, const KTUndoObject* object) {
    // The cursors close in on each other. With 3 nodes they meet on the middle one, which is
    // compared before the first equality test ends the walk. With 4 nodes they stand on 2 and 3,
    // and the step of front onto 3 ends it, so no pair is compared twice. An empty list gives
    // false.
    KTPosition front = list->GetHeadPosition(), back = list->GetTailPosition();
    while (front) {
        if (list->GetAt(front) == object || list->GetAt(back) == object)
            return true;
        if (front == back)
            return false;
        list->GetNext(front);
        if (front == back)
            return false;
        list->GetPrev(back);
    }
    return false;
}

// A failed lookup leaves the cache null, so it is tried again at the next call instead of being
// remembered as a failure.
const KTRuntimeClass* FindClassOnce(const char* name, const KTRuntimeClass*& cache) {
    if (!cache)
        cache = FindRuntimeClass(name);
    return cache;
}

} // namespace

// False for a null object and also while the class cannot be found by name.
bool c3dobject::IsSceneObject(const C3DObject* object) {
    static const KTRuntimeClass* sceneClass = nullptr;
    const KTRuntimeClass* cls = FindClassOnce("CSceneObject", sceneClass);
    return object && cls && object->IsKindOf(cls);
}

bool c3dobject::IsCompositeObject(const C3DObject* object) {
    static const KTRuntimeClass* compositeClass = nullptr;
    const KTRuntimeClass* cls = FindClassOnce("CCompositeObject", compositeClass);
    return object && cls && object->IsKindOf(cls);
}

template <class F> void C3DObject::ForEachChild(F f) const {
    EachChild(children, f);
}

// --- Construction

C3DObject::C3DObject() {
    Init();
}

// Init runs first because CopyObjectValues assigns into an existing transform and surface array.
// The listener base starts fresh, as the copy listens to the child list Init has just made for it,
// which stays empty.
C3DObject::C3DObject(const C3DObject& other) : CPreviewObject(other), KTChangeListener() {
    Init();
    KTUndoSuppressor suppress;
    CopyObjectValues(other);
}

// The references taken here on the list and the transform are the ones the destructor releases.
// Building them under the suppressor keeps construction out of the undo history.
void C3DObject::Init() {
    KTUndoSuppressor suppress;
    bounds.SetEmpty();
    localBounds.SetEmpty();
    children = new C3DObjectList(10);
    children->EnableUndo();
    children->AddRef();
    transform = new CTransform;
    transform->EnableUndo();
    transform->AddRef();
    surfaces = NewSurfaceArray();
    children->AddChangeListener(this);
}

// The target keeps its own children but takes over the other object's parent pointer, without
// being put into that parent's list.
C3DObject& C3DObject::operator=(const C3DObject& other) {
    if (this != &other) {
        CPreviewObject::operator=(other);
        CopyObjectValues(other);
    }
    return *this;
}

// Virtual calls made from here reach the C3DObject versions, not those of a subclass, whose part
// is already destroyed. A subclass that needs its own cleanup must do it in its own destructor.
C3DObject::~C3DObject() {
    KTUndoSuppressor suppress;
    delete modelerState;
    modelerState = nullptr;
    // Runs while the list, the transform and the listener registration still exist, because
    // emptying the list calls back into OnChange.
    RemoveAllChildren(false);
    EmptySurfaceArray(surfaces);
    FreeBoundsTree();
    SetParent(nullptr);
    // The list is reference counted and may outlive this object, so the registration has to go
    // before the reference does.
    children->RemoveChangeListener(this);
    children->Release();
    transform->Release();
    ReleaseSurfaceArray(surfaces);
}

// Fields are assigned directly, not through the setters, so flags and parent change without undo
// records or notifications. The selected bit comes along with the other flags; children do not.
void C3DObject::CopyObjectValues(const C3DObject& other) {
    if (this == &other)
        return;
    archivedReference = other.archivedReference;
    userData = other.userData;
    shadingExponent = other.shadingExponent;
    legacyClipFlag = other.legacyClipFlag;
    // The qualified call only stores the time. The virtual SetTime would evaluate the transform,
    // surfaces and children in the middle of the copy.
    CAnimatedObject::SetTime(other.GetTime());
    bounds = other.bounds;
    archivedWord = other.archivedWord;
    localBounds = other.localBounds;
    objectFlags = other.objectFlags;
    parent = other.parent;
    userCallback1 = other.userCallback1;
    userCallback2 = other.userCallback2;
    refractionFactor = other.refractionFactor;
    attenuationRange = other.attenuationRange;
    attenuationExponent = other.attenuationExponent;
    refractionIndex = other.refractionIndex;
    *transform = *other.transform;
    // The modeler's state is a class of the modeler, copied through its hook.
    delete modelerState;
    modelerState = CopyModelerState(other.modelerState);
    CopySurfaceArray(surfaces, other.surfaces);
    SetRuntimeClassWord(other.GetRuntimeClassWord());
}

CAnimatedObject* C3DObject::Clone() const {
    return KTNewManagedCopy(*this);
}

// --- Undo

void C3DObject::FreeUndoRecord(KTUndoData* record) {
    if (record->GetChangeCode() == changeSelection)
        return;
    KTUndoObject::FreeUndoRecord(record);
}

// Shared by undo and redo. Flag records hold the value that was set, so the opposite is applied: a
// record of hidden = true calls SetHidden(false). Parent and refraction records hold the previous
// value and are applied as they are.
void C3DObject::ApplyObjectRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeSelection: {
        // Byte 0 is the state that was entered: 1 means the object had been selected, so it is
        // deselected now. The second byte is not read here.
        const auto* bytes = static_cast<const uint8_t*>(record->GetBytes());
        if (bytes && bytes[0])
            Deselect(1);
        else
            Select(0);
        break;
    }
    case changeParent:
        // Restores the pointer only; the lists are not touched by this record.
        SetParent(static_cast<C3DObject*>(record->GetObject()));
        transform->SetTime(GetTime());
        break;
    case changeGroup:
        SetIsGroup(!record->GetBool());
        break;
    case changeHidden:
        SetHidden(!record->GetBool());
        break;
    case changeLocked:
        SetLocked(!record->GetBool());
        break;
    case changeCompositeMember:
        SetCompositeMember(!record->GetBool());
        break;
    case changeRefractionIndex:
        SetRefractionIndex(record->GetDouble());
        break;
    }
}

void C3DObject::ApplyUndo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // Relies on the codes 1001 to 1007 being contiguous and all handled in ApplyObjectRecord.
    // changeChildren, 1000, lies outside the range and falls to the base class.
    if (code >= changeSelection && code <= changeRefractionIndex)
        ApplyObjectRecord(record);
    else
        CPreviewObject::ApplyUndo(record);
}

void C3DObject::ApplyRedo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code >= changeSelection && code <= changeRefractionIndex)
        ApplyObjectRecord(record);
    else
        CPreviewObject::ApplyRedo(record);
}

// --- Flags

void C3DObject::Select(int option) {
    if (IsSelected())
        return;
    if (parent && !parent->IsSelected()) {
        const uint8_t payload[2] = {1, uint8_t(option != 0)};
        RecordBytes(payload, 2, changeSelection, nullptr, true);
        objectFlags |= kSelected;
        // Listeners tell the two directions apart by the data pointer: 1 for selecting, null for
        // deselecting.
        NotifyChange(changeSelection, reinterpret_cast<void*>(uintptr_t(1)));
        return;
    }
    objectFlags |= kSelected;
}

void C3DObject::Deselect(int option) {
    if (!IsSelected())
        return;
    transform->SelectPathKey(-1, 0);
    if (parent && !parent->IsSelected()) {
        const uint8_t payload[2] = {0, uint8_t(option != 0)};
        RecordBytes(payload, 2, changeSelection, nullptr, true);
        objectFlags &= ~kSelected;
        NotifyChange(changeSelection, nullptr);
        return;
    }
    objectFlags &= ~kSelected;
}

// Stores the new value, unlike SetParent and SetRefractionIndex, which record the old one.
// ApplyObjectRecord negates it for that reason, so the two must change together.
bool C3DObject::RecordFlagChange(int code, bool on) {
    return RecordByte(uint8_t(on), code, nullptr, true);
}

void C3DObject::SetIsGroup(bool on) {
    RecordFlagChange(changeGroup, on);
    objectFlags = on ? (objectFlags | kGroup) : (objectFlags & ~kGroup);
    NotifyChange(changeGroup, nullptr);
}

// Overwrites the state of the whole subtree: showing a group also shows a child that had been
// hidden on its own. Each descendant records its own change, and children notify before their
// parent does.
void C3DObject::SetHidden(bool on) {
    RecordFlagChange(changeHidden, on);
    objectFlags = on ? (objectFlags | kHidden) : (objectFlags & ~kHidden);
    ForEachChild([on](C3DObject* child) { child->SetHidden(on); });
    NotifyChange(changeHidden, nullptr);
}

void C3DObject::SetLocked(bool on) {
    RecordFlagChange(changeLocked, on);
    objectFlags = on ? (objectFlags | kLocked) : (objectFlags & ~kLocked);
    ForEachChild([on](C3DObject* child) { child->SetLocked(on); });
    NotifyChange(changeLocked, nullptr);
}

// Unlike hiding and locking, this does not reach the children.
void C3DObject::SetCompositeMember(bool on) {
    RecordFlagChange(changeCompositeMember, on);
    objectFlags = on ? (objectFlags | kCompositeMember) : (objectFlags & ~kCompositeMember);
    NotifyChange(changeCompositeMember, nullptr);
}

// The old value must be recorded before the assignment, since undo puts the recorded number back
// unchanged.
void C3DObject::SetRefractionIndex(double value) {
    RecordDouble(refractionIndex, changeRefractionIndex, nullptr, true);
    refractionIndex = value;
    NotifyChange(changeRefractionIndex, nullptr);
}

void C3DObject::ClearMarkRecursive() {
    objectFlags &= ~kRendererMark;
    ForEachChild([](C3DObject* child) { child->ClearMarkRecursive(); });
}

// Sets the bit and never toggles it, so a second call changes nothing.
void C3DObject::FlipNormals() {
    objectFlags |= kFlipNormals;
}

// --- Tree

void C3DObject::SetParent(C3DObject* object) {
    RecordObject(parent, changeParent, nullptr, true);
    parent = object;
}

int C3DObject::GetChildCount() const {
    return children ? children->GetCount() : 0;
}

C3DObject* C3DObject::GetChildAt(int index) const {
    if (!children)
        return nullptr;
    const KTPosition pos = children->FindIndex(index);
    return pos ? static_cast<C3DObject*>(children->GetAt(pos)) : nullptr;
}

// Refusing the object itself and its ancestors keeps the parent chain free of loops, which the
// walks up to the root need in order to end.
bool C3DObject::CanAdopt(const C3DObject* child) const {
    return child && !IsSelfOrDescendantOf(child);
}

bool C3DObject::PrepareAdoption(C3DObject* child) {
    if (!CanAdopt(child))
        return false;
    // A copy points at its source's parent without being in its list: it is simply taken in.
    if (child->parent == this)
        return !children->Find(child);
    // The result is ignored on purpose of the next step: a copy naming a parent whose list lacks
    // it cannot be removed there, keeps its transform unchanged and still gets the new parent. For
    // a real child only the old parent's transform is folded in; this object's own is not taken
    // out.
    if (child->parent)
        DetachKeepingPlacement(child->parent, child);
    child->SetParent(this);
    return true;
}

KTPosition C3DObject::AddChild(C3DObject* child) {
    if (!child)
        return nullptr;
    // Leaving the old parent's list may drop the last reference to the child, so one is held until
    // the new list has it.
    Hold hold(child);
    if (!PrepareAdoption(child))
        return nullptr;
    return children->AddTail(child);
}

// A child already in this list is refused with null; changing the order is the job of
// MoveAfterSibling.
KTPosition C3DObject::InsertChild(C3DObject* child, KTPosition node) {
    if (!child)
        return nullptr;
    Hold hold(child);
    if (!PrepareAdoption(child))
        return nullptr;
    return children->InsertAfter(node, child);
}

int C3DObject::DetachKeepingPlacement(C3DObject* parent, C3DObject* child) {
    if (!parent || !child)
        return 0;
    Hold hold(child);
    if (!parent->RemoveChild(child, 0))
        return 0;
    // Reached only after a successful removal, so a refused one leaves the placement untouched.
    // With plain translations, a child at 2 under a parent at 5 ends up at 7.
    child->transform->Concatenate(*parent->transform);
    child->OnTransformChanged();
    return 1;
}

int C3DObject::RemoveChild(C3DObject* child, int option) {
    if (!child)
        return 0;
    if (child->IsCamera() || child->IsLight()) {
        // The scene has to be asked while the parent chain still leads to it; once the pointer is
        // cleared below, GetScene would return null.
        C3DObject* scene = child->GetScene();
        if (scene && scene != this)
            scene->RemoveChild(child, option);
    }
    if (child->parent != this)
        return 0;
    const KTPosition pos = children->Find(child);
    if (!pos)
        return 0;
    Hold hold(child);
    // The pointer is cleared after the list change. OnChange therefore still sees a parent during
    // the removal and does not try to adopt the child again.
    children->RemoveAt(pos);
    child->SetParent(nullptr);
    return 1;
}

struct C3DObject::RemainingChildren {
    // Counts rather than a set, because the same element may stand in the list more than once.
    std::unordered_map<const KTUndoObject*, int> counts;
    // The list's change count the next removal leaves; another change makes the counts stale.
    uint32_t expectedChange = 0;
    // Once false it stays false for the rest of the emptying, and OnChange goes back to searching
    // the list.
    bool current = true;
};

// Empties the subtree from the bottom up. Parent pointers are cleared before the list is emptied,
// so OnChange meets parentless objects and must know whether each is still listed.
int C3DObject::RemoveAllChildren(bool record) {
    if (!children)
        return 1;
    ForEachChild([record](C3DObject* child) {
        child->RemoveAllChildren(record);
        child->SetParent(nullptr);
    });
    // Each removal asks whether the element is still in the list: counted here, not searched for.
    RemainingChildren remaining;
    // Resets the member on every way out, including an exception, so it cannot keep pointing at
    // this stack frame. A nested call on the same object finds the member set, installs nothing
    // and leaves the outer call's counts in place.
    struct Installed {
        RemainingChildren*& slot;
        RemainingChildren* mine;
        ~Installed() {
            if (slot == mine)
                slot = nullptr;
        }
    } installed{remainingChildren, remainingChildren ? nullptr : &remaining};
    if (installed.mine) {
        for (KTPosition pos = children->GetHeadPosition(); pos;)
            ++remaining.counts[children->GetNext(pos)];
        // OnChange sees the list's count after the removal. If it is 40 now, the first removal
        // must show 41, the next 42; a jump means something else changed the list.
        remaining.expectedChange = children->GetChangeCount() + 1;
        remainingChildren = &remaining;
    }
    children->RemoveAllAndFree(record);
    return 1;
}

// With children A, B, C, moving C after A gives A, C, B, and passing the parent gives C, A, B. The
// parent pointer and placement stay as they are. Null means the object has no parent or the
// argument is neither a listed sibling nor the parent.
KTPosition C3DObject::MoveAfterSibling(C3DObject* sibling) {
    if (!parent || !sibling || sibling == this)
        return nullptr;
    const bool siblingIsChild = sibling->parent == parent && parent->children->Find(sibling);
    if (!siblingIsChild && sibling != parent)
        return nullptr;
    Hold hold(this);
    C3DObjectList* list = parent->children;
    KTPosition pos = list->Find(this);
    if (!pos || list->GetAt(pos) == sibling)
        return pos;
    list->RemoveAt(pos);
    KTUndoForceRecord force;
    if (siblingIsChild)
        pos = list->InsertAfter(list->Find(sibling), this);
    else
        pos = list->AddHead(this);
    return pos;
}

void C3DObject::RemoveRepeatedChildren() {
    if (!children)
        return;
    for (KTPosition pos = children->GetHeadPosition(); pos;) {
        KTUndoObject* object = children->GetNext(pos);
        for (KTPosition later = pos; later;) {
            const KTPosition at = later;
            if (children->GetNext(later) == object) {
                // The outer walk may be waiting on the very node about to go, so it steps on
                // first. In A, A, B it waits on the second A and is moved to B before that node is
                // removed.
                if (at == pos)
                    pos = later;
                children->RemoveAt(at);
            }
        }
    }
}

int C3DObject::AdoptChildrenKeepingPlacement(C3DObject* other, KTPosition node) {
    if (!other || other->GetChildCount() == 0)
        return 0;
    // The list changes under the walk: take the children first.
    std::vector<C3DObject*> taken;
    other->ForEachChild([&taken](C3DObject* child) {
        // The reference keeps each child alive between leaving the old list and entering the new
        // one; it is released after the move.
        child->AddRef();
        taken.push_back(child);
    });
    for (C3DObject* child : taken) {
        // Each placed child becomes the insertion point for the next, which keeps their order: X
        // and Y taken in after A give A, X, Y. One that could not be placed leaves the point where
        // it was.
        KTPosition placed = child->ReparentKeepingAnimation(this, node, false, false);
        if (placed)
            node = placed;
        child->Release();
    }
    return 1;
}

void C3DObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    if (!children || sender != children || !data)
        return;
    auto* element = static_cast<KTUndoObject*>(data);
    if (!element->IsKindOf(KT_RUNTIME_CLASS(C3DObject)))
        return;
    auto* object = static_cast<C3DObject*>(element);
    // While the list is emptied, the removal of the tail as counted keeps the counts current.
    bool counted = false, held = false;
    if (RemainingChildren* remaining = remainingChildren; remaining && remaining->current) {
        // Both conditions are needed: a tail removal with an unexpected change count means another
        // change slipped in between and the counts can no longer be relied on.
        if (changeCode == KT_UNDO_LIST_REMOVE_TAIL &&
            children->GetChangeCount() == remaining->expectedChange) {
            ++remaining->expectedChange;
            const auto found = remaining->counts.find(object);
            // An element listed twice goes from 2 to 1 and is still held; one listed once drops to
            // 0 and is not.
            held = found != remaining->counts.end() && --found->second > 0;
            counted = true;
        } else {
            remaining->current = false;
        }
    }
    // An object put (back) into the list points here, unless that would close a loop; one taken out is
    // left as it is.
    if (!object->parent && (counted ? held : HoldsFromEitherEnd(children, object)) && CanAdopt(object))
        object->SetParent(this);
    // The original sender is passed on, so a parent running this same version returns at its first
    // test; an override can still act on the change.
    if (parent)
        parent->OnChange(sender, changeCode, data);
    // Lives on the stack, so a listener must copy what it needs and not keep the pointer.
    C3DChildChange change{object, changeCode};
    NotifyChange(changeChildren, &change);
}

// --- Parent-chain queries

C3DObject* C3DObject::GetScene() const {
    if (!parent)
        return nullptr;
    const C3DObject* top = this;
    while (top->parent)
        top = top->parent;
    return IsSceneObject(top) ? const_cast<C3DObject*>(top) : nullptr;
}

bool C3DObject::IsSelfOrDescendantOf(const C3DObject* object) const {
    for (const C3DObject* at = this; at; at = at->parent)
        if (at == object)
            return true;
    return false;
}

bool C3DObject::IsSelectedOrAncestorSelected() const {
    for (const C3DObject* at = this; at; at = at->parent)
        if (at->IsSelected())
            return true;
    return false;
}

// Stops at the first ancestor that is not a group, even if more groups follow above it. The object
// itself is returned, group or not, when its parent is not one.
C3DObject* C3DObject::GetOutermostGroup() {
    C3DObject* at = this;
    while (at->parent && at->parent->IsGroup())
        at = at->parent;
    return at;
}

C3DObject* C3DObject::GetTopSelectedAncestor() {
    C3DObject* at = this;
    while (at->parent && at->parent->IsSelected())
        at = at->parent;
    return at;
}

// A leaf counts as 1, an object with a child and a grandchild as 3.
unsigned C3DObject::GetTreeDepth() const {
    unsigned deepest = 0;
    ForEachChild([&deepest](C3DObject* child) { deepest = std::max(deepest, child->GetTreeDepth()); });
    return 1 + deepest;
}

int C3DObject::IndexOfChild(const C3DObject* object) const {
    return children ? children->IndexOf(object) : -1;
}

// Searches below each child before the direct children, so a deeper match wins over a direct child
// of the same name. The object itself is not tested. The walk cannot stop early, so a set result
// turns the remaining visits into no-ops.
C3DObject* C3DObject::FindChild(const char* name, bool byExportName) {
    if (!children || children->IsEmpty())
        return nullptr;
    C3DObject* found = nullptr;
    ForEachChild([&](C3DObject* child) {
        if (!found)
            found = child->FindChild(name, byExportName);
    });
    if (found)
        return found;
    const KTPosition pos = children->FindByName(name, byExportName);
    return pos ? static_cast<C3DObject*>(children->GetAt(pos)) : nullptr;
}

bool C3DObject::ContainsGeometry(bool selectedOnly) const {
    // With selectedOnly a mesh counts only if it or one of its ancestors is selected; a mesh
    // failing that still has its children searched.
    if (!(selectedOnly && !IsSelectedOrAncestorSelected()) && IsMesh())
        return true;
    bool found = false;
    ForEachChild([&](C3DObject* child) { found = found || child->ContainsGeometry(selectedOnly); });
    return found;
}

// --- Names and copies

uint32_t C3DObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

// A number is appended even when the base is free: Box gives Box01, then Box02, and after 99 the
// suffix widens to 100. Without a scene above, only direct children are compared, by description
// and by name.
KTString C3DObject::MakeUniqueName(const KTString& base) {
    C3DObject* scene = GetScene();
    if (scene && scene != this)
        return scene->MakeUniqueName(base);
    for (unsigned counter = 1;; ++counter) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%.2u", counter);
        KTString candidate = base;
        candidate += suffix;
        bool taken = false;
        ForEachChild([&](C3DObject* child) {
            taken = taken || std::strcmp(child->GetDescription().GetString(), candidate.GetString()) == 0 ||
                    std::strcmp(child->GetName().GetString(), candidate.GetString()) == 0;
        });
        if (!taken)
            return candidate;
    }
}

bool C3DObject::EnsureDefaultName(bool withChildren) {
    // A subtree of a scene is named through one index of the scene's names.
    C3DObject* top = IsSceneObject(this) ? this : GetScene();
    if (withChildren && top && GetChildCount() > 0) {
        CSceneObjectNameIndex index(top);
        return EnsureDefaultNames(static_cast<CSceneObject*>(top), index);
    }
    bool changed = false;
    // The scene itself is never renamed, only what lies below it.
    if (!IsSceneObject(this)) {
        const KTString name = NameOrDefault(*this);
        if (!name.IsEmpty()) {
            // The object's own name does not count against it.
            C3DObject* scene = GetScene();
            const KTString unique = scene && scene != this && IsSceneObject(scene)
                                        ? static_cast<CSceneObject*>(scene)->MakeUniqueName(name, this)
                                        : MakeUniqueName(name);
            // An unchanged name is not written again and does not count as a change in the result.
            if (std::strcmp(unique.GetString(), GetName().GetString()) != 0) {
                SetDescription(unique);
                SetName(unique);
                changed = true;
            }
        }
    }
    // The child's call stands before the || so that it runs even when changed is already true; the
    // other order would skip the remaining children.
    if (withChildren)
        ForEachChild([&changed](C3DObject* child) { changed = child->EnsureDefaultName(true) || changed; });
    return changed;
}

bool C3DObject::EnsureDefaultNames(CSceneObject* scene, CSceneObjectNameIndex& index) {
    bool changed = false;
    if (!IsSceneObject(this)) {
        const KTString name = NameOrDefault(*this);
        if (!name.IsEmpty()) {
            // Objects are named before their descendants, so on a clash the one met first has the
            // first claim.
            const KTString unique = scene->MakeUniqueName(name, this, index);
            if (std::strcmp(unique.GetString(), GetName().GetString()) != 0) {
                // The rename goes through the index because objects visited later in this walk are
                // checked against it.
                index.Rename(this, unique);
                changed = true;
            }
        }
    }
    ForEachChild([&](C3DObject* child) { changed = child->EnsureDefaultNames(scene, index) || changed; });
    return changed;
}

// Cloning brings no children, so the subtree is duplicated child by child. In a scene every copy
// gets a new name; outside one it keeps the cloned name. The copy still points at the source's
// parent but is in no list until the caller adds it.
C3DObject* C3DObject::Duplicate() {
    KTUndoSuppressor suppress;
    auto* copy = static_cast<C3DObject*>(Clone());
    copy->Regenerate();
    C3DObject* scene = GetScene();
    if (scene) {
        const KTString name = scene->MakeUniqueName(GetDescription());
        copy->SetName(name);
        copy->SetDescription(name);
    }
    // Each child's copy points at the original parent, whose list lacks it. AddChild therefore
    // finds nothing to detach, folds in no transform and simply points the copy at its new parent.
    ForEachChild([copy](C3DObject* child) { copy->AddChild(child->Duplicate()); });
    return copy;
}
