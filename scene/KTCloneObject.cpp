// The clone object: source binding, the mirrored children, animation and bounds through the source, ray
// queries at every place of the array, the array settings and the array group.

#include "scene/KTCloneObject.h"

#include "scene/KTCloneObjectInternal.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "scene/C3DObjectInternal.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectNameIndex.h"
#include "scene/CSpotLightObject.h"

KT_IMPLEMENT_SERIAL(KTCloneObject, C3DObject, KT_VERSIONABLE_SCHEMA | KTCloneObject::kArchiveVersion)

using namespace c3dobject;
using clonewalk::Walk;
using clonewalk::WalkGuard;

namespace {

// Mutes a clone's mirroring of child changes for a scope.
class Mute {
public:
    // A counter instead of a flag lets scopes nest: two nested scopes take it from 0 to 2, and the
    // end of the inner one leaves 1, so the clone stays muted until the outer scope ends too.
    explicit Mute(int& counter) : m_counter(counter) { ++m_counter; }
    ~Mute() { --m_counter; }
    Mute(const Mute&) = delete;
    Mute& operator=(const Mute&) = delete;

private:
    int& m_counter;
};

bool IsCloneObject(const KTObject* object) {
    return object && object->IsKindOf(KT_RUNTIME_CLASS(KTCloneObject));
}

KTCloneObject* AsClone(KTObject* object) {
    return IsCloneObject(object) ? static_cast<KTCloneObject*>(object) : nullptr;
}

// Walks depth first through both kinds of link, from a clone to its source and from an object to
// its children, until it meets the target. The seen set ends the walk on loops and keeps an object
// that can be reached by several paths from being searched twice. An object reaches itself,
// because the target is compared before anything else.
bool ReachesFrom(const C3DObject* from, const C3DObject* target, std::unordered_set<const C3DObject*>& seen) {
    if (!from)
        return false;
    if (from == target)
        return true;
    if (!seen.insert(from).second)
        return false;
    if (IsCloneObject(from) &&
        ReachesFrom(static_cast<const KTCloneObject*>(from)->GetSource(false), target, seen))
        return true;
    bool found = false;
    EachChild(from->GetChildren(),
              [&](C3DObject* child) { found = found || ReachesFrom(child, target, seen); });
    return found;
}

// Codes 702 and 703 belong neither here nor to IsRemoval, so the mirroring ignores them.
bool IsAddition(int listChange) {
    return listChange == 700 || listChange == 701 || listChange == 707;
}

bool IsRemoval(int listChange) {
    return listChange >= 704 && listChange <= 706;
}

// Inserts the child into the parent's list at the index (at the tail when the list is shorter).
void InsertAtIndex(C3DObject* parent, C3DObject* child, int index) {
    // There is no sibling to insert after for the first place, so the child is added and then
    // moved, with the parent standing in for the sibling. If AddChild refuses the child, nothing
    // is moved.
    if (index <= 0) {
        if (parent->AddChild(child))
            child->MoveAfterSibling(parent);
        return;
    }
    C3DObjectList* list = parent->GetChildren();
    // Insertion is after a given position: for index 2 the child goes behind the one at index 1.
    const KTPosition before = list->FindIndex(index - 1);
    if (before)
        parent->InsertChild(child, before);
    else
        parent->AddChild(child);
}

// Placement transforms of the ray queries. Making a transform touches the program-wide undo state, so
// each worker keeps its own, made once under a lock, one per nesting level.
std::mutex g_placementMutex;

// Works as a stack: Acquire hands out the next transform and makes one only when all are in use,
// and Return gives back the latest. A query nested inside another gets the second transform while
// the first is still being read. Acquire and Return must therefore pair in strict reverse order,
// which Placement ensures through its constructor and destructor. The vector holds pointers, so
// its growth does not move a transform that is in use.
class PlacementPool {
public:
    ~PlacementPool() {
        std::lock_guard<std::mutex> lock(g_placementMutex);
        for (CTransform* t : m_transforms)
            t->Release();
    }
    CTransform* Acquire() {
        if (m_inUse == m_transforms.size()) {
            std::lock_guard<std::mutex> lock(g_placementMutex);
            auto* t = new CTransform;
            t->EnableUndo();
            t->AddRef();
            m_transforms.push_back(t);
        }
        return m_transforms[m_inUse++];
    }
    void Return() { --m_inUse; }

private:
    std::vector<CTransform*> m_transforms;
    size_t m_inUse = 0;
};

thread_local PlacementPool t_placements;

class Placement {
public:
    Placement() : m_transform(t_placements.Acquire()) {}
    ~Placement() { t_placements.Return(); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
    // Identity moved by the offset, then carried by the outer transform.
    CTransform* At(const CVector& offset, const CTransform* outer) {
        // The same transform is rewritten on each call, so the result of one At is valid only
        // until the next At on this Placement.
        m_transform->SetMatrixTranslation(offset);
        if (outer)
            m_transform->MultiplyBy(*outer);
        return m_transform;
    }

private:
    CTransform* m_transform;
};

const char* PlaceSuffix(KTCloneObject::ArrayPlace place) {
    switch (place) {
    case KTCloneObject::placeX:
        return "_x_";
    case KTCloneObject::placeY:
        return "_y_";
    default:
        return "_z_";
    }
}

// Negative counts become 0, which means no copies along that axis; larger counts are cut to
// kMaxArrayCount.
int32_t ClampCount(int32_t count) {
    return std::clamp(count, int32_t(0), KTCloneObject::kMaxArrayCount);
}

} // namespace

// --- Construction

KTCloneObject::KTCloneObject() {
    KTUndoSuppressor suppress;
    arraySettings = std::make_unique<KTCloneArraySettings>();
    SetObjectFlagBits(kUserObject);
    ReplaceSurfaceArray(nullptr);
}

KTCloneObject::KTCloneObject(const KTCloneObject& other) : C3DObject(other) {
    KTUndoSuppressor suppress;
    arraySettings = std::make_unique<KTCloneArraySettings>();
    SetObjectFlagBits(kUserObject);
    ReplaceSurfaceArray(nullptr);
    // The source has to be bound first, since UseSourceTransform does nothing without one. The key
    // is copied as it is, so both clones look up the same entry when sources are resolved.
    SetSource(other.source, other.GetOwnScene());
    sourceKey = other.sourceKey;
    if (other.sharesSourceTransform)
        UseSourceTransform(true);
}

KTCloneObject& KTCloneObject::operator=(const KTCloneObject& other) {
    if (this == &other)
        return *this;
    C3DObject::operator=(other);
    // A clone cannot show itself, so when the other clone shows this one, the present binding is
    // left as it is.
    if (other.source != this) {
        SetSource(other.source, other.GetOwnScene());
        sourceKey = other.sourceKey;
        if (other.sharesSourceTransform)
            UseSourceTransform(true);
        else
            sharesSourceTransform = 0;
    }
    return *this;
}

KTCloneObject::~KTCloneObject() {
    KTUndoSuppressor suppress;
    // Raised for good, so the removals below are not mirrored into the source.
    ++muted;
    // The clone's children go without touching the source's.
    C3DObject::RemoveAllChildren(false);
    // The array belongs to the source, so it is let go here before the base destructor runs.
    ReplaceSurfaceArray(nullptr);
    arraySettings.reset();
    DeleteTextureBaker();
    if (source) {
        source->RemoveChangeListener(this);
        C3DObject* old = source;
        // The member is cleared before Release, so that nothing called from there finds the old
        // pointer through this clone.
        source = nullptr;
        old->Release();
    }
    DeleteArrayGroup();
}

CAnimatedObject* KTCloneObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* copy = new KTCloneObject(*this);
    copy->EnableUndo();
    return copy;
}

CSceneObject* KTCloneObject::GetOwnScene() const {
    return static_cast<CSceneObject*>(GetScene());
}

// --- Archive record

void KTCloneObject::CheckLoadedArray(KTCloneArraySettings& settings, KTArchive& ar) {
    // Clamping comes first and repairs single counts quietly; only a total above
    // kMaxArrayPlacements makes the load fail. Each count can be within its own limit while the
    // product of all three is too large.
    settings.countX = ClampCount(settings.countX);
    settings.countY = ClampCount(settings.countY);
    settings.countZ = ClampCount(settings.countZ);
    if (CountArrayPlaces(settings) > kMaxArrayPlacements)
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
}

// The source is not written, only its key and whether its transform is shared; ResolveCloneSources
// binds the source again after loading. The order of reads must match the order of writes field by
// field.
void KTCloneObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        C3DObject::Serialize(ar);
        ar.WriteString(sourceKey);
        ar.WriteDWord(uint32_t(sharesSourceTransform));
        // Stores this clone's own settings, not those GetArraySettings would find further down the
        // chain of sources. Default values stand in when there are none, so the record keeps its
        // length.
        const KTCloneArraySettings none;
        const KTCloneArraySettings& settings = arraySettings ? *arraySettings : none;
        ar.WriteDWord(uint32_t(settings.countX));
        ar.WriteDWord(uint32_t(settings.countY));
        ar.WriteDWord(uint32_t(settings.countZ));
        ar.WriteDouble(settings.spacingX);
        ar.WriteDouble(settings.spacingY);
        ar.WriteDouble(settings.spacingZ);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    C3DObject::Serialize(ar);
    // Values are read into locals and taken over only after CheckLoadedArray, so a refused array
    // leaves the clone's own key, sharing flag and settings as they were.
    KTString key;
    ar.ReadString(key);
    const int32_t shares = int32_t(ar.ReadDWord());
    KTCloneArraySettings settings;
    settings.countX = int32_t(ar.ReadDWord());
    settings.countY = int32_t(ar.ReadDWord());
    settings.countZ = int32_t(ar.ReadDWord());
    // Version 1 has one more word between the counts and the spacings. It must be consumed, or the
    // first spacing would be read from the wrong place.
    if (version == 1)
        ar.ReadDWord(); // not used
    settings.spacingX = ar.ReadDouble();
    settings.spacingY = ar.ReadDouble();
    settings.spacingZ = ar.ReadDouble();
    CheckLoadedArray(settings, ar);
    sourceKey = key;
    sharesSourceTransform = shares ? 1 : 0;
    arraySettings = std::make_unique<KTCloneArraySettings>(settings);
}

// --- Undo

bool KTCloneObject::ApplyCloneRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeArrayCountX:
        SetArrayCountX(int(record->GetUInt()));
        return true;
    case changeArrayCountY:
        SetArrayCountY(int(record->GetUInt()));
        return true;
    case changeArrayCountZ:
        SetArrayCountZ(int(record->GetUInt()));
        return true;
    case changeArraySpacingX:
        SetArraySpacingX(record->GetDouble());
        return true;
    case changeArraySpacingY:
        SetArraySpacingY(record->GetDouble());
        return true;
    case changeArraySpacingZ:
        SetArraySpacingZ(record->GetDouble());
        return true;
    default:
        return false;
    }
}

void KTCloneObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyCloneRecord(record))
        C3DObject::ApplyUndo(record);
}

void KTCloneObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyCloneRecord(record))
        C3DObject::ApplyRedo(record);
}

// --- Source binding

bool KTCloneObject::Reaches(const C3DObject* from, const C3DObject* target) {
    // A null start reaches nothing, and an object reaches itself.
    std::unordered_set<const C3DObject*> seen;
    return ReachesFrom(from, target, seen);
}

// Binds the clone to a new source, or unbinds it for null. An object that leads back to this clone
// through sources or children is refused with false before anything is changed, as drawing or
// searching such a loop would have no end. A true result after null means only that the clone is
// now empty.
bool KTCloneObject::SetSource(C3DObject* object, CSceneObject*) {
    if (object && Reaches(object, this))
        return false;
    // The bake belongs to the mesh shown so far.
    if (object != source)
        DeleteTextureBaker();
    // With a source the surface array is the source's and must not be emptied, only replaced
    // further down. Without one the array is the clone's own and its surfaces can go.
    if (source) {
        source->RemoveChangeListener(this);
        C3DObject* old = source;
        source = nullptr;
        old->Release();
    } else if (GetSurfaces()) {
        EmptySurfaceArray(GetSurfaces());
    }
    if (!object) {
        ReplaceSurfaceArray(nullptr);
        return true;
    }
    source = object;
    source->AddRef();
    // Takes over the state of the source. SetTime and the mode setters are overridden here and
    // pass the value on to the source, which is already set, so it gets back the values it has.
    SetIsGroup(object->IsGroup());
    SetTime(object->GetTime());
    if (object->IsAnimateMode())
        SetAnimateMode();
    else
        ClearAnimateMode();
    if (object->IsMarked())
        SetMarked();
    else
        ClearMarked();
    MovePosition(object->GetPosition());
    ReplaceSurfaceArray(object->GetSurfaces());
    // Listening starts last, so changes the calls above cause in the source do not reach OnChange
    // through this registration.
    source->AddChangeListener(this);
    return true;
}

// For a clone of a clone of a mesh, the plain call gives the inner clone and follow gives the
// mesh. Following yields null when the chain ends in an unbound clone or runs in a circle.
C3DObject* KTCloneObject::GetSource(bool follow) const {
    if (!follow)
        return source;
    std::unordered_set<const C3DObject*> seen{this};
    C3DObject* at = source;
    while (KTCloneObject* clone = AsClone(at)) {
        if (!seen.insert(clone).second)
            return nullptr;
        at = clone->source;
    }
    return at;
}

// Sharing passes the source's own transform object to ReplaceTransform, while ending it passes a
// new one filled with the source's current values, so the clone stays where it is. Without a
// source the call has no effect, and the flag keeps its value.
void KTCloneObject::UseSourceTransform(bool share) {
    if (!source)
        return;
    if (share) {
        ReplaceTransform(source->GetTransform());
        sharesSourceTransform = 1;
        return;
    }
    auto* own = new CTransform;
    own->EnableUndo();
    own->Assign(*source->GetTransform());
    ReplaceTransform(own);
    sharesSourceTransform = 0;
}

// Writes to the object at the end of the chain, passing over clones in between. The three xaml
// fields are carried over by separate assignments after SetTransform.
void KTCloneObject::CopyTransformToSource() {
    C3DObject* innermost = GetSource(true);
    if (!innermost)
        return;
    CTransform* own = GetTransform();
    innermost->SetTransform(*own);
    CTransform* target = innermost->GetTransform();
    target->xamlName = own->xamlName;
    target->xamlKey = own->xamlKey;
    target->xamlIndex = own->xamlIndex;
}

void KTCloneObject::CopyTransformFromSource() {
    if (C3DObject* innermost = GetSource(true))
        SetTransform(*innermost->GetTransform());
}

// --- Making clones

C3DObject* KTCloneObject::MakeClone(C3DObject* object, CSceneObject* scene) {
    C3DObject* result = MakeCloneTree(object, scene);
    KTCloneObject* clone = AsClone(result);
    if (clone && scene && clone->source)
        clone->SetSourceKey(scene->RegisterCloneSource(clone->source));
    return result;
}

// True when the parent is a clone whose source has this clone's source at the same child index,
// for example both at index 2. ResolveCloneSources uses the same rule for clones without a key, so
// the two must stay in agreement.
bool KTCloneObject::FindsSourceByPosition() const {
    const KTCloneObject* parentClone = AsClone(GetParent());
    if (!parentClone || !parentClone->source || !source)
        return false;
    const int index = GetParent()->IndexOfChild(const_cast<KTCloneObject*>(this));
    return index >= 0 && parentClone->source->GetChildAt(index) == source;
}

// Covers clones whose place no longer leads to their source, for instance after siblings were
// reordered. Clones that have a key keep it, and the walk goes on below every object.
void KTCloneObject::RegisterUnkeyedSources(C3DObject* root, CSceneObject* scene) {
    if (!root || !scene)
        return;
    if (KTCloneObject* clone = AsClone(root);
        clone && clone->source && clone->sourceKey.IsEmpty() && !clone->FindsSourceByPosition())
        clone->SetSourceKey(scene->RegisterCloneSource(clone->source));
    EachChild(root->GetChildren(), [scene](C3DObject* child) { RegisterUnkeyedSources(child, scene); });
}

C3DObject* KTCloneObject::MakeCloneTree(C3DObject* object, CSceneObject* scene) {
    if (!object)
        return nullptr;
    C3DObject* result = nullptr;
    if (object->IsKindOf(KT_RUNTIME_CLASS(CLightObject))) {
        auto* light = static_cast<CLightObject*>(object->Clone());
        if (object->GetTransform()->transformFlags & 1u)
            light->GetTransform()->RelabelRotationList();
        light->SetObjectFlagBits(kUserObject | kHasContent);
        light->SetLightFlags(light->GetLightFlags() | CLightObject::kSceneLight);
        light->SetOn(true);
        // The scene's light list changes here: the copy is entered and the original taken out, so
        // the copy is listed in its place. Cameras are treated the same way below.
        if (scene) {
            scene->AddToLightList(light);
            C3DObjectList* lights = scene->GetLightList();
            if (const KTPosition pos = lights->Find(object))
                lights->RemoveAt(pos);
        }
        light->SetParent(nullptr);
        light->SetTransform(*object->GetTransform());
        result = light;
    } else if (object->IsKindOf(KT_RUNTIME_CLASS(CCameraObject))) {
        auto* camera = static_cast<CCameraObject*>(object->Clone());
        if (object->GetTransform()->transformFlags & 1u)
            camera->GetTransform()->RelabelRotationList();
        camera->SetObjectFlagBits(kUserObject | kHasContent);
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kUserCamera);
        if (scene) {
            scene->AddToCameraList(camera);
            C3DObjectList* cameras = scene->GetCameraList();
            if (const KTPosition pos = cameras->Find(object))
                cameras->RemoveAt(pos);
        }
        camera->SetParent(nullptr);
        camera->SetTransform(*object->GetTransform());
        result = camera;
    } else {
        // Composite objects get the composite clone of the geometry library when it is there.
        const KTRuntimeClass* compositeClone =
            IsCompositeObject(object) ? FindRuntimeClass("KTCompositeCloneObject") : nullptr;
        KTObject* made = compositeClone ? compositeClone->CreateObject() : nullptr;
        KTCloneObject* clone = AsClone(made);
        // Covers three cases: the object is no composite, the class is not registered, or what it
        // created is not a clone.
        if (!clone) {
            delete made;
            clone = new KTCloneObject;
        }
        clone->EnableUndo();
        if (clone->SetSource(object, scene))
            clone->UseSourceTransform(true);
        result = clone;
    }
    result->EnableUndo();
    result->SetDescription(object->GetDescription());
    result->SetName(object->GetDescription());
    KTCloneObject* resultClone = AsClone(result);
    EachChild(object->GetChildren(), [&](C3DObject* child) {
        C3DObject* made = MakeCloneTree(child, scene);
        if (!made)
            return;
        // AddChild on a clone would otherwise reach OnChange, which takes the new child for one
        // added from outside and tries to move it into the source. Copied lights and cameras do no
        // mirroring and need no mute.
        if (resultClone) {
            Mute mute(resultClone->muted);
            result->AddChild(made);
        } else {
            result->AddChild(made);
        }
    });
    return result;
}

void KTCloneObject::MakeNamesUnique(C3DObject* object, CSceneObject* scene) {
    if (!object || !scene)
        return;
    // One index serves the whole walk, so the scene's names need not be gathered again for each
    // object.
    CSceneObjectNameIndex index(scene);
    MakeNamesUnique(object, scene, index);
}

void KTCloneObject::MakeNamesUnique(C3DObject* object, CSceneObject* scene, CSceneObjectNameIndex& index) {
    KTCloneObject* clone = AsClone(object);
    // A clone's name starts from its source's description, so repeated cloning does not pile up
    // suffixes from earlier clones. Rename keeps the index current, which lets the children see
    // the names just given.
    const KTString base = clone && clone->source ? clone->source->GetDescription() : object->GetDescription();
    index.Rename(object, scene->MakeUniqueName(base, object, index));
    EachChild(object->GetChildren(),
              [scene, &index](C3DObject* child) { MakeNamesUnique(child, scene, index); });
}

// Searches depth first, the root included, and returns the first match. Only the direct source is
// compared, so a clone of a clone of the object does not count. A null object would match an
// unbound clone, and MirrorSourceChange rules that out before calling.
KTCloneObject* KTCloneObject::FindCloneOf(C3DObject* root, const C3DObject* of) {
    if (!root)
        return nullptr;
    if (KTCloneObject* clone = AsClone(root); clone && clone->source == of)
        return clone;
    KTCloneObject* found = nullptr;
    EachChild(root->GetChildren(), [&](C3DObject* child) {
        if (!found)
            found = FindCloneOf(child, of);
    });
    return found;
}

// --- Resolving sources after loading

void KTCloneObject::ResolveCloneSources(C3DObject* scene) {
    // Candidates are resolved from here as well as by the walk over the children, so the guard
    // stops a clone that is reached again while its own resolving is still going on.
    WalkGuard guard(this, Walk::resolve);
    if (!guard.Entered())
        return;
    C3DObject* candidate = nullptr;
    auto* sceneObject = IsSceneObject(scene) ? static_cast<CSceneObject*>(scene) : nullptr;
    // A key has priority over the position: if it is set but not found, the clone stays unbound
    // and the index is not tried.
    if (!sourceKey.IsEmpty()) {
        KTUndoObject* value = nullptr;
        if (sceneObject && sceneObject->GetCloneSources()->Lookup(sourceKey, value) && value &&
            value->IsKindOf(KT_RUNTIME_CLASS(C3DObject)))
            candidate = static_cast<C3DObject*>(value);
    } else if (KTCloneObject* parentClone = AsClone(GetParent())) {
        if (C3DObject* parentSource = parentClone->source) {
            const int index = GetParent()->IndexOfChild(this);
            candidate = index >= 0 ? parentSource->GetChildAt(index) : nullptr;
        }
    }
    if (candidate) {
        // The candidate goes first because it may be a clone itself. SetSource copies its surfaces
        // and modes and UseSourceTransform takes its transform, and these are in place only once
        // the candidate has its own source.
        candidate->ResolveCloneSources(scene);
        bool bound = source != nullptr;
        if (!bound)
            bound = SetSource(candidate, sceneObject) && source;
        // The flag was loaded without a transform to go with it, so sharing is set up again here,
        // even for a source that was already bound.
        if (bound && sharesSourceTransform)
            UseSourceTransform(true);
    }
    C3DObject::ResolveCloneSources(scene);
}

// --- Keeping the children in step

void KTCloneObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    C3DObject::OnChange(sender, changeCode, data);
    if (!source || muted > 0 || UndoManager::IsUndoing() || UndoManager::IsRedoing())
        return;
    // Stays in force while the change is mirrored, so the edits made on this clone's list do not
    // come back as new changes.
    Mute mute(muted);
    if (changeCode == changeChildren && sender == source && data) {
        const auto* change = static_cast<const C3DChildChange*>(data);
        MirrorSourceChange(change->object, change->listChange);
        return;
    }
    if (sender == GetChildren() && data) {
        auto* element = static_cast<KTUndoObject*>(data);
        if (element->IsKindOf(KT_RUNTIME_CLASS(C3DObject)))
            MirrorOwnChange(static_cast<C3DObject*>(element), changeCode);
    }
}

// Repeats an added or removed source child in this clone. The new clone goes to the index the
// child has in the source, and that match is what lets it find its source by position without a
// key.
void KTCloneObject::MirrorSourceChange(C3DObject* child, int listChange) {
    if (!child)
        return;
    CSceneObject* scene = GetOwnScene();
    if (IsAddition(listChange)) {
        // A child that shows this clone cannot be shown again inside it.
        if (Reaches(child, this))
            return;
        C3DObject* made = MakeCloneTree(child, scene);
        if (!made)
            return;
        Hold hold(made);
        InsertAtIndex(this, made, source->IndexOfChild(child));
        MakeNamesUnique(made, scene);
    } else if (IsRemoval(listChange)) {
        // The whole tree below the clone is searched, and the clone is removed from the parent it
        // has now, which need not be this object.
        if (KTCloneObject* shown = FindCloneOf(this, child))
            if (C3DObject* parent = shown->GetParent())
                parent->RemoveChild(shown, 1);
    }
}

// An object added to the clone is swapped for a clone of it and moves into the source itself. With
// the object at index 2, its clone is inserted at 2, the object slips to 3 and is taken out, and
// then it enters the source at 2.
void KTCloneObject::MirrorOwnChange(C3DObject* child, int listChange) {
    if (IsAddition(listChange)) {
        if (!GetChildren()->Find(child) || Reaches(child, this))
            return;
        CSceneObject* scene = GetOwnScene();
        const int index = IndexOfChild(child);
        // Between leaving this list and entering the source's the child is in neither, and this
        // hold spans that gap.
        Hold keep(child);
        C3DObject* made = MakeCloneTree(child, scene);
        if (!made)
            return;
        Hold hold(made);
        InsertAtIndex(this, made, index);
        MakeNamesUnique(made, scene);
        RemoveChild(child, 0);
        // For a light or camera the copy stays here alone and the source gets no new child.
        if (IsCloneObject(made) && !Reaches(child, this)) {
            child->SetParent(nullptr);
            InsertAtIndex(source, child, index);
        }
    } else if (IsRemoval(listChange)) {
        // Removing a shown child removes the original from whatever parent it has, so it
        // disappears from the source too.
        if (KTCloneObject* clone = AsClone(child))
            if (C3DObject* shown = clone->source)
                if (C3DObject* parent = shown->GetParent())
                    parent->RemoveChild(shown, 1);
    }
}

int KTCloneObject::RemoveAllChildren(bool record) {
    // Without the mute each removal would also take the original out of the source.
    Mute mute(muted);
    C3DObject::RemoveAllChildren(record);
    return 1;
}

// --- Animation through the source

void KTCloneObject::ClearAnimateMode() {
    C3DObject::ClearAnimateMode();
    WalkGuard guard(this, Walk::modes);
    if (source && guard.Entered())
        source->ClearAnimateMode();
}

void KTCloneObject::SetAnimateMode() {
    C3DObject::SetAnimateMode();
    WalkGuard guard(this, Walk::modes);
    if (source && guard.Entered())
        source->SetAnimateMode();
}

void KTCloneObject::ClearMarked() {
    C3DObject::ClearMarked();
    WalkGuard guard(this, Walk::modes);
    if (source && guard.Entered())
        source->ClearMarked();
}

void KTCloneObject::SetMarked() {
    C3DObject::SetMarked();
    WalkGuard guard(this, Walk::modes);
    if (source && guard.Entered())
        source->SetMarked();
}

// The clone's own flag answers first; otherwise it counts as animating when its source does. The
// queries use Walk::animation and the setters Walk::modes, so the two kinds of walk are guarded
// apart.
bool KTCloneObject::IsAnimateMode() const {
    if (GetFlags() & kAnimateMode)
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsAnimateMode();
}

bool KTCloneObject::IsMarked() const {
    if (GetFlags() & kMarked)
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsMarked();
}

bool KTCloneObject::IsChangeBeginning() const {
    if (C3DObject::IsChangeBeginning())
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsChangeBeginning();
}

bool KTCloneObject::IsChangeEnding() const {
    if (C3DObject::IsChangeEnding())
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsChangeEnding();
}

bool KTCloneObject::IsUnchanged() const {
    if (C3DObject::IsUnchanged())
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsUnchanged();
}

bool KTCloneObject::IsChanged() const {
    if (C3DObject::IsChanged())
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->IsChanged();
}

// Of the source only the morph groups of its mesh add lists here. AsMesh is not a plain query: it
// also writes the clone's names into the source.
void KTCloneObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    C3DObject::CollectKeyFrameLists(lists);
    CMeshObject* mesh = AsMesh();
    if (!mesh || !mesh->GetMorphGroups())
        return;
    KTMeshMorphGroupList* groups = mesh->GetMorphGroups();
    for (KTPosition pos = groups->GetHeadPosition(); pos;) {
        if (auto* group = static_cast<KTMeshMorphGroup*>(groups->GetNext(pos)))
            group->CollectKeyFrameLists(lists);
    }
}

double KTCloneObject::GetAnimationEndTime() const {
    // The later end wins: a clone ending at 4 with a source ending at 7 gives 7.
    double end = C3DObject::GetAnimationEndTime();
    WalkGuard guard(this, Walk::animation);
    if (source && guard.Entered())
        end = std::max(end, source->GetAnimationEndTime());
    return end;
}

bool KTCloneObject::HasAnimation() const {
    if (C3DObject::HasAnimation())
        return true;
    WalkGuard guard(this, Walk::animation);
    return source && guard.Entered() && source->HasAnimation();
}

// The source is moved to the same time, so clones that share a source cannot hold it at different
// times: the last call decides.
void KTCloneObject::SetTime(double t) {
    C3DObject::SetTime(t);
    WalkGuard guard(this, Walk::time);
    if (source && guard.Entered())
        source->SetTime(t);
}

void KTCloneObject::UpdateChangeState(double t, uint32_t word) {
    C3DObject::UpdateChangeState(t, word);
    WalkGuard guard(this, Walk::time);
    if (source && guard.Entered())
        source->UpdateChangeState(t, word);
}

bool KTCloneObject::BeginModelerEdit(KTModeler* modeler) {
    const bool counted = C3DObject::BeginModelerEdit(modeler);
    WalkGuard guard(this, Walk::modeler);
    if (!source || !guard.Entered())
        return counted;
    // The source's call stands first in the expression. With the operands swapped, a true result
    // from the base class would skip it, while EndModelerEdit would still end the edit on the
    // source.
    return source->BeginModelerEdit(modeler) || counted;
}

void KTCloneObject::EndModelerEdit() {
    C3DObject::EndModelerEdit();
    WalkGuard guard(this, Walk::modeler);
    if (source && guard.Entered())
        source->EndModelerEdit();
}

// Picking works on the source alone, unlike the begin and end calls, which also involve the base
// class. Without a source the result is 0.
int KTCloneObject::ModelerPick(const KTHitStruct& hit, bool set, bool commit, uint32_t bits) {
    WalkGuard guard(this, Walk::modeler);
    return source && guard.Entered() ? source->ModelerPick(hit, set, commit, bits) : 0;
}

void KTCloneObject::ModelerMarkSelection() {
    WalkGuard guard(this, Walk::modeler);
    if (source && guard.Entered())
        source->ModelerMarkSelection();
}

void KTCloneObject::ModelerRefresh() {
    WalkGuard guard(this, Walk::modeler);
    if (source && guard.Entered())
        source->ModelerRefresh();
}

bool KTCloneObject::ModelerCollectSelectionChanges() {
    WalkGuard guard(this, Walk::modeler);
    return source && guard.Entered() && source->ModelerCollectSelectionChanges();
}

void KTCloneObject::ModelerSetSelectedMark(bool on) {
    WalkGuard guard(this, Walk::modeler);
    if (source && guard.Entered())
        source->ModelerSetSelectedMark(on);
}

// --- Geometry questions passed on

CMeshObject* KTCloneObject::AsMesh() {
    WalkGuard guard(this, Walk::mesh);
    if (!source || !guard.Entered())
        return nullptr;
    source->SetDescription(GetDescription());
    source->SetName(GetName());
    source->SetIdentifierName(GetIdentifierName());
    return source->AsMesh();
}

// The clone's surfaces are the source's own array and its children mirror the source's, so both are
// counted through the clone; the source adds only its geometry.
void KTCloneObject::CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const {
    C3DObject::CountSurfaces(counter, withChildren);
    WalkGuard guard(this, Walk::mesh);
    if (!source || !guard.Entered())
        return;
    C3DSurfaceCounter shown;
    // Collected in a separate counter, so that only the three geometry totals are taken over and
    // the surfaces are not counted twice.
    source->CountSurfaces(shown, false);
    counter.triangles += shown.triangles;
    counter.edges += shown.edges;
    counter.vertices += shown.vertices;
}

int KTCloneObject::IsClone() const {
    return 1;
}

int KTCloneObject::IsMesh() const {
    WalkGuard guard(this, Walk::mesh);
    return source && guard.Entered() ? source->IsMesh() : 0;
}

int KTCloneObject::GetFaceSurfaceIndex(int face) const {
    WalkGuard guard(this, Walk::mesh);
    // Without a source the face number is returned unchanged.
    return source && guard.Entered() ? source->GetFaceSurfaceIndex(face) : face;
}

void KTCloneObject::RelinkMaterialsToScene() {
    WalkGuard guard(this, Walk::materials);
    if (!source || !guard.Entered())
        return;
    // The source is given the clone's parent for the length of the call, so the relinking sees the
    // clone's place in the tree, and gets its own parent back afterwards. Only the parent pointer
    // is changed; no child list is touched.
    C3DObject* oldParent = source->GetParent();
    source->SetParent(GetParent());
    source->RelinkMaterialsToScene();
    source->SetParent(oldParent);
}

// --- Bounds

void KTCloneObject::BuildBoundsTree() {
    WalkGuard guard(this, Walk::tree);
    if (source && guard.Entered())
        source->BuildBoundsTree();
}

CBoundingBoxTree* KTCloneObject::GetBoundsTree() const {
    // The source's tree is preferred; the base class answers when there is no source or it has no
    // tree.
    WalkGuard guard(this, Walk::tree);
    if (source && guard.Entered())
        if (CBoundingBoxTree* tree = source->GetBoundsTree())
            return tree;
    return C3DObject::GetBoundsTree();
}

// Starts from the children, adds the box of the innermost source stretched over the array, and
// leaves two results: the local record and the bounds moved by the clone's transform. The source
// contributes its local bounds, as the clone's transform takes the place of the source's.
int KTCloneObject::UpdateBounds() {
    KTObjectBounds& own = GetBounds();
    own.SetEmpty();
    UnionChildrenSpheres();
    WalkGuard guard(this, Walk::bounds);
    if (guard.Entered()) {
        C3DObject* innermost = GetSource(true);
        if (innermost && innermost->UpdateBounds()) {
            const KTObjectBounds shown = innermost->GetLocalBounds();
            if (shown.IsValid()) {
                CVector low = shown.box.GetMin();
                CVector high = shown.box.GetMax();
                if (const KTCloneArraySettings* settings = GetArraySettings()) {
                    const double reach[3] = {settings->countX * settings->spacingX,
                                             settings->countY * settings->spacingY,
                                             settings->countZ * settings->spacingZ};
                    double* lows[3] = {&low.x, &low.y, &low.z};
                    double* highs[3] = {&high.x, &high.y, &high.z};
                    for (int axis = 0; axis < 3; ++axis) {
                        // Only the side the copies extend to grows. A box from 0 to 1 with three
                        // copies at spacing -2 has a reach of -6 and becomes -6 to 1; with spacing
                        // 2 it becomes 0 to 7. A reach of 0 changes nothing.
                        if (reach[axis] > 0.0)
                            *highs[axis] += reach[axis];
                        else
                            *lows[axis] += reach[axis];
                    }
                }
                // The sphere takes in the copies as well as the clone's own place.
                KTObjectBounds grid;
                grid.SetFromMinMax(low, high);
                own.ExtendBy(low, high, grid.sphere);
            }
        }
    }
    // Copied before the transform is applied, because own refers to the object's bounds and is
    // changed in place by the next step.
    GetLocalBoundsRecord() = own;
    if (own.IsValid())
        own.ApplyTransform(*GetTransform());
    return 1;
}

int KTCloneObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                         const C3DObject* excluded) {
    KTObjectBounds collected;
    collected.SetEmpty();
    GetChildrenBounds(collected, option, withLights, withCameras, excluded);
    // The children are collected in every case, but the clone's own shape only for option 0 or
    // when it or an ancestor is selected.
    if (option == 0 || IsSelectedOrAncestorSelected()) {
        UpdateBounds();
        const KTObjectBounds local = GetLocalBounds();
        if (local.IsValid())
            collected.ExtendBy(local.box.GetMin(), local.box.GetMax(), local.sphere);
    }
    if (collected.IsValid()) {
        // Everything collected is still in local coordinates, so a single transform at the end
        // covers children and shape together.
        collected.ApplyTransform(*GetTransform());
        out.ExtendBy(collected.box.GetMin(), collected.box.GetMax(), collected.sphere);
    }
    return 1;
}

// --- Rays

template <class Op> bool KTCloneObject::AtArrayPlaces(CTransform* transform, Op op) const {
    const KTCloneArraySettings* settings = GetArraySettings();
    if (!settings || (settings->countX <= 0 && settings->countY <= 0 && settings->countZ <= 0) ||
        settings->countX < 0)
        return false;
    const KTCloneArraySettings s = *settings;
    Placement placement;
    bool hit = false;
    ForEachArrayPlace(s, [&](ArrayPlace place, int i, int j, int k) {
        // The visitor cannot end the loops, so after the first success the remaining visits do
        // nothing.
        if (hit)
            return;
        const double spacing = place == placeX ? s.spacingX : place == placeY ? s.spacingY : s.spacingZ;
        // With no spacing along its axis a copy lies exactly on the place before it, which has
        // been tested already.
        if (spacing == 0.0)
            return;
        const CVector offset(i * s.spacingX, j * s.spacingY, k * s.spacingZ);
        hit = op(placement.At(offset, transform));
    });
    return hit;
}

bool KTCloneObject::IntersectRay(CTraceState* hits, CTransform* transform) {
    WalkGuard guard(this, Walk::rays);
    if (!source || !guard.Entered())
        return false;
    // The clone's own place is tried first, and the copies only if it gives no hit. The guard
    // stays entered during those tries, all of which belong to one walk.
    if (source->IntersectRay(hits, transform))
        return true;
    return AtArrayPlaces(transform, [&](CTransform* at) { return source->IntersectRay(hits, at); });
}

bool KTCloneObject::IntersectRayChildren(CTraceState* hits, CTransform* transform) {
    WalkGuard guard(this, Walk::rays);
    if (!source || !guard.Entered())
        return false;
    if (source->IntersectRayChildren(hits, transform))
        return true;
    return AtArrayPlaces(transform, [&](CTransform* at) { return source->IntersectRayChildren(hits, at); });
}

int KTCloneObject::ComputeHitSurface(CTraceState* hits, CTransform* transform) {
    WalkGuard guard(this, Walk::rays);
    if (!source || !guard.Entered())
        return 0;
    // Goes through the places in the same order as IntersectRay and stops at the first that gives
    // a result.
    if (source->ComputeHitSurface(hits, transform))
        return 1;
    return AtArrayPlaces(transform, [&](CTransform* at) { return source->ComputeHitSurface(hits, at) != 0; })
               ? 1
               : 0;
}

// --- Array settings

KTCloneArraySettings* KTCloneObject::GetArraySettings() const {
    std::unordered_set<const C3DObject*> seen{this};
    const KTCloneObject* innermost = this;
    while (KTCloneObject* next = AsClone(innermost->source)) {
        if (!seen.insert(next).second)
            break;
        innermost = next;
    }
    return innermost->arraySettings.get();
}

// Walks the same chain as GetArraySettings and must end at the same clone. That clone takes
// ownership of the pointer and deletes the settings it had, so pointers obtained earlier are no
// longer valid.
void KTCloneObject::SetArraySettings(KTCloneArraySettings* settings) {
    std::unordered_set<const C3DObject*> seen{this};
    KTCloneObject* innermost = this;
    while (KTCloneObject* next = AsClone(innermost->source)) {
        if (!seen.insert(next).second)
            break;
        innermost = next;
    }
    innermost->arraySettings.reset(settings);
}

// The clone's own place counts along each axis: counts 2, 1 and 0 give 3 * 2 * 1 = 6 places, five
// of them copies. The product is formed in 64 bits so that large counts do not overflow it.
int64_t KTCloneObject::CountArrayPlaces(const KTCloneArraySettings& s) {
    return int64_t(std::max(s.countX, 0) + 1) * int64_t(std::max(s.countY, 0) + 1) *
           int64_t(std::max(s.countZ, 0) + 1);
}

KTString KTCloneObject::GetArrayTooLargeText() {
    KTString format;
    format.LoadString(kArrayTooLargeId);
    KTString text;
    text.Format(format.GetString(), int(kMaxArrayPlacements));
    return text;
}

// Tries the clamped count on a copy of the settings and returns false, with the count unchanged,
// when the array would have too many places. Counts 3, 2, 0 with the last raised to 1 would mean 4
// * 3 * 2 = 24. The code must belong to the axis, as ApplyCloneRecord picks the setter by it.
bool KTCloneObject::SetArrayCount(int axis, int count, int code) {
    KTCloneArraySettings* settings = GetArraySettings();
    if (!settings) {
        SetArraySettings(new KTCloneArraySettings);
        settings = GetArraySettings();
    }
    int32_t* counts[3] = {&settings->countX, &settings->countY, &settings->countZ};
    KTCloneArraySettings proposed = *settings;
    int32_t* proposedCounts[3] = {&proposed.countX, &proposed.countY, &proposed.countZ};
    *proposedCounts[axis] = ClampCount(count);
    if (CountArrayPlaces(proposed) > kMaxArrayPlacements)
        return false;
    // The old count is recorded before it is overwritten. Record and notification belong to this
    // clone, even when the settings belong to one further down the chain.
    RecordUInt(uint32_t(*counts[axis]), code, nullptr, true);
    *counts[axis] = *proposedCounts[axis];
    NotifyChange(code, nullptr);
    return true;
}

void KTCloneObject::SetArraySpacing(int axis, double spacing, int code) {
    KTCloneArraySettings* settings = GetArraySettings();
    if (!settings) {
        SetArraySettings(new KTCloneArraySettings);
        settings = GetArraySettings();
    }
    double* spacings[3] = {&settings->spacingX, &settings->spacingY, &settings->spacingZ};
    // Spacing has no limits: a negative value lets the array grow the other way, and 0 puts the
    // copies on top of each other.
    RecordDouble(*spacings[axis], code, nullptr, true);
    *spacings[axis] = spacing;
    NotifyChange(code, nullptr);
}

bool KTCloneObject::SetArrayCountX(int count) {
    return SetArrayCount(0, count, changeArrayCountX);
}

bool KTCloneObject::SetArrayCountY(int count) {
    return SetArrayCount(1, count, changeArrayCountY);
}

bool KTCloneObject::SetArrayCountZ(int count) {
    return SetArrayCount(2, count, changeArrayCountZ);
}

void KTCloneObject::SetArraySpacingX(double spacing) {
    SetArraySpacing(0, spacing, changeArraySpacingX);
}

void KTCloneObject::SetArraySpacingY(double spacing) {
    SetArraySpacing(1, spacing, changeArraySpacingY);
}

void KTCloneObject::SetArraySpacingZ(double spacing) {
    SetArraySpacing(2, spacing, changeArraySpacingZ);
}

// Visits every place except the clone's own, where all indexes are 0. The place names the last
// axis stepped along: counts 2, 1, 0 visit Y(0,1,0), X(1,0,0), Y(1,1,0), X(2,0,0) and Y(2,1,0), in
// that order. With all counts at 0 nothing is visited.
void KTCloneObject::ForEachArrayPlace(const KTCloneArraySettings& s,
                                      const std::function<void(ArrayPlace, int, int, int)>& visit) {
    for (int i = 0; i <= s.countX; ++i) {
        if (i > 0)
            visit(placeX, i, 0, 0);
        for (int j = 0; j <= s.countY; ++j) {
            if (j > 0)
                visit(placeY, i, j, 0);
            for (int k = 1; k <= s.countZ; ++k)
                visit(placeZ, i, j, k);
        }
    }
}

// --- The array group

C3DObject* KTCloneObject::BuildArrayGroup(CSceneObject* scene) {
    // A group built earlier is returned as it is; the array setters here do not rebuild it, so new
    // settings show only after DeleteArrayGroup.
    if (arrayGroup)
        return arrayGroup;
    const KTCloneArraySettings* settings = GetArraySettings();
    if (!settings || (settings->countX == 0 && settings->countY == 0 && settings->countZ == 0))
        return nullptr;
    const KTCloneArraySettings s = *settings;
    auto* group = new C3DObject;
    group->EnableUndo();
    // This reference belongs to arrayGroup and is given up in DeleteArrayGroup; callers get the
    // pointer without one of their own.
    group->AddRef();
    if (scene && scene->IsAnimateMode())
        group->SetAnimateMode();
    else
        group->ClearAnimateMode();
    group->SetIsGroup(true);
    const KTString groupName = GetDescription() + "_ArrayGroup";
    group->SetDescription(groupName);
    group->SetName(groupName);
    // The group carries the clone's transform, so the copies inside need only their offsets from
    // the clone's place.
    group->SetTransform(*GetTransform());
    ForEachArrayPlace(s, [&](ArrayPlace place, int i, int j, int k) {
        C3DObject* copy = MakeCloneTree(source, scene);
        if (!copy)
            return;
        // MakeCloneTree lets the copy share the source's transform. It needs one of its own before
        // the Reset below, which would otherwise move the source.
        if (KTCloneObject* clone = AsClone(copy))
            clone->UseSourceTransform(false);
        copy->GetTransform()->Reset();
        copy->OffsetPathPosition(CVector(i * s.spacingX, j * s.spacingY, k * s.spacingZ));
        group->AddChild(copy);
        // The number counts along the place's own axis only: the copy at (2,1,0) is a Y place and
        // gets the ending _y_1.
        const int index = place == placeX ? i : place == placeY ? j : k;
        KTString name;
        name.Format("%s%i", (GetDescription() + PlaceSuffix(place)).GetString(), index);
        copy->SetDescription(name);
        copy->SetName(name);
    });
    // Asked of the clone, so a source that is animating switches the group on as well, whatever
    // mode the scene gave it above.
    if (IsAnimateMode())
        group->SetAnimateMode();
    group->UpdateBounds();
    arrayGroup = group;
    return arrayGroup;
}

void KTCloneObject::DeleteArrayGroup() {
    if (!arrayGroup)
        return;
    // The group may have been added to a parent, whose list has to let go of it before the clone's
    // reference is released.
    if (C3DObject* parent = arrayGroup->GetParent()) {
        parent->RemoveChild(arrayGroup, 0);
        arrayGroup->SetParent(nullptr);
    }
    C3DObject* group = arrayGroup;
    // Cleared before the release, so the next BuildArrayGroup starts anew.
    arrayGroup = nullptr;
    group->Release();
}
