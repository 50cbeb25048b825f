/*
 * Keeps a mesh that is the boolean combination of up to two member objects and rebuilds it when
 * they change. AddOperand is the full way in: it moves or copies an object, makes it a member and
 * rebuilds, whereas AddMember only maintains the list, names and listeners. Later changes arrive
 * through OnChange, which calls BuildGeometry when an operand's mesh or transform has changed. The
 * kAddingOperand flag ties these together, turning AddChild into AddMember and holding back
 * transform rebuilds while an operand is being taken in. An object that answers as a plain mesh is
 * built and stored as one.
 */
#include "geometry/CBooleanObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/KTBOPPolygonSet.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CNamedObjectList.h"
#include "scene/CTransform.h"

#include <memory>

KT_IMPLEMENT_SERIAL(CBooleanObject, CCompositeObject, KT_VERSIONABLE_SCHEMA | CBooleanObject::kArchiveVersion)

namespace {

// Transform changes that move a member: rotation, path position, position, scale, fourth vector.
constexpr int kFirstTransformChange = 3700;
constexpr int kLastTransformChange = 3704;

KTString MemberName(uint32_t formatId, const KTString& name) {
    KTString format;
    KTString text;
    // Without the string resource the name is used undecorated.
    if (!format.LoadString(formatId))
        return name;
    text.Format(format.GetString(), name.GetString());
    return text;
}

// Removes every occurrence of the prefix when the text begins with it.
KTString StripPrefix(const KTString& text, const KTString& prefix) {
    std::string s = text.GetString();
    const std::string p = prefix.GetString();
    // An empty prefix must stop here, because the loop below would find it at the same place
    // forever.
    if (p.empty() || s.compare(0, p.size(), p) != 0)
        return text;
    // The search resumes where the text was cut, so prefixes that follow one another directly are
    // all removed.
    for (size_t at = s.find(p); at != std::string::npos; at = s.find(p, at))
        s.erase(at, p.size());
    return KTString(s.c_str());
}

} // namespace

CBooleanObject::CBooleanObject(const CBooleanObject& other)
    : CCompositeObject(other), flags(other.flags), operation(other.operation),
      moveObjects(other.moveObjects) {}

// Members may outlive this object, so they and their transforms must stop pointing to it as a
// listener.
CBooleanObject::~CBooleanObject() {
    for (KTPosition pos = members->GetHeadPosition(); pos;)
        Listen(static_cast<C3DObject*>(members->GetNext(pos)), false);
}

// The transform is a separate sender, so a member needs two registrations: one for its mesh
// changes and one for its placement. Each call with true needs a matching call with false before
// the member or this object goes.
void CBooleanObject::Listen(C3DObject* object, bool on) {
    if (!object)
        return;
    if (on) {
        object->AddChangeListener(this);
        object->GetTransform()->AddChangeListener(this);
    } else {
        object->RemoveChangeListener(this);
        object->GetTransform()->RemoveChangeListener(this);
    }
}

CMeshObject* CBooleanObject::GetOperand(int i) const {
    C3DObject* member = GetMemberAt(i);
    return member && member->IsKindOf(KT_RUNTIME_CLASS(CMeshObject)) ? static_cast<CMeshObject*>(member)
                                                                     : nullptr;
}

void CBooleanObject::SetOperation(int32_t value) {
    // The old value must be recorded before it is overwritten. Listeners are told last, when the
    // mesh already matches the new operation.
    RecordInt(operation, changeOperation, nullptr, false);
    operation = value;
    BuildGeometry();
    NotifyChange(changeOperation);
}

// Needs no rebuild: the switch only decides whether later AddOperand calls move or copy a mesh.
void CBooleanObject::SetMoveObjects(bool value) {
    RecordInt(moveObjects, changeMoveObjects, nullptr, false);
    moveObjects = value ? 1 : 0;
    NotifyChange(changeMoveObjects);
}

void CBooleanObject::FreeUndoRecord(KTUndoData* record) {
    // These two records carry a plain integer, so there is nothing to free.
    if (record->GetChangeCode() == changeOperation || record->GetChangeCode() == changeMoveObjects)
        return;
    CCompositeObject::FreeUndoRecord(record);
}

// Goes through the setters, so undo and redo also record the value being replaced, rebuild where
// needed and notify.
void CBooleanObject::ApplyRecord(KTUndoData* record) {
    if (record->GetChangeCode() == changeOperation)
        SetOperation(record->GetInt());
    else
        SetMoveObjects(record->GetInt() != 0);
}

void CBooleanObject::ApplyUndo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code == changeOperation || code == changeMoveObjects)
        ApplyRecord(record);
    else
        CCompositeObject::ApplyUndo(record);
}

void CBooleanObject::ApplyRedo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code == changeOperation || code == changeMoveObjects)
        ApplyRecord(record);
    else
        CCompositeObject::ApplyRedo(record);
}

CAnimatedObject* CBooleanObject::Clone() const {
    return new CBooleanObject(*this);
}

KTPosition CBooleanObject::AddChild(C3DObject* child) {
    // A null result here does not mean failure: the child has been handed to AddMember, whose
    // position belongs to the member list and not to the child list.
    if (flags & kAddingOperand) {
        AddMember(child);
        return nullptr;
    }
    return C3DObject::AddChild(child);
}

uint32_t CBooleanObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

int CBooleanObject::RemoveChild(C3DObject* child, int option) {
    // Members must leave through RemoveMember, which also restores the name and ends the
    // listening.
    if (HasMember(child))
        return RemoveMember(child) ? 1 : 0;
    return CCompositeObject::RemoveChild(child, option);
}

KTPosition CBooleanObject::AddMember(C3DObject* object) {
    if (!object || object->GetParent() == this || !CanAdopt(object))
        return nullptr;
    // This temporary reference keeps the object alive between leaving its old parent and entering
    // the member list.
    object->AddRef();
    if (object->GetParent())
        DetachKeepingPlacement(object->GetParent(), object);
    // The format is chosen before the list changes: an empty list gives the first format,
    // otherwise the second. An object that replaces the second member therefore also gets the
    // second format.
    const KTString name =
        MemberName(members->IsEmpty() ? kFirstMemberNameId : kSecondMemberNameId, object->GetName());
    object->SetDescription(name);
    object->SetName(name);
    object->SetParent(this);
    // Only the tail gives way: with members A and B, adding C leaves A and C. The extra reference
    // keeps the old tail valid until its listeners and parent link are gone.
    if (members->GetCount() >= 2) {
        auto* last = static_cast<C3DObject*>(members->GetTail());
        last->AddRef();
        Listen(last, false);
        members->RemoveTail();
        last->SetParent(nullptr);
        last->Release();
    }
    const KTPosition pos = members->AddTail(object);
    object->SetCompositeMember(true);
    Listen(object, true);
    object->Release();
    return pos;
}

bool CBooleanObject::RemoveMember(C3DObject* object) {
    if (!object)
        return false;
    // The base class may drop the list's reference, and the object is still needed for renaming
    // below.
    object->AddRef();
    if (!CCompositeObject::RemoveMember(object)) {
        object->Release();
        return false;
    }
    KTString description = object->GetDescription();
    // Both formats are tried, so the member loses its decoration whichever place it held.
    description = StripPrefix(description, MemberName(kFirstMemberNameId, KTString("")));
    description = StripPrefix(description, MemberName(kSecondMemberNameId, KTString("")));
    {
        KTUndoForceRecord force;
        C3DObject* scene = object->GetScene();
        // Stripping may bring back a name that is already taken, so a scene, when there is one,
        // makes it unique.
        const KTString unique = scene ? scene->MakeUniqueName(description) : description;
        object->SetDescription(unique);
        object->SetName(unique);
    }
    Listen(object, false);
    // An emptied boolean object takes itself out of its parent. That may release this object, so
    // only the removed member is touched afterwards.
    if (GetParent() && members->IsEmpty())
        GetParent()->RemoveChild(this, 0);
    object->Release();
    return true;
}

void CBooleanObject::AddOperand(C3DObject* object) {
    if (!object)
        return;
    // Must be set before the operand is attached, since AddChild relies on it to choose the member
    // list.
    flags |= kAddingOperand;
    object->AddRef();
    C3DObject* operand = object;
    // Only meshes are copied; an object of another kind is moved even when the switch is off. The
    // reference taken on the original passes to the copy, so the single Release at the end fits
    // both cases.
    if (!moveObjects && object->IsKindOf(KT_RUNTIME_CLASS(CMeshObject))) {
        operand = static_cast<C3DObject*>(object->Clone());
        operand->EnableUndo();
        operand->AddRef();
        operand->SetDescription(KTString(""));
        operand->SetName(KTString(""));
        operand->EnsureDefaultName(false);
        operand->Regenerate();
        operand->SetCompositeMember(false);
        object->Release();
    }
    // The reparenting switches the whole scene into animate mode and back, but the operand is a
    // member by then, out of the scene's reach: it leaves in the mode it came with.
    const bool animating = operand->IsAnimateMode();
    // An object outside any tree has no placement to keep: it is simply taken in.
    if (operand->GetParent())
        operand->ReparentKeepingAnimation(this, nullptr, false, false);
    else
        AddChild(operand);
    if (animating)
        operand->SetAnimateMode();
    else
        operand->ClearAnimateMode();
    operand->SetCompositeMember(true);
    // AddMember does not rebuild and OnChange ignores transform changes while the flag is set, so
    // the rebuild is done here once. The flag is cleared before listeners are notified.
    BuildGeometry();
    flags &= ~kAddingOperand;
    NotifyChange(changeMemberAdded);
    operand->Release();
}

// Returns 0 when there are members but the first is not a mesh, otherwise 1, even if the result is
// empty. The old geometry is cleared first, so an early return leaves no outdated mesh behind.
int CBooleanObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    {
        KTUndoSuppressor suppress;
        ClearGeometry();
    }
    if (members->IsEmpty())
        return 1;
    CMeshObject* a = GetOperand(0);
    if (!a)
        return 0;
    CMeshObject* b = GetOperand(1);
    // Swapping the local pointers makes a the solid that is cut and b the one that cuts; the
    // member order is untouched. With a single operand there is nothing to swap.
    if (b && operation == opSecondMinusFirst)
        std::swap(a, b);
    // The reversals follow set identities. A union is the complement of the intersection of both
    // complements, so both inputs and the output are reversed. A difference is A intersected with
    // the complement of B, so only B is reversed. An intersection reverses nothing.
    const bool reverseA = operation == opUnion;
    const bool reverseB = operation != opIntersection;
    const bool reverseOutput = operation == opUnion;
    KTUndoSuppressor suppress;
    auto sa = std::make_unique<KTBOPPolygonSet>();
    auto sb = std::make_unique<KTBOPPolygonSet>();
    sa->AddMesh(a, reverseA);
    sb->AddMesh(b, reverseB);
    // Both sets must be classified before Merge, while each still holds only its own operand's
    // polygons.
    sa->ClassifyPolygonsOf(*sb, operation, false, false);
    sb->ClassifyPolygonsOf(*sa, operation, operation == opFirstMinusSecond && !b, true);
    sa->Merge(*sb);
    const size_t kept = sa->polygons.size();
    // From 1 to 65533 polygons are accepted. Outside that range the mesh stays cleared and no
    // finished notice is sent.
    if (kept > 0 && kept < 0xFFFE) {
        sa->EmitTriangles(*this, reverseOutput);
        SetTextured(true);
        InvalidateNormals();
        FinishGeometry();
        UpdateTrianglePlanes();
        meshFlags &= ~kBoundsValid;
        SetObjectFlagBits(kUserObject | kHasContent);
        // A boolean object that has this one as an operand rebuilds on this notice, so changes
        // travel up through nested objects.
        NotifyChange(changeModelerFinished);
    }
    // The second set's roots own the planes the merged polygons share: it goes first.
    sb.reset();
    sa.reset();
    return 1;
}

void CBooleanObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    if (sender == members) {
        CCompositeObject::OnChange(sender, changeCode, data);
        // Undo and redo can change the member list without passing through AddOperand, so the mesh
        // is rebuilt here.
        if (UndoManager::IsUndoing() || UndoManager::IsRedoing())
            BuildGeometry();
        return;
    }
    // This object's own finished notice is excluded, because BuildGeometry sends it and would
    // otherwise be started again.
    if (changeCode == changeModelerFinished && sender != this &&
        (sender == static_cast<KTChangeObject*>(GetOperand(0)) ||
         sender == static_cast<KTChangeObject*>(GetOperand(1)))) {
        BuildGeometry();
        return;
    }
    // Only the transforms of the first two members cause a rebuild. Codes in this range from other
    // senders end here, but while an operand is being added they go on to the base class.
    if (changeCode >= kFirstTransformChange && changeCode <= kLastTransformChange &&
        !(flags & kAddingOperand)) {
        for (int i = 0; i < 2; ++i) {
            C3DObject* member = GetMemberAt(i);
            if (member && sender == member->GetTransform()) {
                BuildGeometry();
                return;
            }
        }
        return;
    }
    CCompositeObject::OnChange(sender, changeCode, data);
}

void CBooleanObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        if (AnswersAsPlainMesh()) {
            StoreConvertedRecord(ar);
            return;
        }
        ar.WriteDWord(kArchiveVersion);
        CCompositeObject::Serialize(ar);
        ar.WriteDWord(flags);
        ar.WriteDWord(uint32_t(operation));
        ar.WriteDWord(uint32_t(moveObjects));
        return;
    }
    // Only an exact version match is read; the fields below must be read in the order they were
    // written.
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CCompositeObject::Serialize(ar);
    // Listener links are not stored, so they are set up again once the base class has read the
    // members.
    for (KTPosition pos = members->GetHeadPosition(); pos;)
        Listen(static_cast<C3DObject*>(members->GetNext(pos)), true);
    // The adding flag is a state of one call, never of a stored object.
    flags = ar.ReadDWord() & ~kAddingOperand;
    operation = int32_t(ar.ReadDWord());
    moveObjects = int32_t(ar.ReadDWord());
}

void CBooleanObject::StoreConvertedRecord(KTArchive& ar) {
    // The members' own surfaces stand in for the result's (which follow them, member by member, in
    // operation order), borrowed while the mesh record is written. When the members no longer account
    // for every surface, the result's own are written, so that no triangle loses its surface.
    CSurfaceMaterialArray* own = GetSurfaces();
    auto* borrowed = new CSurfaceMaterialArray;
    borrowed->EnableUndo(); // released like every surface array
    borrowed->AddRef();
    const int count = GetMemberCount();
    for (int k = 0; k < count; ++k) {
        // Second minus first reverses the order: with two members, k = 0 takes member 1 and k = 1
        // takes member 0.
        const C3DObject* member = GetMemberAt(operation == opSecondMinusFirst ? count - 1 - k : k);
        if (member && member->GetSurfaces())
            borrowed->Append(*member->GetSurfaces());
    }
    if (!own || borrowed->GetSize() != own->GetSize()) {
        // The array is emptied before release because its entries were appended without references
        // of their own.
        borrowed->SetSize(0);
        borrowed->Release();
        CMeshObject::Serialize(ar);
        return;
    }
    // Keeps the result's own array alive while the borrowed one takes its place.
    own->AddRef();
    ReplaceSurfaceArray(borrowed);
    // Restoring in a destructor puts the object's own surfaces back even when writing the record
    // throws.
    struct PutBack {
        CBooleanObject& object;
        CSurfaceMaterialArray* own;
        CSurfaceMaterialArray* borrowed;
        ~PutBack() {
            borrowed->SetSize(0); // borrowed without references: nothing to release
            object.ReplaceSurfaceArray(own);
            own->Release();
            borrowed->Release();
        }
    } putBack{*this, own, borrowed};
    CMeshObject::Serialize(ar);
}

void CBooleanObject::RelinkMaterialsToScene() {
    // k runs on across both operands. If the first in order has 2 surfaces and the other 3, result
    // surfaces 0 and 1 link to the former and 2 to 4 to the latter. An operand that is not a mesh
    // is skipped without advancing k.
    int k = 0;
    const int first = operation == opSecondMinusFirst ? 1 : 0;
    for (int i : {first, 1 - first}) {
        const CMeshObject* operand = GetOperand(i);
        for (int s = 0; operand && s < operand->GetSurfaceCount() && k < GetSurfaceCount(); ++s, ++k) {
            if (CSurfaceMaterial* surface = GetSurface(k))
                surface->SetLinkedSurface(operand->GetSurface(s));
        }
    }
    CCompositeObject::RelinkMaterialsToScene();
}
