/*
 * Ties a clone to its composite source: SetSource takes a reference on the source's member list,
 * DrawChildren hands drawing on to the source, and the destructor gives the reference back.
 */
#include "geometry/KTCompositeCloneObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "geometry/CCompositeObject.h"
#include "render/CDrawingParameters.h"
#include "scene/CNamedObjectList.h"

KT_IMPLEMENT_SERIAL(KTCompositeCloneObject, KTCloneObject,
                    KT_VERSIONABLE_SCHEMA | KTCompositeCloneObject::kArchiveVersion)

KTCompositeCloneObject::~KTCompositeCloneObject() {
    HoldMembers(nullptr);
}

void KTCompositeCloneObject::HoldMembers(C3DObjectList* members) {
    if (members == m_members)
        return;
    // The new list is referenced before the old one is released, and m_members is switched in
    // between, so it does not point at a freed list during Release.
    if (members)
        members->AddRef();
    C3DObjectList* old = m_members;
    m_members = members;
    if (old)
        old->Release();
}

void KTCompositeCloneObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        KTCloneObject::Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    KTCloneObject::Serialize(ar);
}

bool KTCompositeCloneObject::DrawChildren(CDrawingParameters* parameters) {
    if (!KTCloneObject::DrawChildren(parameters))
        return false;
    // Set only after the clone's own children are drawn, and left set on return.
    parameters->drawFlags |= kDrawContent;
    C3DObject* source = GetSource(false);
    return source ? source->DrawChildren(parameters) : true;
}

bool KTCompositeCloneObject::SetSource(C3DObject* object, CSceneObject* scene) {
    if (!KTCloneObject::SetSource(object, scene))
        return false;
    auto* composite = dynamic_cast<CCompositeObject*>(object);
    // A null object casts to null as well, so unbinding drops the held list.
    HoldMembers(composite ? composite->GetMembers() : nullptr);
    return true;
}
