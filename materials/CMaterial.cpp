#include "materials/CMaterial.h"

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_DYNAMIC(CMaterial, CPreviewObject)

CMaterial& CMaterial::operator=(const CMaterial& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        id = other.id;
    }
    return *this;
}

CAnimatedObject* CMaterial::Clone() const {
    return KTNewManagedCopy(*this);
}

void CMaterial::LabelKeys() {}

CMaterial* CMaterial::ReadFromArchive(KTArchive& ar) {
    return static_cast<CMaterial*>(ar.ReadObject(KT_RUNTIME_CLASS(CMaterial)));
}
