/*
 * Empties its list under undo suppression when destroyed, and names CEnvironment as entry class,
 * on which the cast in GetEnvironmentAt relies.
 */
#include "materials/CEnvironmentList.h"

#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"

CEnvironmentList::~CEnvironmentList() {
    KTUndoSuppressor suppress;
    GetList().RemoveAllAndFree(false);
}

const KTRuntimeClass* CEnvironmentList::GetEntryClass() const {
    return KT_RUNTIME_CLASS(CEnvironment);
}

CEnvironment* CEnvironmentList::GetEnvironmentAt(KTPosition pos) const {
    return static_cast<CEnvironment*>(GetList().GetAt(pos));
}
