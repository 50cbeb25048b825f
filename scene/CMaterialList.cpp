/*
 * Walks a list of materials to find the latest animation end, look one up by identity or drop
 * those with no references. Each walk steps its position on with GetNext before it acts and passes
 * over null entries. The unchecked casts hold only while the list contains nothing but CMaterial
 * objects.
 */
#include "scene/CMaterialList.h"

#include <algorithm>

#include "materials/CMaterial.h"

CMaterialList::~CMaterialList() = default;

void CMaterialList::Serialize(KTArchive& ar) {
    GetList().Serialize(ar);
}

const KTRuntimeClass* CMaterialList::GetEntryClass() const {
    return KT_RUNTIME_CLASS(CMaterial);
}

CMaterial* CMaterialList::GetMaterialAt(KTPosition pos) const {
    return static_cast<CMaterial*>(GetList().GetAt(pos));
}

double CMaterialList::GetAnimationEndTime() const {
    double end = 0.0;
    for (KTPosition pos = GetList().GetHeadPosition(); pos;) {
        const KTUndoObject* material = GetList().GetNext(pos);
        if (material)
            end = std::max(end, static_cast<const CMaterial*>(material)->GetAnimationEndTime());
    }
    return end;
}

KTPosition CMaterialList::FindById(const CUniqueID& id) const {
    for (KTPosition pos = GetList().GetHeadPosition(); pos;) {
        const KTPosition at = pos;
        const KTUndoObject* material = GetList().GetNext(pos);
        if (material && CUniqueID::IsEqual(static_cast<const CMaterial*>(material)->id, id))
            return at;
    }
    return nullptr;
}

void CMaterialList::RemoveUnreferenced() {
    CNamedObjectList& list = GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        // GetNext moves pos on before RemoveAt takes out the node at the saved position, so the
        // walk does not continue from a removed node.
        const KTPosition at = pos;
        const KTUndoObject* material = list.GetNext(pos);
        if (material && material->GetRefCount() == 0)
            list.RemoveAt(at);
    }
}
