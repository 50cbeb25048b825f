/*
 * Keeps a list of members beside the ordinary children of a mesh and holds list, parent pointers
 * and listeners in step. AddMember and RemoveMember edit the list, and the composite listens to
 * that list, so OnChange turns its changes into child changes for the parent and the composite's
 * own listeners. Serialize writes the members after the mesh record and ties them to the composite
 * again on loading. Drawing and material relinking handle the base part first and then walk the
 * list.
 */
#include "geometry/CCompositeObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "render/CDrawingParameters.h"
#include "scene/CNamedObjectList.h"

KT_IMPLEMENT_SERIAL(CCompositeObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CCompositeObject::kArchiveVersion)

CCompositeObject::CCompositeObject() {
    CreateMemberList();
}

CCompositeObject::CCompositeObject(const CCompositeObject& other)
    : CMeshObject(other), reservedWord(other.reservedWord) {
    CreateMemberList();
}

CCompositeObject::~CCompositeObject() {
    // The listener goes before the reference, so a list that someone else still holds cannot call
    // into a destroyed composite.
    members->RemoveChangeListener(this);
    members->Release();
}

void CCompositeObject::CreateMemberList() {
    members = new C3DObjectList(10);
    members->EnableUndo();
    // This reference is the one the destructor releases.
    members->AddRef();
    members->AddChangeListener(this);
}

int CCompositeObject::GetMemberCount() const {
    return members->GetCount();
}

C3DObject* CCompositeObject::GetMemberAt(int index) const {
    const KTPosition pos = members->FindIndex(index);
    return pos ? static_cast<C3DObject*>(members->GetAt(pos)) : nullptr;
}

void CCompositeObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        if (AnswersAsPlainMesh()) {
            CMeshObject::Serialize(ar);
            return;
        }
        ar.WriteDWord(kArchiveVersion);
        CMeshObject::Serialize(ar);
        ar.WriteDWord(reservedWord);
        members->Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    reservedWord = ar.ReadDWord();
    LoadObjectList(ar, *members);
    for (KTPosition pos = members->GetHeadPosition(); pos;) {
        auto* member = static_cast<C3DObject*>(members->GetNext(pos));
        // The parent pointer and the member flag are set again here for each loaded member.
        member->SetParent(this);
        member->SetObjectFlagBits(kCompositeMember);
    }
}

void CCompositeObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    if (sender != members) {
        CMeshObject::OnChange(sender, changeCode, data);
        return;
    }
    if (!data)
        return;
    auto* element = static_cast<KTUndoObject*>(data);
    if (!element->IsKindOf(KT_RUNTIME_CLASS(C3DObject)))
        return;
    auto* object = static_cast<C3DObject*>(element);
    // Only an object without a parent is adopted. AddMember sets the parent before appending, and
    // RemoveMember clears it after taking the object out, so neither triggers this step.
    if (!object->GetParent() && members->Find(object) && CanAdopt(object))
        object->SetParent(this);
    if (GetParent())
        GetParent()->OnChange(sender, changeCode, data);
    C3DChildChange change{object, changeCode};
    NotifyChange(changeChildren, &change);
}

void CCompositeObject::RebuildObject(C3DObject* object) {
    if (CMeshObject* mesh = object->AsMesh())
        mesh->BuildGeometry();
}

KTPosition CCompositeObject::AddMember(C3DObject* object) {
    if (!object || object->GetParent() == this || !CanAdopt(object))
        return nullptr;
    // Holds the object through the move, since detaching it may drop the old parent's reference
    // before the list has taken its own.
    object->AddRef();
    if (object->GetParent())
        DetachKeepingPlacement(object->GetParent(), object);
    object->SetParent(this);
    const KTPosition pos = members->AddTail(object);
    RebuildObject(object);
    object->Release();
    return pos;
}

bool CCompositeObject::HasMember(const C3DObject* object) const {
    return object && members->Find(const_cast<C3DObject*>(object)) != nullptr;
}

bool CCompositeObject::RemoveMember(C3DObject* object) {
    if (!object || object->GetParent() != this)
        return false;
    const KTPosition pos = members->Find(object);
    if (!pos)
        return false;
    // Keeps the object alive after RemoveAt, for the parent, flag and rebuild steps that still use
    // it.
    object->AddRef();
    members->RemoveAt(pos);
    object->SetParent(nullptr);
    object->SetCompositeMember(false);
    RebuildObject(object);
    object->Release();
    return true;
}

void CCompositeObject::RelinkMaterialsById(CMaterialList*, bool) {
    RelinkMaterialsToScene();
}

void CCompositeObject::RelinkMaterialsToScene() {
    C3DObject::RelinkMaterialsToScene();
    for (KTPosition pos = members->GetHeadPosition(); pos;) {
        if (auto* member = static_cast<C3DObject*>(members->GetNext(pos)))
            member->RelinkMaterialsToScene();
    }
}

bool CCompositeObject::DrawChildren(CDrawingParameters* parameters) {
    if (!C3DObject::DrawChildren(parameters))
        return false;
    // With no members the call ends before kDrawContent is set in the caller's parameters.
    if (members->GetCount() == 0)
        return true;
    parameters->drawFlags |= kDrawContent;
    const bool marked = IsMarked();
    for (KTPosition pos = members->GetHeadPosition(); pos;) {
        auto* member = static_cast<C3DObject*>(members->GetNext(pos));
        if (!member)
            continue;
        if (marked && member->IsSelected())
            member->SetTime(GetTime());
        if (!member->Draw(parameters))
            return false;
    }
    return true;
}
