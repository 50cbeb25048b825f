#pragma once
// CEnvironmentList: a named list of environments (an environment gallery category). A clone is the
// base's: a plain named list holding the same environments.

#include "materials/CNamedNamedObjectList.h"

class CEnvironment;

class CEnvironmentList : public CNamedNamedObjectList {
public:
    explicit CEnvironmentList(int blockSize = 32) : CNamedNamedObjectList(blockSize) {}
    CEnvironmentList(const CEnvironmentList& other) : CNamedNamedObjectList(other) {}
    ~CEnvironmentList() override;

    const KTRuntimeClass* GetEntryClass() const override;
    CEnvironment* GetEnvironmentAt(KTPosition pos) const;
};
