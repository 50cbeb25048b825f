#pragma once
// CTraceState: the stack of ray records that the scene model's own ray queries work on. The top record
// is the current ray; a query that needs a transformed copy pushes one, intersects it and pops it.

#include <cstddef>
#include <vector>

#include "foundation/KTObject.h"
#include "scene/CRay.h"

class C3DObject;

class CTraceState : public KTObject {
public:
    // Room for firstSize + 100 records.
    CTraceState(int firstSize, int secondSize, C3DObject* medium);
    CTraceState(const CTraceState&) = delete;
    CTraceState& operator=(const CTraceState&) = delete;
    ~CTraceState() override;

    // The next record, reset and inside the stack's default medium; null when the stack is full.
    CRay* PushRay();
    void PopRay();
    // The top record; null when the stack is empty.
    CRay* GetCurrentRay();
    int GetDepth() const { return m_top + 1; }
    C3DObject* GetMedium() const { return m_medium; }

private:
    std::vector<CRay> m_rays;
    int m_top = -1;
    int m_secondSize = 0;
    C3DObject* m_medium = nullptr;
};
