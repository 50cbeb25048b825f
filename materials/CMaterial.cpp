#include "materials/CMaterial.h"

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
